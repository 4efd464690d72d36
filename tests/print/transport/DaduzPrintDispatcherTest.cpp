// The dispatcher: approvals matched field by field, each job id sent at most once, hand-over
// failures as DeliveryUnknown (a connection never made as not sent), and the journal line
// of every attempt. The transport is the
// real one, sending to listeners on 127.0.0.1.
#include "print/transport/DaduzPrintDispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/Errors.h"
#include "print/transport/CupsRawTransport.h"
#include "print/transport/DaduzPrinterTransports.h"
#include "print/LoopbackListener.h"
#include "print/SampleJob.h"
#include "print/transport/SocketError.h"
#include "print/transport/TimeoutError.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fills every field from the job itself, so an approval made here matches its job until a test
// alters one of the two. The digest is copied from Sha256 as stored, not worked out again from
// Bytes. Values go in by position, so the order must stay that of the fields of
// DaduzPrintApproval.
DaduzPrintApproval ApprovalOf(const DaduzPrintJob& job, const std::string& queue) {
    return {job.JobId, job.Sha256, job.Profile.Id, job.Profile.Revision, queue, job.Copies};
}

// The resolver ignores the queue name it is given and returns this one address, so names such as
// "Net" or "Stalled" are mere labels in these tests. The lambda holds its own copy of uri because
// the transport outlives this call.
std::shared_ptr<CupsRawTransport> To(const std::string& uri, CupsRawTransport::Limits limits = {}) {
    return std::make_shared<CupsRawTransport>(limits, [uri](const std::string&) { return uri; });
}

// Gives each test its own folder, journal path and listener, so counts of connections and of
// journal lines start at zero.
class DispatcherTest : public ::testing::Test {
  protected:
    // Makes just the root folder. The runtime/profile folders under it are left out on purpose for
    // the tests: a journal line must appear without anyone having created them first.
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/daduz-dispatch-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        root_ = pattern;
        journal_ = root_ + "/runtime/profile/print-journal.jsonl";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Reads through a new PrintJournal, so what comes back was really in the file and not held by
    // a dispatcher. 100 is well above the 11 lines that the longest test writes.
    std::vector<JsonValue> Journal() const { return PrintJournal(journal_).Recent(100); }

    std::string root_;
    std::string journal_;
    test::LoopbackListener listener_;
    // Initialised from listener_, and members are built in the order they are declared, so
    // listener_ has to stay above this line.
    std::string uri_ = listener_.Uri();
};

// The order of the steps matters: the refusals run first on the same dispatcher and job id, then
// the good approval is sent, then it is tried again.
TEST_F(DispatcherTest, ApprovalMustNameExactlyTheJob) {
    DaduzPrintDispatcher dispatcher(To(uri_), PrintJournal(journal_));
    const DaduzPrintJob job = test::SampleJob("job-1", 3);
    const DaduzPrinterBinding binding{"XP-365B"};
    const DaduzPrintApproval good = ApprovalOf(job, "XP-365B");
    // Works on a copy of the good approval, so a change made for one case does not leak into the
    // next.
    const auto with = [&](auto change) {
        DaduzPrintApproval a = good;
        change(a);
        return a;
    };
    // The detail tells which check stopped the job. For the digest, the first digit becomes '1' if
    // it was '0' and '0' otherwise, so it differs whatever the digest is. The sample profile is at
    // revision 1, so an approval for revision 0 stands for a profile raised after it was approved.
    const struct {
        const char* name;
        std::optional<DaduzPrintApproval> approval;
        const char* detail;
    } cases[] = {
        {"none", std::nullopt, "no approval"},
        {"job", with([](auto& a) { a.JobId = "job-2"; }), "approval does not match the job"},
        {"bytes", with([](auto& a) { a.Sha256[0] = a.Sha256[0] == '0' ? '1' : '0'; }),
         "approval does not match the bytes"},
        {"profile id", with([](auto& a) { a.ProfileId = "other"; }),
         "approval does not match the profile"},
        {"raised revision", with([](auto& a) { a.ProfileRevision = 0; }),
         "approval does not match the profile"},
        {"queue", with([](auto& a) { a.Queue = "Other"; }), "approval does not match the printer"},
        {"queue before copies", with([](auto& a) {
             // Two fields are wrong here, and the printer's detail is expected, which pins the
             // order: the queue is compared before the copies.
             a.Queue = "Other";
             a.Copies = 9;
         }),
         "approval does not match the printer"},
        {"copies", with([](auto& a) { a.Copies = 4; }), "approval does not match the copies"},
        {"job id in another case", with([](auto& a) { a.JobId = "JOB-1"; }),
         "approval does not match the job"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dispatcher.Dispatch(job, binding, c.approval),
                  (DaduzPrintOutcome{DaduzPrintState::Refused, c.detail}))
            << c.name;
    }
    // Refusals used nothing up: the good approval still sends, once.
    EXPECT_EQ(dispatcher.Dispatch(job, binding, good),
              (DaduzPrintOutcome{DaduzPrintState::Submitted,
                                 "handed to the queue; physical result not verified"}));
    EXPECT_EQ(dispatcher.Dispatch(job, binding, good),
              (DaduzPrintOutcome{DaduzPrintState::Refused, "approval already used"}));
    const auto got = listener_.Next();
    ASSERT_TRUE(got);
    // The job asks for three copies, yet its bytes arrive once and unchanged; the count of copies
    // does not multiply what is sent.
    EXPECT_EQ(got->Bytes, std::string(job.Bytes.begin(), job.Bytes.end()));
    // Leaves a second hand-over 300 ms to show up before the connections are counted; a count
    // taken at once could miss a late one.
    EXPECT_FALSE(listener_.Next(300ms));
    EXPECT_EQ(listener_.Accepted(), 1);
    // Refused attempts are journalled too: nine cases, the send and the repeated approval make 11
    // lines.
    EXPECT_EQ(Journal().size(), std::size(cases) + 2);
}

