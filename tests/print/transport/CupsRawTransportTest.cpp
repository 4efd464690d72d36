// The raw transport against a private cupsd and listeners on 127.0.0.1: the bytes the
// capture backend and a socket printer receive, time limits, lingering sends, withdrawal,
// and a scheduler that stalls.
#include "print/transport/CupsRawTransport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "core/base/Errors.h"
#include "print/transport/CupsClient.h"
#include "print/transport/DaduzPrintDispatcher.h"
#include "print/transport/DaduzPrinterTransports.h"
#include "print/LoopbackListener.h"
#include "print/transport/PrinterCatalog.h"
#include "print/PrivateCupsd.h"
#include "print/SampleJob.h"
#include "print/transport/SocketError.h"
#include "print/transport/TimeoutError.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Limits = CupsRawTransport::Limits;

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

template <class E, class F>
std::string Raised(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "nothing raised";
}

// A transport whose queues all lead to one address.
CupsRawTransport To(const std::string& uri, Limits limits = {}) {
    return CupsRawTransport(limits, [uri](const std::string&) { return uri; });
}

TEST(SocketPathTest, OnlySocketDevicesWithAnAddressGoStraightOverTcp) {
    const struct {
        const char* uri;
        std::optional<PrinterLink::Address> address;
    } cases[] = {
        {"SOCKET://10.0.0.5", PrinterLink::Address{true, "10.0.0.5", 9100}},
        {"socket://host:9101", PrinterLink::Address{true, "host", 9101}},
        {"socket://h", PrinterLink::Address{true, "h", 9100}},
        {"socket://", std::nullopt},
        {"socket:/x", std::nullopt},
        {"ipp://10.0.0.5/ipp/print", std::nullopt},
        {"usb://Xprinter/XP-365B", std::nullopt},
        {"capture:/tmp/cap", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CupsRawTransport::SocketAddress(c.uri), c.address) << c.uri;
    }
}

TEST(SocketTransportTest, ListenerReceivesTheJobAndTheEndOfIt) {
    test::LoopbackListener listener;
    // The device address in capitals still goes straight to the printer.
    CupsRawTransport transport = To("SOCKET://127.0.0.1:" + std::to_string(listener.Port()));
    transport.Submit({"Net"}, test::SampleTspl());
    const auto got = listener.Next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Bytes, Text(test::SampleTspl()));
    EXPECT_TRUE(transport.Jobs().empty());  // nothing went through CUPS
    EXPECT_EQ(Raised<PraloError>([&] { transport.Submit({"-bad"}, {1}); }),
              "PRINTER_BINDING: queue");
    EXPECT_EQ(listener.Accepted(), 1);
}

// A printer that talks back: its answer is never read by us, and closing a socket with
// unread bytes resets the connection, dropping what the kernel had not yet sent. Every byte
// must arrive all the same, and a printer that resets before taking them all is a failure.
TEST(SocketTransportTest, PrinterThatAnswersStillReceivesEveryByte) {
    test::LoopbackListener talking(test::LoopbackListener::Mode::AnswerThenRead, 4096);
    CupsRawTransport transport = To(talking.Uri());
    std::vector<uint8_t> big(16u << 20);
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    transport.Submit({"Net"}, big);
    const auto got = talking.Next();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->Bytes.size(), big.size());
    EXPECT_EQ(got->Bytes, Text(big));
}

TEST(SocketTransportTest, PrinterResetBeforeTakingTheJobIsAFailure) {
    // A job small enough for the kernel's buffers: handing it over is not delivering it.
    test::LoopbackListener resetting(test::LoopbackListener::Mode::ResetUnread, 4096);
    CupsRawTransport transport = To(resetting.Uri());
    try {
        transport.Submit({"Net"}, std::vector<uint8_t>(96u << 10, 'x'));
        ADD_FAILURE() << "no failure";
    } catch (const SocketFailure& e) {
        EXPECT_EQ(e.Code(), SocketError::ConnectionReset) << e.what();
    }
}

TEST(SocketTransportTest, PrinterThatTalksWithoutEndStillTimesOut) {
    test::LoopbackListener chatty(test::LoopbackListener::Mode::NeverReadTalkOn, 4096);
    Limits limits;
    limits.Send = 1s;
    CupsRawTransport transport = To(chatty.Uri(), limits);
    const Clock::time_point start = Clock::now();
    try {
        transport.Submit({"Net"}, std::vector<uint8_t>(96u << 10, 'x'));
        ADD_FAILURE() << "no failure";
    } catch (const SocketFailure& e) {
        EXPECT_EQ(e.Code(), SocketError::TimedOut) << e.what();
    }
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10);
}

