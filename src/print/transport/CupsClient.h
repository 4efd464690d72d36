#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daduz {

// One connection to the CUPS scheduler the environment names (CUPS_SERVER, client.conf or
// the local default), with a time limit on connecting and on every read and write, so a
// stalled scheduler ends a call with an error instead of hanging the caller. libcups keeps
// its server and last error per thread: a client is made and used on one thread.
class CupsClient {
  public:
    static constexpr std::chrono::milliseconds kTimeout{30'000};

    struct Destination {
        std::string Queue;  // empty when CUPS gives none
        std::map<std::string, std::string> Options;
        bool IsDefault = false;

        bool operator==(const Destination&) const = default;
    };

    // IoError "CUPS is not reachable: ..." when no connection could be made.
    explicit CupsClient(std::chrono::milliseconds timeout = kTimeout);
    ~CupsClient();
    CupsClient(const CupsClient&) = delete;
    CupsClient& operator=(const CupsClient&) = delete;

    // The queues (instances left out), at most 256 with 512 options each, in CUPS's order.
    // IoError "CUPS did not list the printers: ..." when the scheduler did not answer.
    std::vector<Destination> Destinations();
    // The scheduler's copy of a queue's driver description (PPD), read straight from the
    // connection and never past `limit` bytes (nothing is written to disk).
    struct ServerPpdAnswer {
        std::optional<std::string> Text;  // none: no copy, refused, or not fetched
        // The scheduler answered: it has no copy, or one longer than `limit`. False when the
        // question failed (no connection, a time-out, an error status), to be asked again.
        bool Answered = false;
    };
    ServerPpdAnswer ServerPpd(const std::string& queue, size_t limit);

    // When the scheduler last saw the queue configured (its printer-config-change-time, Unix
    // seconds, in whole seconds) and when this machine's clock said the scheduler was asked;
    // one question for every queue on this connection, asked on first use. None when the
    // scheduler did not answer or does not keep the time.
    struct QueueChange {
        int64_t Changed = 0;
        int64_t Asked = 0;
    };
    std::optional<QueueChange> LastChange(const std::string& queue);
    // The scheduler this client talks to, as "name:port" (a socket path for a local socket).
    const std::string& Server() const;

    // The job calls, as libcups answers them: a job id (0 on failure), HTTP statuses for
    // starting and writing a document, IPP statuses for the rest.
    int CreateJob(const std::string& queue, const std::string& title);
    int StartDocument(const std::string& queue, int jobId, const std::string& name,
                      const std::string& format, bool last);
    int WriteRequestData(const uint8_t* bytes, size_t length);
    int FinishDocument(const std::string& queue);
    int CancelJob(const std::string& queue, int jobId);
    // Print-Job of a document held in memory, with these options encoded as job attributes
    // the way `lp -o` encodes them; the job id, 0 when the scheduler did not take it.
    int PrintDocument(const std::string& queue, const std::string& title,
                      const std::string& format,
                      const std::vector<std::pair<std::string, std::string>>& options,
                      std::string_view bytes);
    // The PWG media name of a page: a standard size's within its tolerance, else the
    // custom name of the exact size; none for a side that is no size.
    static std::optional<std::string> Media(double widthMm, double heightMm);
    // An office paper (A3, A4, A5, B5, Letter, Legal): a page of it that lies across it is
    // turned onto it by the scheduler; any other media is printed as drawn, never turned.
    static bool SheetPaper(std::string_view media);
    // How many jobs of the queue are not finished; none when CUPS did not answer.
    std::optional<int> ActiveJobs(const std::string& queue);
    // This user's unfinished jobs titled `title` that hold no document bytes and were created
    // before `before` (Unix seconds): (queue, job id); none when CUPS did not answer.
    std::optional<std::vector<std::pair<std::string, int>>> EmptyJobs(const std::string& title,
                                                                       int64_t before);
    // Resume-Printer, what `cupsenable` does.
    int ResumePrinter(const std::string& queue);

    // The calling thread's last libcups error, or this connection's own failure (a time-out)
    // when libcups has no better text; empty when there is none.
    std::string LastError() const;
    // The calling thread's last libcups error text; empty when there is none.
    static std::string ThreadLastError();
    // The calling thread's last request named a printer the scheduler does not have.
    static bool LastWasNotFound();

  private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace daduz
