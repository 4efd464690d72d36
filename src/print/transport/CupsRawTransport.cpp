#include "print/transport/CupsRawTransport.h"

#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include "core/base/Errors.h"
#include "print/transport/CupsClient.h"
#include "print/transport/LingeringSends.h"
#include "print/transport/PrinterCatalog.h"
#include "print/transport/SendTask.h"
#include "print/transport/TcpConnection.h"
#include "print/transport/TimeoutError.h"

namespace daduz {

namespace {

// IPP statuses of a cancel that leave nothing to cancel: the job has already ended
// (client-error-not-possible) or CUPS no longer knows it (client-error-not-found).
constexpr int kNotPossible = 0x0404;
constexpr int kNotFound = 0x0406;
// HTTP 100: libcups answers this when the document may go on being sent.
constexpr int kContinue = 100;

// Serialises every CUPS job call of the process.
std::timed_mutex& CupsLock() {
    // A timed mutex, so the withdrawals can give up after Limits::CupsLock while a send holds it.
    static std::timed_mutex lock;
    return lock;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Whole seconds, cut rather than rounded: 1500 ms reads as 1.
int64_t Seconds(std::chrono::milliseconds limit) {
    return std::chrono::duration_cast<std::chrono::seconds>(limit).count();
}

}  // namespace

// A run's jobs follow each other closely, and asking CUPS again for every job held the run
// up while the printer's check before each job asks it anyway.
struct CupsRawTransport::Addresses {
    using Steady = std::chrono::steady_clock;

    std::chrono::milliseconds Fresh;
    std::mutex Lock;
    // Queue to its device address and the moment that address was asked for.
    std::map<std::string, std::pair<std::string, Steady::time_point>> Seen;

    // The lock is not held while the catalogue is asked, so a slow scheduler doesn't block Learn
    // or Forget; two threads may then both ask, and the later answer stands.
    std::optional<std::string> Of(const std::string& queue) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            const auto it = Seen.find(queue);
            if (it != Seen.end() && Steady::now() - it->second.second < Fresh) {
                return it->second.first;
            }
        }
        // Taken before the question, so the answer's own delay counts towards its age: with Fresh
        // at 2000 ms, an answer that took 500 ms is reused for about 1500 ms more.
        const auto asked = Steady::now();
        std::optional<std::string> uri = CupsRawTransport::CatalogDeviceUri(queue);
        std::lock_guard<std::mutex> guard(Lock);
        if (uri) {
            Seen[queue] = {*uri, asked};
        } else {
            // Having no address is not remembered; the next job asks again.
            Seen.erase(queue);
        }
        return uri;
    }
    void Learn(const std::vector<PrinterDescription>& catalogue, Steady::time_point asked) {
        std::lock_guard<std::mutex> guard(Lock);
        for (const PrinterDescription& d : catalogue) {
            if (!d.DeviceUri.empty()) {
                Seen[d.Queue] = {d.DeviceUri, asked};
            }
        }
    }
    // A delivery there failed: the queue may have moved, so the next job asks again.
    void Forget(const std::string& queue) {
        std::lock_guard<std::mutex> guard(Lock);
        Seen.erase(queue);
    }
};

CupsRawTransport::CupsRawTransport() : CupsRawTransport(Limits{}) {}

// With a caller's resolver `addresses_` stays null, which turns Learn and the forgetting in Submit
// into no-ops. The executor is held by reference and must outlive the transport.
CupsRawTransport::CupsRawTransport(Limits limits, Resolver resolver, Executor& executor)
    : limits_(limits), executor_(executor) {
    if (resolver) {
        resolver_ = std::move(resolver);
        return;
    }
    addresses_ = std::make_shared<Addresses>();
    addresses_->Fresh = limits.Address;
    resolver_ = [addresses = addresses_](const std::string& queue) { return addresses->Of(queue); };
}