TEST(SocketTransportTest, RefusedConnectionIsASocketFailure) {
    int port = 0;
    {
        test::LoopbackListener gone;
        port = gone.Port();
    }
    CupsRawTransport transport = To("socket://127.0.0.1:" + std::to_string(port));
    try {
        transport.Submit({"Net"}, {1, 2, 3});
        ADD_FAILURE() << "no failure";
    } catch (const SocketFailure& e) {
        EXPECT_EQ(e.Code(), SocketError::ConnectionRefused);
        EXPECT_EQ(std::string(e.what()),
                  "127.0.0.1:" + std::to_string(port) + ": Connection refused");
    }
}

TEST(SocketTransportTest, PrinterThatNeverReadsTimesOutAndLingers) {
    // A printer that accepted and stopped reading, with a small buffer: the send blocks.
    test::LoopbackListener stalled(test::LoopbackListener::Mode::NeverRead, 4096);
    Limits limits;
    limits.HandOver = 1s;
    limits.Send = 2s;
    CupsRawTransport transport = To("socket://127.0.0.1:" + std::to_string(stalled.Port()), limits);
    const std::vector<uint8_t> big(32u << 20, 'x');
    const std::string queue = "Stalled-" + std::to_string(::getpid());

    EXPECT_EQ(Raised<TimeoutError>([&] { transport.Submit({queue}, big); }),
              "the printer did not take the labels within 1 s; they may or may not have been "
              "queued");
    // A second time-out on the queue while the first still runs lingers both together.
    const Clock::time_point second = Clock::now();
    EXPECT_THROW(transport.Submit({queue}, big), TimeoutError);
    std::optional<SendTask> lingering = DaduzPrinterTransports::TakeLingering(queue);
    ASSERT_TRUE(lingering);
    EXPECT_FALSE(lingering->Done());
    EXPECT_EQ(DaduzPrinterTransports::TakeLingering(queue), std::nullopt);  // taken

    // Each send gives up once the printer took nothing for the send limit.
    ASSERT_TRUE(lingering->WaitFor(20s));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - second).count(), 1.9);
    try {
        std::rethrow_exception(lingering->Failure());
    } catch (const SocketFailure& e) {
        EXPECT_EQ(e.Code(), SocketError::TimedOut);
        EXPECT_NE(std::string(e.what()).find("the printer took no data for 2 s"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(stalled.Accepted(), 2);
}

TEST(LingeringTest, FinishedSendsAreNotLingering) {
    WorkerPool pool(2);
    const SendTask done = SendTask::Start(pool, [] {});
    done.Wait();
    DaduzPrinterTransports::Linger("Done", done);
    EXPECT_EQ(DaduzPrinterTransports::TakeLingering("Done"), std::nullopt);
    EXPECT_EQ(DaduzPrinterTransports::TakeLingering("Never"), std::nullopt);

    // A pair ends when both have, with the first failure of the two.
    std::mutex lock;
    std::condition_variable go;
    bool released = false;
    const SendTask slow = SendTask::Start(pool, [&] {
        std::unique_lock<std::mutex> guard(lock);
        go.wait(guard, [&] { return released; });
    });
    const SendTask failed = SendTask::Start(pool, [] { throw IoError("first"); });
    failed.Wait();
    DaduzPrinterTransports::Linger("Pair", slow);
    DaduzPrinterTransports::Linger("Pair", failed);
    std::optional<SendTask> pair = DaduzPrinterTransports::TakeLingering("Pair");
    ASSERT_TRUE(pair);
    EXPECT_FALSE(pair->WaitFor(100ms));
    std::promise<void> continued;
    pair->OnDone([&] { continued.set_value(); });
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    go.notify_all();
    pair->Wait();
    EXPECT_THROW(std::rethrow_exception(pair->Failure()), IoError);
    // The continuation runs on the thread that ended the pair, right after it ended.
    EXPECT_EQ(continued.get_future().wait_for(5s), std::future_status::ready);
}

// A scheduler that does not start (its configuration refused) takes its folder and its
// environment with it, so the suite that asked for it leaves nothing behind.
TEST(PrivateCupsdTest, ASchedulerThatDoesNotStartLeavesNothing) {
    char pattern[] = "/tmp/daduz-cupsd-parent-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string parent = pattern;
    ::chmod(parent.c_str(), 0755);
    const char* server = std::getenv("CUPS_SERVER");
    const std::string before = server ? server : "(unset)";
    EXPECT_THROW(test::PrivateCupsd("NoSuchDirective yes\n", parent), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_empty(parent));
    server = std::getenv("CUPS_SERVER");
    EXPECT_EQ(server ? server : "(unset)", before);
    std::filesystem::remove_all(parent);
}

// A private scheduler with a capture queue, a queue that refuses large documents and the
// time-outs of a scheduler that stalls.
class CupsTransportTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd("MaxRequestSize 4m\n");
        cupsd_->AddQueue("Cap", cupsd_->CaptureUri());
        cupsd_->AddQueue("Held", cupsd_->CaptureUri());
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }
    static int StateOf(const std::string& queue) {
        for (const CupsClient::Destination& d : PrinterCatalog::Cups::Dests()) {
            if (d.Queue == queue) {
                return PrinterCatalog::Cups::StateOf(d.Options).State;
            }
        }
        return -1;
    }
    static std::optional<int> Active(const std::string& queue) {
        CupsClient client;
        return client.ActiveJobs(queue);
    }
    static test::PrivateCupsd* cupsd_;
};

