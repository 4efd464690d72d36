#include "app/shell/ProgramMain.h"

#include "app/shell/ChannelServer.h"
#include "app/shell/InstanceRecord.h"
#include "app/shell/PraloApp.h"
#include "app/shell/ShellTestSupport.h"
#include "core/base/Errors.h"
#include "core/json/ValueRules.h"

namespace daduz::testing {
namespace {

// Records what start-up hands over and fails where told.
class FakeHost final : public ProgramHost {
  public:
    int RunPrintClient(const std::vector<std::string>& args) override {
        calls.push_back("print");
        printArgs = args;
        return 7;
    }
    void ValidateIcons() override {
        calls.push_back("icons");
        if (iconFailure) {
            std::rethrow_exception(iconFailure);
        }
    }
    void CopyKey(const std::string&, const std::string&, const std::string&) override {
        calls.push_back("key");
        if (keyFailure) {
            std::rethrow_exception(keyFailure);
        }
    }
    int RunInterface(PraloApp&) override {
        calls.push_back("interface");
        failureSeen = ProgramState::StartupFailure();
        tmpdirSeen = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        if (interfaceFailure) {
            std::rethrow_exception(interfaceFailure);
        }
        return interfaceCode;
    }
    void AfterExit() override {
        calls.push_back("after-exit");
        if (afterFailure) {
            std::rethrow_exception(afterFailure);
        }
    }

    std::vector<std::string> calls;
    std::vector<std::string> printArgs;
    std::exception_ptr iconFailure;
    std::exception_ptr keyFailure;
    std::exception_ptr interfaceFailure;
    std::exception_ptr afterFailure;
    std::exception_ptr failureSeen;
    std::string tmpdirSeen;
    int interfaceCode = 0;
};

class StartupTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        ValueRules::ResetDefinitionsForTesting();
    }
    void TearDown() override {
        ValueRules::ResetDefinitionsForTesting();
        ShellTest::TearDown();
    }
    int Run(const std::vector<std::string>& args) {
        Reset();
        return ProgramMain::Main(args, host_);
    }
    std::string Code() const { return ProgramState::CodeOf(host_.failureSeen); }
    // Runs with standard error caught in a file.
    int RunCatchingErrors(const std::vector<std::string>& args, std::string& errors) {
        const std::string file = Output("stderr");
        const int saved = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
        const int code = Run(args);
        ::dup2(saved, 2);
        ::close(saved);
        errors = Get(file);
        return code;
    }
    FakeHost host_;
};

TEST_F(StartupTest, OnlyAnExactFirstPrintTakesThePrintPath) {
    struct Case {
        std::vector<std::string> args;
        bool print;
    } cases[] = {
        {{"print", "--daduz", "a.qx"}, true},
        {{"print"}, true},
        {{"Print"}, false},
        {{"PRINT"}, false},
        {{"a.qx", "print"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        host_.calls.clear();
        const int code = Run(c.args);
        EXPECT_EQ(code, c.print ? 7 : 0) << ::testing::PrintToString(c.args);
        EXPECT_EQ(host_.calls.front(), c.print ? "print" : "icons");
        if (c.print) {
            EXPECT_EQ(host_.printArgs, c.args);
        }
    }
}

TEST_F(StartupTest, TheWindowPathPreparesEverythingBeforeTheLoop) {
    host_.interfaceCode = 5;
    EXPECT_EQ(Run({"label.qx"}), 5);
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"icons", "interface", "after-exit"}));
    EXPECT_FALSE(host_.failureSeen);
    EXPECT_EQ(host_.tmpdirSeen, root_ + "/runtime/temp/");
    for (const char* folder : ProgramMain::kWorkingFolders) {
        EXPECT_TRUE(fs::is_directory(root_ + "/" + folder)) << folder;
    }
    const auto record = InstanceRecord::Parse(Get(root_ + "/runtime/profile/instance.json"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Pid, ::getpid());
    EXPECT_TRUE(InstanceLock::Held());
}

// The move fails: the environment stays as it was, block B keeps the first failure, the
// lock is not taken, and the update step still runs.
TEST_F(StartupTest, AFailedMoveIsTheFailureShown) {
    Put(old_ + "/runtime/profile/settings.json", "{}");
    host_.keyFailure = std::make_exception_ptr(InvalidDataError("Ключ не перенесён."));
    host_.iconFailure = std::make_exception_ptr(IoError("icons"));
    ::setenv("TMPDIR", (temp_ + "/system-temp").c_str(), 1);
    fs::create_directories(temp_ + "/system-temp");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"key", "icons", "interface", "after-exit"}));
    EXPECT_EQ(Code(), "InvalidDataError");
    EXPECT_EQ(host_.tmpdirSeen, temp_ + "/system-temp");
    EXPECT_EQ(std::getenv("XDG_CONFIG_HOME"), nullptr);
    EXPECT_FALSE(fs::exists(root_ + "/runtime/profile/instance.lock"));
    EXPECT_FALSE(fs::exists(root_ + ".moving"));
    // The start error log holds the failure's full text. The temporary folder is not the data
    // root's, and the working folders were never made: it goes to the data root itself.
    EXPECT_EQ(ProgramState::StartupCode(), "InvalidDataError");
    EXPECT_FALSE(fs::exists(temp_ + "/system-temp/Daduz Dorvane start error.log"));
    EXPECT_EQ(Get(root_ + "/Daduz Dorvane start error.log"),
              "daduz::InvalidDataError: Ключ не перенесён.\n");
}