// The approval names the digest of the bytes, so bytes changed after the job was made do
// not pass under the job's old digest.
TEST_F(DispatcherTest, BytesChangedAfterTheApprovalAreRefused) {
    DaduzPrintDispatcher dispatcher(To(uri_), PrintJournal(journal_));
    const DaduzPrintJob made = test::SampleJob("job-1", 1);
    const DaduzPrintApproval approval = ApprovalOf(made, "XP-365B");
    DaduzPrintJob changed = made;
    // Grows Bytes alone. The stored Sha256 still equals the one in the approval, so comparing
    // those two would let the job pass; the refusal depends on hashing the bytes again.
    changed.Bytes.push_back('X');
    EXPECT_EQ(dispatcher.Dispatch(changed, {"XP-365B"}, approval),
              (DaduzPrintOutcome{DaduzPrintState::Refused, "approval does not match the bytes"}));
    EXPECT_FALSE(listener_.Next(300ms));
    EXPECT_EQ(listener_.Accepted(), 0);
    // The refusal used nothing up: the job as approved still goes.
    EXPECT_EQ(dispatcher.Dispatch(made, {"XP-365B"}, approval).State, DaduzPrintState::Submitted);
}

// A job handed over with its own bytes (a run's large jobs, not copied for the transport)
// is checked as a copied one is, and its journal line counts the bytes it had.
TEST_F(DispatcherTest, AJobHandingOverItsOwnBytesIsCheckedAndJournalledAsAnother) {
    DaduzPrintDispatcher dispatcher(To(uri_), PrintJournal(journal_));
    const DaduzPrintJob made = test::SampleJob("job-1", 1);
    const DaduzPrintApproval approval = ApprovalOf(made, "XP-365B");
    DaduzPrintJob changed = made;
    changed.Bytes.push_back('X');
    // The job is moved in, and nothing below looks at it again, since its bytes may be gone after
    // the call.
    EXPECT_EQ(dispatcher.Dispatch(std::move(changed), {"XP-365B"}, approval),
              (DaduzPrintOutcome{DaduzPrintState::Refused, "approval does not match the bytes"}));
    // A second copy to give away: made has to stay whole for the comparison with the received
    // bytes and for the sizes below.
    DaduzPrintJob own = made;
    EXPECT_EQ(dispatcher.Dispatch(std::move(own), {"XP-365B"}, approval).State,
              DaduzPrintState::Submitted);
    const auto got = listener_.Next();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Bytes, std::string(made.Bytes.begin(), made.Bytes.end()));
    const std::vector<JsonValue> lines = Journal();
    ASSERT_EQ(lines.size(), 2u);
    // The refused job carried the extra 'X', so its line shows one byte more than made has. The
    // refusal comes first because lines are read oldest first.
    EXPECT_EQ(lines[0].Find("bytes")->ToInt64(), int64_t(made.Bytes.size() + 1));
    EXPECT_EQ(lines[1].Find("bytes")->ToInt64(), int64_t(made.Bytes.size()));
}