test::PrivateCupsd* CupsTransportTest::cupsd_ = nullptr;

TEST_F(CupsTransportTest, CaptureQueueReceivesTheJob) {
    CupsRawTransport transport;  // device addresses from the catalogue
    transport.Submit({"Cap"}, test::SampleTspl());
    const auto jobs = transport.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].first, "Cap");
    EXPECT_EQ(cupsd_->Captured(jobs[0].second), Text(test::SampleTspl()));

    // Every job gets its own id.
    transport.Submit({"Cap"}, {'A'});
    ASSERT_EQ(transport.Jobs().size(), 2u);
    EXPECT_NE(transport.Jobs()[1].second, jobs[0].second);
    EXPECT_EQ(cupsd_->Captured(transport.Jobs()[1].second), "A");
    EXPECT_EQ(CupsRawTransport::LastError(), "");
}

TEST_F(CupsTransportTest, FailuresCarryTheSchedulersText) {
    CupsRawTransport transport;
    const std::string missing =
        Raised<IoError>([&] { transport.Submit({"Missing"}, test::SampleTspl()); });
    EXPECT_EQ(missing, "CUPS did not create the job: The printer or class does not exist.");
    EXPECT_TRUE(transport.Jobs().empty());
    EXPECT_THROW(transport.Submit({"Missing"}, test::SampleTspl()), NoJobCreated);
    // No job was made, so none of the labels can print: the dispatcher gives them back as
    // never sent, not as perhaps printed.
    const std::string journal = cupsd_->Root() + "/missing-journal.jsonl";
    DaduzPrintDispatcher dispatcher(std::make_shared<CupsRawTransport>(), PrintJournal(journal));
    const DaduzPrintJob job = test::SampleJob("job-missing");
    EXPECT_EQ(dispatcher.Dispatch(job, {"Missing"},
                                  DaduzPrintApproval{job.JobId, job.Sha256, job.Profile.Id,
                                                     job.Profile.Revision, "Missing", job.Copies}),
              (DaduzPrintOutcome{DaduzPrintState::Refused,
                                 "NoJobException: no such queue: CUPS did not create the job: The printer or class does not "
                                 "exist."}));

    // A document past the scheduler's request limit: the job is cancelled and stays listed.
    const std::vector<uint8_t> big(5u << 20, 'x');
    const std::string refused = Raised<IoError>([&] { transport.Submit({"Cap"}, big); });
    EXPECT_TRUE(refused.starts_with("CUPS did not take the labels: ")) << refused;
    ASSERT_EQ(transport.Jobs().size(), 1u);
    EXPECT_EQ(Active("Cap"), 0);
}

TEST_F(CupsTransportTest, WithdrawCancelsQueuedJobsAndResumesTheQueue) {
    cupsd_->Tool({"/usr/sbin/cupsdisable", "Held"});
    CupsRawTransport transport;
    transport.Submit({"Held"}, test::SampleTspl());
    transport.Submit({"Held"}, test::SampleTspl());
    const auto held = transport.Jobs();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(Active("Held"), 2);
    EXPECT_EQ(StateOf("Held"), 5);

    EXPECT_TRUE(transport.Withdraw("Held"));
    EXPECT_TRUE(transport.Jobs().empty());
    EXPECT_EQ(Active("Held"), 0);
    EXPECT_EQ(StateOf("Held"), 3);  // enabled again
    EXPECT_FALSE(cupsd_->Captured(held[0].second, 200ms));
    EXPECT_FALSE(cupsd_->Captured(held[1].second, 1ms));

    // A job CUPS has already printed counts as withdrawn.
    transport.Submit({"Cap"}, {'B'});
    ASSERT_TRUE(cupsd_->Captured(transport.Jobs()[0].second));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(transport.Withdraw("Cap"));
    EXPECT_TRUE(transport.Jobs().empty());
}