TEST_F(StartupTest, FailuresOfTheSecondBlockAreShownWithTheirClassName) {
    struct Case {
        std::exception_ptr failure;
        const char* code;
    } cases[] = {
        {std::make_exception_ptr(IoError("icons")), "IoError"},
        {std::make_exception_ptr(PraloError("SYMLINK_REFUSED", "")), "SYMLINK_REFUSED"},
        {std::make_exception_ptr(std::logic_error("x")), "logic_error"},
    };
    for (const Case& c : cases) {
        host_.iconFailure = c.failure;
        EXPECT_EQ(Run({}), 0);
        EXPECT_EQ(Code(), c.code);
        EXPECT_FALSE(fs::exists(root_ + "/runtime/profile/instance.lock"));
    }
    // The start error log lies in the data root's temporary folder once it is set, and a
    // link at its name is not followed.
    Put(temp_ + "/victim", "keep");
    fs::create_directories(root_ + "/runtime/temp");
    fs::create_symlink(temp_ + "/victim", root_ + "/runtime/temp/Daduz Dorvane start error.log");
    EXPECT_EQ(ProgramState::StartupCode(), "logic_error");
    EXPECT_EQ(Get(temp_ + "/victim"), "keep");
    ProgramState::SetStartupFailure(nullptr);
    EXPECT_EQ(ProgramState::StartupCode(), "UNKNOWN");
}

TEST_F(StartupTest, FailuresThatEscapeEndWithOneAndTheFatalLog) {
    host_.interfaceFailure = std::make_exception_ptr(std::logic_error("the loop broke"));
    std::string errors;
    EXPECT_EQ(RunCatchingErrors({}, errors), 1);
    EXPECT_EQ(errors, "std::logic_error: the loop broke\n");
    EXPECT_EQ(Get(root_ + "/evidence/fatal-build1128.log"), "std::logic_error: the loop broke\n");
    EXPECT_EQ(host_.calls.back(), "interface");
    host_.interfaceFailure = nullptr;
    host_.afterFailure = std::make_exception_ptr(std::runtime_error("update"));
    EXPECT_EQ(RunCatchingErrors({}, errors), 1);
    EXPECT_EQ(Get(root_ + "/evidence/fatal-build1128.log"),
              "std::logic_error: the loop broke\nstd::runtime_error: update\n");
}

TEST_F(StartupTest, ThePrintPathIgnoresAFailedMove) {
    Put(old_ + "/runtime/profile/settings.json", "{}");
    host_.keyFailure = std::make_exception_ptr(IoError("disk full"));
    EXPECT_EQ(Run({"print", "--daduz", "x.qx"}), 7);
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"key", "print"}));
    EXPECT_EQ(std::string(std::getenv("TMPDIR")), root_ + "/runtime/temp/");
    EXPECT_FALSE(fs::exists(root_ + "/runtime/profile/instance.lock"));
}

// Another holder of the lock that answers: "ALREADY_RUNNING", and our label file went to it.
TEST_F(StartupTest, ASecondCopyHandsItsLabelFileToTheRunningOne) {
    fs::create_directories(root_ + "/runtime/profile");
    auto held = InstanceLock::TakeAt(root_ + "/runtime/profile/instance.lock");
    ASSERT_TRUE(held);
    std::vector<std::string> got;
    std::mutex lock;
    ChannelServer server(ExternalOpen::SocketPath(),
                         [&](const std::string& text) {
                             std::lock_guard<std::mutex> guard(lock);
                             got.push_back(text);
                             return ChannelServer::Reply::Done;
                         },
                         {});
    server.Start();
    Put(temp_ + "/work/Этикетка.qx", "{}");
    fs::current_path(temp_ + "/work");
    EXPECT_EQ(Run({"--fresh", "Этикетка.qx"}), 0);
    EXPECT_EQ(Code(), "ALREADY_RUNNING");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Code(), "ALREADY_RUNNING");
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(got, (std::vector<std::string>{temp_ + "/work/Этикетка.qx", ""}));
}

}  // namespace
}  // namespace daduz::testing