TEST_F(DispatcherTest, JournalLineOfASentJob) {
    DaduzPrintDispatcher dispatcher(To(uri_), PrintJournal(journal_));
    const DaduzPrintJob job = test::SampleJob("run-7/1", 2);
    dispatcher.Dispatch(job, {"XP-365B"}, ApprovalOf(job, "XP-365B"));
    const std::vector<JsonValue> lines = Journal();
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::string> keys;
    for (const JsonMember& m : lines[0].Members()) {
        keys.push_back(*m.first);
    }
    // Comparing the whole list checks the order of the keys and also that no further key has
    // slipped in.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"time", "job", "printer", "profile", "revision", "language",
                                        "copies", "bytes", "sha256", "state", "detail"}));
    const JsonValue& e = lines[0];
    // The dispatcher stamps the current time, so just the shape can be checked: a date of 10
    // characters, 'T', a time of 8 and 'Z' make 20.
    EXPECT_EQ(e.Find("time")->AsString().size(), 20u);
    EXPECT_EQ(e.Find("time")->AsString().back(), 'Z');
    EXPECT_EQ(e.Find("job")->AsString(), "run-7/1");
    EXPECT_EQ(e.Find("printer")->AsString(), "XP-365B");
    EXPECT_EQ(e.Find("profile")->AsString(), "Daduz 58x40");
    EXPECT_EQ(e.Find("revision")->ToInt64(), 1);
    EXPECT_EQ(e.Find("language")->AsString(), "Tspl");
    EXPECT_EQ(e.Find("copies")->ToInt64(), 2);
    EXPECT_EQ(e.Find("bytes")->ToInt64(), int64_t(job.Bytes.size()));
    EXPECT_EQ(e.Find("sha256")->AsString(), job.Sha256);
    EXPECT_EQ(e.Find("state")->AsString(), "Submitted");
    EXPECT_EQ(e.Find("detail")->AsString(), "handed to the queue; physical result not verified");
}

// A printer that refuses the connection got nothing: the job was not sent, and its labels
// can go again. One that took a part and then stopped may print it: DeliveryUnknown.
TEST_F(DispatcherTest, AFailedHandOverIsDeliveryUnknownUnlessNothingLeftAndUsesTheId) {
    int port = 0;
    {
        // Borrows a free port and gives it up at the end of the block, so that a connection to it
        // is refused. The number must be read while the listener still exists.
        test::LoopbackListener gone;
        port = gone.Port();
    }
    const std::string closed = "socket://127.0.0.1:" + std::to_string(port);
    DaduzPrintDispatcher dispatcher(To(closed), PrintJournal(journal_));
    const DaduzPrintJob job = test::SampleJob("job-x");
    const DaduzPrintApproval approval = ApprovalOf(job, "Net");
    EXPECT_EQ(dispatcher.Dispatch(job, {"Net"}, approval),
              (DaduzPrintOutcome{
                  DaduzPrintState::Refused,
                  "ConnectException: 127.0.0.1:" + std::to_string(port) + ": Connection refused"}));
    // Even after a failure the same approval never sends again.
    EXPECT_EQ(dispatcher.Dispatch(job, {"Net"}, approval).Detail, "approval already used");

    // A printer that stops reading: the hand-over's time limit.
    test::LoopbackListener stalled(test::LoopbackListener::Mode::NeverRead, 4096);
    // HandOver is set below Send so that it runs out first; the expected detail quotes its 1 s.
    CupsRawTransport::Limits limits;
    limits.HandOver = 1s;
    limits.Send = 2s;
    DaduzPrintDispatcher slow(To(stalled.Uri(), limits), PrintJournal(journal_));
    // 32 MiB is far more than the socket buffers take. A small job could fit into them whole and
    // look delivered although the printer reads nothing.
    const DaduzPrintJob big =
        DaduzPrintJob::Make("big", test::Example(), 1, std::vector<uint8_t>(32u << 20, 'x'));
    EXPECT_EQ(slow.Dispatch(big, {"Stalled"}, ApprovalOf(big, "Stalled")),
              (DaduzPrintOutcome{DaduzPrintState::DeliveryUnknown,
                                 "TimeoutException: the printer did not take the labels within 1 "
                                 "s; they may or may not have been queued"}));
    const std::vector<JsonValue> lines = Journal();
    // Both dispatchers write to the same journal: the refused connection, the repeated approval
    // and the timeout, so the last of these is at index 2.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].Find("state")->AsString(), "DeliveryUnknown");
    EXPECT_EQ(lines[2].Find("bytes")->ToInt64(), 32 << 20);
    DaduzPrinterTransports::TakeLingering("Stalled");
}

