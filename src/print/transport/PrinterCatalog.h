#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Executor.h"
#include "print/transport/CatalogAnswer.h"
#include "print/transport/CupsClient.h"
#include "print/jobs/PrinterDescription.h"
#include "print/transport/PrinterQueueState.h"

namespace daduz {

// The program's one view of the system's print queues. Asking CUPS can block for long (an
// unreachable printer, a busy scheduler), so every question runs as a background fetch and
// the caller waits a bounded time; a late fetch leaves the caller with the last good answer
// (or an empty one) while it goes on. Nothing is stored on disk.
class PrinterCatalog {
  public:
    using Descriptions = std::vector<PrinterDescription>;
    using QueueStates = std::map<std::string, PrinterQueueState>;

    using Waits = CatalogWaits;
    template <class T>
    using Answer = CatalogAnswer<T>;

    PrinterCatalog(std::function<Descriptions()> list, std::function<QueueStates()> states);
    PrinterCatalog(std::function<Descriptions()> list, std::function<QueueStates()> states,
                   Waits waits, Executor& executor = Executor::Pool());
    PrinterCatalog(const PrinterCatalog&) = delete;
    PrinterCatalog& operator=(const PrinterCatalog&) = delete;

    // The process's catalogue over CUPS, made on first use.
    static PrinterCatalog& Shared();
    // The waits of the shared catalogue, when set before its first use (tests of a
    // scheduler that stopped answering).
    static void SetSharedWaitsForTesting(Waits waits);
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
        // `server`: the connection to ask for the scheduler's PPD on when the file cannot be
        // read (its time limit bounds the question); without one, a connection is opened
        // only then. The scheduler's answer is kept for the process until the queue is
        // configured again, so listing before every job does not ask it again and again.
        static PrinterDescription Describe(const std::string& queue, bool isDefault,
                                           const Options& options, CupsClient* server = nullptr);
        static PrinterQueueState StateOf(const Options& options);
        // The five facts of the queue's PPD ("ModelName", "cupsFilter", "cupsFilter2",
        // "DefaultResolution", "DefaultPageSize"): from the file under CUPS_SERVERROOT (or
        // /etc/cups), or from the scheduler's copy when that file is missing or cannot be
        // read (root:lp 0640 on Debian, a remote scheduler, another server root); empty when
        // neither has one or it passes 4 MiB. The scheduler is asked each time.
        static Facts Ppd(const std::string& queue, CupsClient* server = nullptr);
        // The label language a make-and-model text names as a word of its own ("Xprinter
        // XP-365B TSPL", "Zebra ZPL Label Printer"); none otherwise.
        static std::optional<PrinterLanguage> NamedLanguage(std::string_view makeModel);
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

}  // namespace daduz
