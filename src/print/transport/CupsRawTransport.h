#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/WaitingPool.h"
#include "print/transport/IDaduzPrinterTransport.h"
#include "print/transport/PrinterLink.h"

namespace daduz {

// Delivers one raw label job to a queue: as a raw CUPS job, or straight over TCP when the
// queue's device is a socket:// printer. Every CUPS job call in the process runs under one
// lock and all calls of one job on one thread (libcups keeps its connection, server and
// last error per thread). A transport is made per print run and remembers the CUPS jobs
// it made, so a stopped run can withdraw them.
class CupsRawTransport final : public IDaduzPrinterTransport {
  public:
    static constexpr const char* kTitle = "Daduz Dorvane";  // job title and document name
    static constexpr const char* kFormat = "application/vnd.cups-raw";

    struct Limits {
        std::chrono::milliseconds HandOver{30'000};  // Submit's wait for the delivery
        std::chrono::milliseconds Connect{30'000};   // a socket connection
        std::chrono::milliseconds Send{30'000};      // the printer taking nothing more
        std::chrono::milliseconds Cups{30'000};      // each exchange with the scheduler
        std::chrono::milliseconds CupsLock{30'000};  // Withdraw's wait for the CUPS lock
        // How long a queue's device address from the catalogue is used again without
        // asking CUPS; a delivery that failed forgets it at once.
        std::chrono::milliseconds Address{2'000};
    };
    // A queue's device address, or none.
    using Resolver = std::function<std::optional<std::string>(const std::string& queue)>;

    // Without a resolver, the device address comes from the printer catalogue, remembered
    // for Limits::Address. Deliveries run on the waiting threads by default, never behind
    // the labels the pool builds.
    CupsRawTransport();
    explicit CupsRawTransport(Limits limits, Resolver resolver = {},
                              Executor& executor = WaitingPool::Shared());

    // Validates the binding, then waits for the delivery at most Limits::HandOver; a
    // delivery still running then is left lingering for its queue, holding the bytes, and
    // TimeoutError raised. A CUPS failure is an IoError with libcups's text, a socket
    // failure a SocketFailure.
    using IDaduzPrinterTransport::Submit;
    void Submit(const DaduzPrinterBinding& binding, Bytes bytes) override;

    // Cancels every CUPS job of this transport still listed (one CUPS has already printed
    // or forgotten counts as done), then resumes the queue when it has no jobs left, so a
    // queue CUPS stopped works again. True when every cancel succeeded; false also when
    // the CUPS lock stayed busy past Limits::CupsLock, as jobs may then be left queued.
    bool Withdraw(const std::string& queue);

    // Cancels this user's jobs of ours that a killed sender left without a document (CUPS
    // keeps them pending): those created more than `age` ago, so a live send is never
    // touched. The count cancelled; none when CUPS did not answer.
    std::optional<int> WithdrawAbandoned(std::chrono::seconds age);

    // The two deliveries, on the calling thread.
    void SendCups(const std::string& queue, const std::vector<uint8_t>& bytes);
    void SendSocket(const std::string& host, int port, const std::vector<uint8_t>& bytes);

    // The calling thread's last libcups error; empty when there is none.
    static std::string LastError();
    // The device address the catalogue lists for a queue.
    static std::optional<std::string> CatalogDeviceUri(const std::string& queue);
    // Where a socket:// device address sends straight over TCP (port 9100 when it names
    // none); none for every other device.
    static std::optional<PrinterLink::Address> SocketAddress(std::string_view deviceUri);

    // The catalogue as a caller was just given it (the printer's check before a job): its
    // device addresses serve this transport as its own question would, so a job that
    // follows its check does not ask CUPS again. Nothing with a resolver of the caller's.
    void Learn(const std::vector<PrinterDescription>& catalogue);

    // The (queue, CUPS job id) pairs still listed.
    std::vector<std::pair<std::string, int>> Jobs() const;

  private:
    struct JobList {
        std::mutex Lock;
        std::vector<std::pair<std::string, int>> Jobs;
    };
    static void SendCupsWith(JobList& jobs, const Limits& limits, const std::string& queue,
                             const std::vector<uint8_t>& bytes);
    static void SendSocketWith(const Limits& limits, const std::string& host, int port,
                               const std::vector<uint8_t>& bytes);

    struct Addresses;  // the catalogue's device addresses as they were last asked

    Limits limits_;
    std::shared_ptr<Addresses> addresses_;  // none with a resolver of the caller's
    Resolver resolver_;
    Executor& executor_;
    // Shared with deliveries that outlive this transport's wait.
    std::shared_ptr<JobList> jobs_ = std::make_shared<JobList>();
};

}  // namespace daduz
