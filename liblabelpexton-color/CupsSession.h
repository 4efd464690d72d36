#pragma once

#include <optional>
#include <string>
#include <vector>

namespace labelpexton {

// One connection to the scheduler the environment names (CUPS_SERVER, client.conf), with
// limits on connecting and on every read and write, so a stalled scheduler cannot hold the
// caller forever. libcups keeps its last error per thread: a session stays on one thread.
class CupsSession {
  public:
    struct Destination {
        std::string Queue;
        std::string Info;  // "printer-info", may be empty
        bool IsDefault = false;
    };

    CupsSession();
    ~CupsSession();
    CupsSession(const CupsSession&) = delete;
    CupsSession& operator=(const CupsSession&) = delete;

    bool Connected() const;
    // The scheduler's queues (lpoptions instances left out); none when it did not answer.
    std::optional<std::vector<Destination>> Destinations();
    // Print-Job of a PDF held in memory; true when the scheduler took the job. With
    // `turnsOntoPaper` the scheduler may turn a page onto the media it lies across (an
    // office paper); else no page is turned.
    bool PrintPdf(const std::string& queue, const std::string& title, const std::string& media,
                  const std::string& bytes, bool turnsOntoPaper);

  private:
    struct Connection;
    Connection* connection_;
};

}  // namespace labelpexton