// A malformed binding or profile is thrown as an error, not returned as a Refused outcome, and
// leaves neither a journal line nor a used id.
TEST_F(DispatcherTest, BadBindingOrProfileStopsBeforeAnything) {
    DaduzPrintDispatcher dispatcher(To(uri_), PrintJournal(journal_));
    const DaduzPrintJob job = test::SampleJob("job-b");
    // A space, an empty name, a leading dash and letters outside ASCII. Each approval names the
    // same queue as its binding, so a mismatch cannot be what stops the call.
    for (const char* queue : {"two words", "", "-h", "Принтер"}) {
        EXPECT_EQ(test::ErrorOf([&] { dispatcher.Dispatch(job, {queue}, ApprovalOf(job, queue)); }),
                  "PRINTER_BINDING: queue")
            << queue;
    }
    // The approval below is made from this altered job and agrees with it, which leaves the zero
    // dpi as the one reason to stop.
    DaduzPrintJob badProfile = job;
    badProfile.Profile.Dpi = 0;
    EXPECT_EQ(
        test::ErrorOf([&] { dispatcher.Dispatch(badProfile, {"Q"}, ApprovalOf(badProfile, "Q")); }),
        "PRINTER_PROFILE: dpi");
    // Has to be checked before the good dispatch below, which creates the journal.
    EXPECT_FALSE(fs::exists(journal_));
    // The id was not used up by the refused calls.
    EXPECT_EQ(dispatcher.Dispatch(job, {"Q"}, ApprovalOf(job, "Q")).State,
              DaduzPrintState::Submitted);
    EXPECT_THROW(DaduzPrintDispatcher(nullptr), std::invalid_argument);
}

TEST_F(DispatcherTest, UnwritableJournalKeepsTheOutcome) {
    fs::create_directories(root_ + "/runtime/profile");
    // The link's target does not exist. Opening the journal through the link would create it,
    // which the last check of this test would notice.
    fs::create_symlink(root_ + "/elsewhere", journal_);
    DaduzPrintDispatcher dispatcher(To(uri_), PrintJournal(journal_));
    const DaduzPrintJob job = test::SampleJob("job-j");
    // The job has already gone out when the journal fails, so the state stays Submitted and the
    // journal's error is added to the detail. Reporting a failure here could lead to the labels
    // being printed twice.
    EXPECT_EQ(dispatcher.Dispatch(job, {"Q"}, ApprovalOf(job, "Q")),
              (DaduzPrintOutcome{DaduzPrintState::Submitted,
                                 "handed to the queue; physical result not verified; journal not "
                                 "written: SYMLINK_REFUSED: " +
                                     journal_}));
    EXPECT_TRUE(listener_.Next());

    // Without a journal nothing is written anywhere.
    DaduzPrintDispatcher quiet(To(uri_));
    const DaduzPrintJob other = test::SampleJob("job-k");
    EXPECT_EQ(quiet.Decide(other, {"Q"}, ApprovalOf(other, "Q")).State, DaduzPrintState::Submitted);
    EXPECT_FALSE(fs::exists(root_ + "/elsewhere"));
}

// The names prefix the details of failed hand-overs, as in "TimeoutException: ..." above, so
// changing one changes the text in the journal. AccessError shares the name of IoError, and a
// thrown value that is no std::exception, such as 42, gets the same "Exception" as a plain
// runtime_error.
TEST(DispatcherKindTest, NamesOfHandOverFailures) {
    const struct {
        std::exception_ptr failure;
        const char* name;
    } cases[] = {
        {std::make_exception_ptr(TimeoutError("t")), "TimeoutException"},
        {std::make_exception_ptr(IoError("i")), "IOException"},
        {std::make_exception_ptr(AccessError("a")), "IOException"},
        {std::make_exception_ptr(SocketFailure(SocketError::TimedOut, "s")), "SocketException"},
        {std::make_exception_ptr(PraloError("PRINTER_BINDING", "queue")), "PraloException"},
        {std::make_exception_ptr(std::invalid_argument("x")), "ArgumentException"},
        {std::make_exception_ptr(std::runtime_error("x")), "Exception"},
        {std::make_exception_ptr(42), "Exception"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaduzPrintDispatcher::KindName(c.failure), c.name);
    }
}

}  // namespace
}  // namespace daduz
