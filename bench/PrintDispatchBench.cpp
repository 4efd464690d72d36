// From Dispatch to the last byte at the printer, for the sample label as one TSPL job and
// for 500 labels in one job: straight over TCP to a listener on 127.0.0.1 beside a bare send
// of the same bytes on a connected socket (and a bare connect, send and half-close), and
// through a private cupsd's capture queue beside the bare libcups calls of one raw job.
#include <benchmark/benchmark.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "print/transport/CupsRawTransport.h"
#include "print/transport/DaduzPrintDispatcher.h"
#include "print/LoopbackListener.h"
#include "print/PrivateCupsd.h"
#include "print/SampleJob.h"

namespace {

using namespace daduz;

std::vector<uint8_t> Labels(int count) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.insert(bytes.end(), test::SampleTspl().begin(), test::SampleTspl().end());
    }
    return bytes;
}

DaduzPrintApproval ApprovalOf(const DaduzPrintJob& job, const std::string& queue) {
    return {job.JobId, job.Sha256, job.Profile.Id, job.Profile.Revision, queue, job.Copies};
}

// Waits for the capture backend to put the next job's file in place.
class CaptureWatch {
  public:
    explicit CaptureWatch(const std::string& folder) {
        fd_ = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~CaptureWatch() { ::close(fd_); }
    void Next() {
        alignas(inotify_event) char buf[4096];
        while (::read(fd_, buf, sizeof buf) <= 0) {
        }
    }

  private:
    int fd_ = -1;
};

struct Rig {
    test::PrivateCupsd cupsd;
    test::LoopbackListener listener{test::LoopbackListener::Mode::Read, 0, false};
    CaptureWatch capture{cupsd.CaptureFolder()};
    std::shared_ptr<CupsRawTransport> tcp;
    std::shared_ptr<CupsRawTransport> cups = std::make_shared<CupsRawTransport>();
    int64_t next = 0;

    Rig() {
        cupsd.AddQueue("Cap", cupsd.CaptureUri());
        const std::string uri = listener.Uri();
        tcp = std::make_shared<CupsRawTransport>(CupsRawTransport::Limits{},
                                                 [uri](const std::string&) { return uri; });
    }
};

Rig* rig = nullptr;

// Dispatch (a fresh dispatcher each time, as each print run has) until the listener holds
// the job's last byte.
void DispatchTcp(benchmark::State& state, int labels) {
    const DaduzPrintJob job = DaduzPrintJob::Make("bench", test::Example(), labels, Labels(labels));
    const DaduzPrintApproval approval = ApprovalOf(job, "Net");
    for (auto _ : state) {
        DaduzPrintDispatcher dispatcher(rig->tcp);
        const size_t target = rig->listener.Total() + job.Bytes.size();
        if (dispatcher.Dispatch(job, {"Net"}, approval).State != DaduzPrintState::Submitted ||
            !rig->listener.WaitTotal(target)) {
            state.SkipWithError("not delivered");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job.Bytes.size()));
}

// The floor: the same bytes with send() on a socket already connected to the listener.
void BareSend(benchmark::State& state, int labels) {
    const std::vector<uint8_t> bytes = Labels(labels);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(rig->listener.Port()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        const size_t target = rig->listener.Total() + bytes.size();
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                state.SkipWithError("send failed");
                break;
            }
            sent += size_t(n);
        }
        rig->listener.WaitTotal(target);
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// A second floor: what one printer send has to do at least, a new connection, the bytes
// and the half-close, on the calling thread.
void BareConnectSend(benchmark::State& state, int labels) {
    const std::vector<uint8_t> bytes = Labels(labels);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(rig->listener.Port()));
    for (auto _ : state) {
        const size_t target = rig->listener.Total() + bytes.size();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            state.SkipWithError("no connection");
            ::close(fd);
            break;
        }
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += size_t(n);
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
        rig->listener.WaitTotal(target);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Dispatch through the scheduler until the capture backend has written the job.
void DispatchCups(benchmark::State& state, int labels) {
    const DaduzPrintJob job = DaduzPrintJob::Make("bench", test::Example(), labels, Labels(labels));
    const DaduzPrintApproval approval = ApprovalOf(job, "Cap");
    for (auto _ : state) {
        DaduzPrintDispatcher dispatcher(rig->cups);
        if (dispatcher.Dispatch(job, {"Cap"}, approval).State != DaduzPrintState::Submitted) {
            state.SkipWithError("not submitted");
            break;
        }
        rig->capture.Next();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(job.Bytes.size()));
}

// The floor through the scheduler: one raw job by bare libcups calls on the default
// connection.
void BareCups(benchmark::State& state, int labels) {
    const std::vector<uint8_t> bytes = Labels(labels);
    for (auto _ : state) {
        const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, "Cap", "bench", 0, nullptr);
        if (id <= 0 ||
            cupsStartDocument(CUPS_HTTP_DEFAULT, "Cap", id, "bench", CUPS_FORMAT_RAW, 1) !=
                HTTP_STATUS_CONTINUE ||
            cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()),
                                 bytes.size()) != HTTP_STATUS_CONTINUE ||
            cupsFinishDocument(CUPS_HTTP_DEFAULT, "Cap") > IPP_STATUS_OK_EVENTS_COMPLETE) {
            state.SkipWithError(cupsLastErrorString());
            break;
        }
        rig->capture.Next();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Rig owned;
    rig = &owned;
    for (const auto& [name, labels] : {std::pair{"sample", 1}, std::pair{"500-labels", 500}}) {
        const auto add = [&](const std::string& what, void (*f)(benchmark::State&, int)) {
            benchmark::RegisterBenchmark((what + "/" + name).c_str(), f, labels)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        };
        add("tcp/Dispatch", DispatchTcp);
        add("tcp/BareSend", BareSend);
        add("tcp/BareConnectSend", BareConnectSend);
        add("cups/Dispatch", DispatchCups);
        add("cups/BareLibcups", BareCups);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig = nullptr;
    return 0;
}