void CupsRawTransport::Submit(const DaduzPrinterBinding& binding, Bytes bytes) {
    DaduzPrinterBinding::Validate(binding);
    if (!bytes) {
        throw std::invalid_argument("bytes");
    }
    const std::string queue = binding.Queue;
    // Runs on the caller's thread before the wait begins, so its time is not part of
    // Limits::HandOver.
    const std::optional<std::string> uri = resolver_(queue);
    const std::optional<PrinterLink::Address> socket = uri ? SocketAddress(*uri) : std::nullopt;
    // The tasks capture this copy, never `this`, because they can still be running once the
    // transport is gone.
    const Limits limits = limits_;
    SendTask send =
        socket ? SendTask::Start(executor_,
                                 [limits, address = *socket, bytes] {
                                     SendSocketWith(limits, address.Host, address.Port, *bytes);
                                 })
               : SendTask::Start(executor_, [limits, jobs = jobs_, queue, bytes] {
                     SendCupsWith(*jobs, limits, queue, *bytes);
                 });
    const auto forget = [&] {
        if (addresses_) {
            addresses_->Forget(queue);
        }
    };
    if (!send.WaitFor(limits_.HandOver)) {
        forget();
        LingeringSends::Add(queue, send);
        throw TimeoutError(fmt::format(
            "{} did not take the labels within {} s; they may or may not have been queued",
            socket ? "the printer" : "CUPS", Seconds(limits_.HandOver)));
    }
    // Rethrown on the caller's thread with its own type, so NoJobCreated can still be told from
    // other failures.
    if (const std::exception_ptr failure = send.Failure()) {
        forget();
        std::rethrow_exception(failure);
    }
}

void CupsRawTransport::SendCups(const std::string& queue, const std::vector<uint8_t>& bytes) {
    SendCupsWith(*jobs_, limits_, queue, bytes);
}

void CupsRawTransport::SendSocket(const std::string& host, int port,
                                  const std::vector<uint8_t>& bytes) {
    SendSocketWith(limits_, host, port, bytes);
}

// Holds the CUPS lock for the whole job, from connecting to the last answer, so other jobs and
// withdrawals wait for it.
void CupsRawTransport::SendCupsWith(JobList& jobs, const Limits& limits, const std::string& queue,
                                    const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::timed_mutex> cups(CupsLock());
    CupsClient client(limits.Cups);
    const int id = client.CreateJob(queue, kTitle);
    if (id <= 0) {
        throw NoJobCreated("CUPS did not create the job: " + client.LastError(), CupsClient::LastWasNotFound());
    }
    {
        // Listed before any document byte is sent, so a job that fails or stalls later can still
        // be withdrawn. It stays listed after a success too.
        std::lock_guard<std::mutex> guard(jobs.Lock);
        jobs.Jobs.emplace_back(queue, id);
    }
    const int start = client.StartDocument(queue, id, kTitle, kFormat, true);
    // 0 when the document never started, which cannot pass for kContinue below.
    const int write = start == kContinue ? client.WriteRequestData(bytes.data(), bytes.size()) : 0;
    if (start == kContinue && write == kContinue) {
        // IPP statuses below 0x0100 are successes; 0x0406, for example, is an error.
        if (client.FinishDocument(queue) < 0x0100) {
            return;
        }
        throw IoError("CUPS refused the labels: " + client.LastError());
    }
    // The error text first: the cancel replaces it.
    const std::string error = client.LastError();
    // The result is not looked at: the job remains listed, and Withdraw settles it.
    client.CancelJob(queue, id);
    throw IoError("CUPS did not take the labels: " + error);
}

// Limits::Send applies to sending and finishing separately, so the steps together can outlast
// Submit's hand-over: 20 s to connect and 20 s to send pass a 30 s wait.
void CupsRawTransport::SendSocketWith(const Limits& limits, const std::string& host, int port,
                                      const std::vector<uint8_t>& bytes) {
    TcpConnection connection = TcpConnection::Connect(host, port, limits.Connect);
    connection.SendAll(bytes.data(), bytes.size(), limits.Send);
    connection.Finish(limits.Send);
    connection.Close();
}

