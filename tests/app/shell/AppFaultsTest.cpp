/*
 * Checks what the fault handlers count, log, save and report when a failure reaches them. Most
 * tests hand an exception pointer straight to a hook in this process, then read the static state
 * of AppFaults, which outlives a single call, and sometimes the log file. The last two start a
 * separate peer program instead, because its whole process must fail or keep running, and read the
 * log it leaves under the shared data root.
 */
#include "app/shell/AppFaults.h"

#include "app/shell/ShellTestSupport.h"
#include "core/base/Errors.h"

namespace daduz::testing {
namespace {

class AppFaultsTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        fs::create_directories(root_ + "/runtime/profile");
        log_ = root_ + "/runtime/profile/faults.log";
    }
    std::string log_;
};

// The position of the argument does not matter, and a bare "--" counts: "label.qx" followed by
// "--" installs nothing. A single hyphen, as in "-" or "-v", does not stop the installation.
TEST_F(AppFaultsTest, ADoubleHyphenArgumentInstallsNothing) {
    struct Case {
        std::vector<std::string> args;
        bool installed;
    } cases[] = {
        {{}, true},
        {{"-v", "label.qx"}, true},
        {{"-"}, true},
        {{"label.qx", "--"}, false},
        {{"--verbose"}, false},
    };
    for (const Case& c : cases) {
        // The first three cases end installed, so without this reset the fourth would still see
        // their state.
        AppFaults::ResetForTesting();
        AppFaults::Install(c.args);
        EXPECT_EQ(AppFaults::Installed(), c.installed) << ::testing::PrintToString(c.args);
    }
    AppFaults::ResetForTesting();
    // With nothing installed both hooks return false and the count stays at 0.
    EXPECT_FALSE(AppFaults::UiThreadFailure(std::make_exception_ptr(IoError("x"))));
    EXPECT_FALSE(AppFaults::UnobservedTaskFailure(std::make_exception_ptr(IoError("x"))));
    EXPECT_EQ(AppFaults::Count(), 0);
}

TEST_F(AppFaultsTest, InterfaceFailuresAreCountedRecordedSavedAndReported) {
    AppFaults::Install({});
    // Before the main window fills its hooks: counted and logged, nothing saved.
    EXPECT_TRUE(AppFaults::UiThreadFailure(std::make_exception_ptr(std::logic_error("a"))));
    EXPECT_EQ(AppFaults::Count(), 1);
    EXPECT_FALSE(AppFaults::Saved());
    int saves = 0;
    int reports = 0;
    // Captured by reference, so changing it later alters the result of the save already
    // registered.
    bool saveResult = true;
    AppFaults::SetSaveWork([&] {
        ++saves;
        return saveResult;
    });
    AppFaults::SetReport([&] { ++reports; });
    EXPECT_TRUE(AppFaults::UiThreadFailure(std::make_exception_ptr(std::out_of_range("b"))));
    EXPECT_EQ(AppFaults::Count(), 2);
    EXPECT_TRUE(AppFaults::Saved());
    // Saved() follows the latest failure: true after "b", false again after "c".
    saveResult = false;
    EXPECT_TRUE(AppFaults::UiThreadFailure(std::make_exception_ptr(std::out_of_range("c"))));
    EXPECT_FALSE(AppFaults::Saved());
    // Three failures but two saves, since the first came before the hooks were set. The report
    // runs even when the save returned false.
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(reports, 2);
    const std::string text = Get(log_);
    EXPECT_NE(text.find(" std::logic_error: a\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" std::out_of_range: b\n"), std::string::npos);
}

TEST_F(AppFaultsTest, ASaveThatFailsIsRecordedTooUnlessItIsAProgramFault) {
    AppFaults::Install({});
    AppFaults::SetSaveWork([]() -> bool { throw AccessError("read-only"); });
    EXPECT_TRUE(AppFaults::UiThreadFailure(std::make_exception_ptr(std::logic_error("first"))));
    EXPECT_FALSE(AppFaults::Saved());
    // The last record is the save's own error, written after "first".
    EXPECT_NE(AppFaults::Last()->find(" daduz::AccessError: read-only\n"), std::string::npos);
    AppFaults::SetSaveWork([]() -> bool { throw std::bad_alloc(); });
    EXPECT_THROW(AppFaults::UiThreadFailure(std::make_exception_ptr(std::logic_error("second"))),
                 std::bad_alloc);
}

TEST_F(AppFaultsTest, TaskFailuresAreRecordedAndObserved) {
    AppFaults::Install({});
    EXPECT_TRUE(AppFaults::UnobservedTaskFailure(std::make_exception_ptr(IoError("x"))));
    // A task failure is logged but leaves the count alone, unlike one on the interface thread.
    EXPECT_EQ(AppFaults::Count(), 0);
    EXPECT_NE(AppFaults::Last()->find(" daduz::IoError: x\n"), std::string::npos);
}

// A failure nobody catches (here on a thread) is recorded with the calls that raised it,
// and the process still ends as it would have.
TEST_F(AppFaultsTest, TheProcessHookRecordsAnUncaughtFailure) {
    Process peer(Peer(), {}, Output("peer"), {"DADUZ_PEER_MODE=throw"});
    // Death by a signal is given as 128 plus its number, so an abort (6) gives 134.
    EXPECT_EQ(peer.Wait(), 128 + SIGABRT);
    const std::string text = Get(log_);
    EXPECT_NE(text.find(" std::runtime_error: private text of the failure\n   at "),
              std::string::npos)
        << text;
    // The default handler still says what ended the program.
    EXPECT_NE(peer.Err().find("terminate called"), std::string::npos) << peer.Err();
}

// A detached task that fails in a running copy leaves its record in the fault log instead of a
// line on standard error: the start-up installs the task hook with the others.
TEST_F(AppFaultsTest, ADetachedTaskThatFailsInARunningCopyIsRecorded) {
    Process copy(Peer(), {}, Output("copy"), {"DADUZ_PEER_FAIL=task"});
    ASSERT_TRUE(copy.WaitFor("task started")) << copy.Err();
    std::string text;
    const std::string record = " std::runtime_error: private text of the task's failure\n";
    // The copy keeps running, so the log is polled: at most 1000 waits of 10 ms, about ten
    // seconds, ending early once the record appears.
    for (int i = 0; i < 1000 && text.find(record) == std::string::npos; ++i) {
        std::this_thread::sleep_for(10ms);
        text = fs::exists(log_) ? Get(log_) : "";
    }
    EXPECT_NE(text.find(record), std::string::npos) << copy.Err();
    copy.Signal(SIGTERM);
    // A clean exit on SIGTERM shows that the failed task did not bring the copy down.
    EXPECT_EQ(copy.Wait(), 0);
    EXPECT_EQ(copy.Err().find("Daduz Dorvane: task:"), std::string::npos) << copy.Err();
}

}  // namespace
}  // namespace daduz::testing
