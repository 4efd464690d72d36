#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Executor.h"
#include "print/CupsClient.h"
#include "print/PrinterDescription.h"
#include "print/PrinterQueueState.h"

namespace daduz {

// The program's one view of the system's print queues. Asking CUPS can block for long (an
// unreachable printer, a busy scheduler), so every question runs as a background fetch and
// the caller waits a bounded time; a late fetch leaves the caller with the last good answer
// (or an empty one) while it goes on. Nothing is stored on disk.
class PrinterCatalog {
  public:
    using Descriptions = std::vector<PrinterDescription>;
    using QueueStates = std::map<std::string, PrinterQueueState>;

    // How long a caller waits for a fetch.
    struct Waits {
        std::chrono::milliseconds Known{3'000};     // when an earlier answer exists
        std::chrono::milliseconds Unknown{20'000};  // when none does yet
    };

    // One question: at most one fetch in flight, the last answer a fetch delivered, and
    // whether the latest wait ran out. Any thread may ask.
    template <class T>
    class Answer {
      public:
        Answer(std::function<T()> producer, Waits waits, Executor& executor)
            : producer_(std::move(producer)), waits_(waits), executor_(executor) {}
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;

        // Starts a fetch unless one is in flight (so CUPS is always asked again), waits for
        // it the given time or the default waits, and answers the last result, else
        // `fallback`. A fetch that failed raises its error to the caller whose wait saw it
        // end; the last answer stays.
        T Get(T fallback, bool useGivenWait = false, std::chrono::milliseconds wait = {});

        // For a window that shows the last list while a fresh one is fetched.
        std::optional<T> Last() const {
            std::lock_guard<std::mutex> guard(lock_);
            return last_;
        }
        bool TimedOut() const { return timedOut_.load(); }

      private:
        struct Fetch {
            uint64_t Number = 0;
            std::shared_future<T> Result;
        };
        Fetch Start();

        std::function<T()> producer_;
        Waits waits_;
        Executor& executor_;
        mutable std::mutex lock_;
        std::optional<T> last_;
        uint64_t lastNumber_ = 0;  // the fetch `last_` came from: it only moves forward
        std::atomic<bool> hasLast_{false};
        std::optional<Fetch> pending_;
        uint64_t started_ = 0;
        std::atomic<bool> timedOut_{false};
    };

    PrinterCatalog(std::function<Descriptions()> list, std::function<QueueStates()> states);
    PrinterCatalog(std::function<Descriptions()> list, std::function<QueueStates()> states,
                   Waits waits, Executor& executor = Executor::Pool());
    PrinterCatalog(const PrinterCatalog&) = delete;
    PrinterCatalog& operator=(const PrinterCatalog&) = delete;

    // The process's catalogue over CUPS, made on first use.
    static PrinterCatalog& Shared();
    // In the order CUPS gives the queues; empty when nothing came within the wait.
    static Descriptions List();
    static QueueStates States();
    // The printing system's name for reports.
    static std::string_view Platform();

    Answer<Descriptions>& ListAnswer() { return list_; }
    Answer<QueueStates>& StatesAnswer() { return states_; }

    // The two questions put to CUPS, and the reading of what it answers.
    struct Cups {
        using Options = std::map<std::string, std::string>;
        using Facts = std::map<std::string, std::string>;

        static Descriptions List();
        static QueueStates States();
        static std::vector<CupsClient::Destination> Dests();
        static PrinterDescription Describe(const std::string& queue, bool isDefault,
                                           const Options& options);
        static PrinterQueueState StateOf(const Options& options);
        // The five facts of the queue's PPD ("ModelName", "cupsFilter", "cupsFilter2",
        // "DefaultResolution", "DefaultPageSize"): from the file under CUPS_SERVERROOT (or
        // /etc/cups), or from the scheduler's copy when the file may not be read (it is
        // root:lp 0640 on Debian); empty when there is none or it passes 4 MiB.
        static Facts Ppd(const std::string& queue);
        // The facts of a PPD's text, each the first line that gives it.
        static Facts PpdFacts(std::string_view text);
        // An integer with white space around it and an optional sign; none otherwise.
        static std::optional<int32_t> Integer(std::string_view text);

        static constexpr size_t kMaxPpdBytes = 4'194'304;
    };

  private:
    Answer<Descriptions> list_;
    Answer<QueueStates> states_;
};

template <class T>
typename PrinterCatalog::Answer<T>::Fetch PrinterCatalog::Answer<T>::Start() {
    auto promise = std::make_shared<std::promise<T>>();
    Fetch fetch{++started_, promise->get_future().share()};
    executor_.Post([promise, producer = producer_] {
        try {
            promise->set_value(producer());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return fetch;
}

template <class T>
T PrinterCatalog::Answer<T>::Get(T fallback, bool useGivenWait, std::chrono::milliseconds wait) {
    Fetch fetch;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!pending_) {
            pending_ = Start();
        }
        fetch = *pending_;
    }
    const std::chrono::milliseconds limit =
        useGivenWait ? wait : (hasLast_.load() ? waits_.Known : waits_.Unknown);
    const bool finished = fetch.Result.wait_for(limit) == std::future_status::ready;
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (finished) {
            if (pending_ && pending_->Number == fetch.Number) {
                pending_.reset();
            }
            try {
                const T& result = fetch.Result.get();
                // A slow waiter on an older fetch never puts its result over a newer one.
                if (fetch.Number >= lastNumber_) {
                    last_ = result;
                    lastNumber_ = fetch.Number;
                    hasLast_ = true;
                }
                timedOut_ = false;
            } catch (...) {
                failure = std::current_exception();
            }
        } else {
            timedOut_ = true;
        }
        if (!failure) {
            return last_ ? *last_ : std::move(fallback);
        }
    }
    std::rethrow_exception(failure);
}

}  // namespace daduz