// A sender killed between creating its job and sending the labels leaves a job CUPS keeps
// pending without a document: withdrawn once older than the given age, while jobs that
// hold labels, jobs of other titles and younger ones stay.
TEST_F(CupsTransportTest, JobsLeftWithoutTheirLabelsAreWithdrawn) {
    cupsd_->Tool({"/usr/sbin/cupsdisable", "Held"});
    CupsRawTransport transport;
    transport.Submit({"Held"}, test::SampleTspl());
    int empty = 0;
    int other = 0;
    {
        CupsClient client;
        empty = client.CreateJob("Held", CupsRawTransport::kTitle);
        other = client.CreateJob("Held", "someone else");
    }
    ASSERT_GT(empty, 0);
    ASSERT_GT(other, 0);
    EXPECT_EQ(Active("Held"), 3);
    EXPECT_EQ(transport.WithdrawAbandoned(std::chrono::hours(1)), 0) << "younger than the age";
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(transport.WithdrawAbandoned(std::chrono::seconds(0)), 1);
    EXPECT_EQ(Active("Held"), 2);
    EXPECT_TRUE(transport.Withdraw("Held"));
    CupsClient client;
    client.CancelJob("Held", other);
}

// A queue's device address from the catalogue serves its next jobs for a moment without
// asking CUPS again: a queue moved to another printer meanwhile still gets them at the old
// address, until the moment has passed or a delivery there failed.
TEST_F(CupsTransportTest, ADeviceAddressIsUsedAgainForAMomentAndAskedAgainAfterAFailure) {
    const auto got = [](test::LoopbackListener& printer) {
        const auto received = printer.Next();
        return received ? received->Bytes : std::string("nothing");
    };
    const std::vector<uint8_t> job = {'A'};
    test::LoopbackListener moved;
    {
        // Remembered long enough that these steps never depend on how fast they run.
        Limits lasting;
        lasting.Address = std::chrono::hours(1);
        CupsRawTransport transport(lasting);
        std::optional<test::LoopbackListener> old(std::in_place);
        cupsd_->AddQueue("Moving", old->Uri());
        transport.Submit({"Moving"}, job);
        EXPECT_EQ(got(*old), "A");
        cupsd_->AddQueue("Moving", moved.Uri());
        transport.Submit({"Moving"}, job);
        EXPECT_EQ(got(*old), "A") << "CUPS was asked again";

        // The printer at the old address is gone: the failed delivery forgets it, and the
        // next job goes where CUPS has the queue now.
        old.reset();
        EXPECT_THROW(transport.Submit({"Moving"}, job), SocketFailure);
        transport.Submit({"Moving"}, job);
        EXPECT_EQ(got(moved), "A");

        // The catalogue the printer's check before a job listed serves as the transport's
        // own question.
        test::LoopbackListener listed;
        PrinterDescription entry;
        entry.Queue = "Moving";
        entry.DeviceUri = listed.Uri();
        transport.Learn({entry});
        transport.Submit({"Moving"}, job);
        EXPECT_EQ(got(listed), "A");
    }
    {
        // The program's transport remembers an address for 2 s.
        test::LoopbackListener old;
        cupsd_->AddQueue("Moving", old.Uri());
        CupsRawTransport transport;
        transport.Submit({"Moving"}, job);
        const Clock::time_point asked = Clock::now();
        EXPECT_EQ(got(old), "A");
        cupsd_->AddQueue("Moving", moved.Uri());
        std::this_thread::sleep_until(asked + 2s);
        transport.Submit({"Moving"}, job);
        EXPECT_EQ(got(moved), "A");
        EXPECT_EQ(old.Accepted(), 1);
    }
}

TEST_F(CupsTransportTest, StalledSchedulerEndsEveryCallInTime) {
    Limits limits;
    limits.HandOver = 1s;
    limits.Cups = 2s;
    limits.CupsLock = 700ms;
    CupsRawTransport transport(limits, [](const std::string&) { return std::nullopt; });
    const std::string queue = "Cap";
    cupsd_->Freeze();
    EXPECT_EQ(Raised<TimeoutError>([&] { transport.Submit({queue}, {'C'}); }),
              "CUPS did not take the labels within 1 s; they may or may not have been queued");
    std::optional<SendTask> lingering = DaduzPrinterTransports::TakeLingering(queue);
    ASSERT_TRUE(lingering);

    // The stalled job holds the CUPS lock: withdrawing waits only so long.
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(transport.Withdraw(queue));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);

    // The scheduler's time-out ends the stalled job with an error instead of a hang.
    ASSERT_TRUE(lingering->WaitFor(30s));
    EXPECT_THROW(std::rethrow_exception(lingering->Failure()), IoError);
    cupsd_->Thaw();
}

}  // namespace
}  // namespace daduz