// Cancels the listed jobs of every queue, but resumes only `queue`.
bool CupsRawTransport::Withdraw(const std::string& queue) {
    bool all = true;
    {
        std::unique_lock<std::timed_mutex> cups(CupsLock(), std::defer_lock);
        if (!cups.try_lock_for(limits_.CupsLock)) {
            return false;
        }
        try {
            CupsClient client(limits_.Cups);
            std::lock_guard<std::mutex> guard(jobs_->Lock);
            auto& list = jobs_->Jobs;
            for (auto it = list.begin(); it != list.end();) {
                const int status = client.CancelJob(it->first, it->second);
                // Settled jobs leave the list; one with any other status stays, so a later call
                // tries it again.
                if (status < 0x0100 || status == kNotPossible || status == kNotFound) {
                    it = list.erase(it);
                } else {
                    all = false;
                    ++it;
                }
            }
        } catch (const IoError&) {
            all = false;
        }
    }
    // A queue CUPS stopped on a failed job prints again once it has nothing left; asked
    // through libcups, so no queue name reaches a command line.
    try {
        // Failures from here on are swallowed: the result speaks only of the cancels.
        DaduzPrinterBinding::Validate({queue});
        CupsClient client(limits_.Cups);
        const std::optional<int> left = client.ActiveJobs(queue);
        // No answer is not zero jobs, so the queue is then left as it is.
        if (left && *left == 0) {
            client.ResumePrinter(queue);
        }
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
    return all;
}

std::optional<int> CupsRawTransport::WithdrawAbandoned(std::chrono::seconds age) {
    std::unique_lock<std::timed_mutex> cups(CupsLock(), std::defer_lock);
    if (!cups.try_lock_for(limits_.CupsLock))
        return std::nullopt;
    try {
        CupsClient client(limits_.Cups);
        // Wall-clock time, as job creation times are Unix seconds: at 1,700,000,000 with an age of
        // 600, only jobs created before 1,699,999,400 qualify.
        const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        const auto empty = client.EmptyJobs(kTitle, now - age.count());
        if (!empty)
            return std::nullopt;
        int cancelled = 0;
        for (const auto& [queue, id] : *empty) {
            // Only a successful cancel counts; unlike in Withdraw, a job that has already ended
            // does not.
            if (client.CancelJob(queue, id) < 0x0100)
                ++cancelled;
        }
        return cancelled;
    } catch (const IoError&) {
        return std::nullopt;
    }
}

std::string CupsRawTransport::LastError() {
    return CupsClient::ThreadLastError();
}

std::optional<std::string> CupsRawTransport::CatalogDeviceUri(const std::string& queue) {
    try {
        for (const PrinterDescription& d : PrinterCatalog::List()) {
            if (d.Queue == queue) {
                return d.DeviceUri.empty() ? std::nullopt : std::optional(d.DeviceUri);
            }
        }
    } catch (const std::exception&) {
        // Without the catalogue the job goes through CUPS, which knows the queue itself.
    }
    return std::nullopt;
}

std::optional<PrinterLink::Address> CupsRawTransport::SocketAddress(std::string_view deviceUri) {
    if (deviceUri.size() < 9 || !StartsWithNoCase(deviceUri, "socket://")) {
        return std::nullopt;
    }
    const PrinterLink::Address address = PrinterLink::Endpoint(deviceUri);
    // An address without a usable endpoint gives none, and the job then goes through CUPS.
    return address.Found ? std::optional(address) : std::nullopt;
}

void CupsRawTransport::Learn(const std::vector<PrinterDescription>& catalogue) {
    if (addresses_) {
        addresses_->Learn(catalogue, std::chrono::steady_clock::now());
    }
}

// A copy made under the lock, as a lingering delivery may still add to the list.
std::vector<std::pair<std::string, int>> CupsRawTransport::Jobs() const {
    std::lock_guard<std::mutex> guard(jobs_->Lock);
    return jobs_->Jobs;
}

}  // namespace daduz
