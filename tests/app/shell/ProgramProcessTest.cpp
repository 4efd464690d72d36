// Real copies of the program (and of the test peer, built from the same code) meeting over
// the instance lock, the instance record and the open channel.
#include <random>

#include "app/shell/InstanceRecord.h"
#include "app/shell/RunningProcess.h"
#include "app/shell/ShellTestSupport.h"

namespace daduz::testing {
namespace {

const std::string kAlreadyOpen =
    "Daduz Dorvane уже открыта\nПродолжите работу в открытом окне программы.\n";

class ProgramProcessTest : public ShellTest {
  protected:
    std::unique_ptr<Process> Start(const std::string& name, const std::vector<std::string>& args,
                                   const std::vector<std::string>& env = {},
                                   const std::string& program = "") {
        return std::make_unique<Process>(program.empty() ? Program() : program, args, Output(name),
                                         env);
    }
    std::unique_ptr<Process> Running(const std::string& name,
                                     const std::vector<std::string>& env = {},
                                     const std::string& program = "") {
        auto copy = Start(name, {}, env, program);
        EXPECT_TRUE(copy->WaitFor("ready")) << copy->Err();
        return copy;
    }
    std::optional<InstanceRecord> Record() const {
        return InstanceRecord::Parse(Get(root_ + "/runtime/profile/instance.json"));
    }
};

TEST_F(ProgramProcessTest, ASecondCopyBringsTheFirstToTheFrontAndHandsItItsFile) {
    auto first = Running("first");
    ASSERT_EQ(Record()->Pid, first->Pid());
    auto second = Start("second", {});
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(second->Err(), kAlreadyOpen);
    EXPECT_LT(second->Took(), 15s);
    EXPECT_TRUE(first->WaitFor("ready\nfront\n"));
    Put(temp_ + "/Коробка.QX", "{}");
    auto third = Start("third", {"--new-window", temp_ + "/Коробка.QX"});
    EXPECT_EQ(third->Wait(), 0);
    EXPECT_EQ(third->Err(), kAlreadyOpen);
    EXPECT_TRUE(first->WaitFor("open " + temp_ + "/Коробка.QX\nfront\n"));
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(first->Err(), "");
}

// The system releases the lock of a killed copy; its record and socket stay behind and are
// recognised as stale.
TEST_F(ProgramProcessTest, ACopyKilledLeavesALockTheNextCopyTakes) {
    auto first = Running("first");
    first->Kill();
    auto next = Running("next");
    EXPECT_EQ(Record()->Pid, next->Pid());
    auto asking = Start("asking", {});
    EXPECT_EQ(asking->Wait(), 0);
    EXPECT_EQ(asking->Err(), kAlreadyOpen);
    EXPECT_TRUE(next->WaitFor("front"));
}

// A copy that holds the lock and never answers is judged hung, but only after the answer's
// twelve seconds.
TEST_F(ProgramProcessTest, ACopyThatNeverAnswersIsHungOnlyAfterTheWait) {
    auto first = Running("first");
    first->Signal(SIGSTOP);
    auto second = Start("second", {});
    EXPECT_EQ(second->Wait(40s), 0);
    EXPECT_GE(second->Took(), 12s);
    EXPECT_LT(second->Took(), 20s);
    EXPECT_EQ(second->Err(),
              "Daduz Dorvane не отвечает\nDaduz Dorvane не отвечает. Дождитесь ответа или "
              "завершите программу. При завершении несохранённые изменения будут потеряны.\n");
    first->Signal(SIGCONT);
    // The request it missed is carried out once it runs again.
    EXPECT_TRUE(first->WaitFor("ready\nfront\n"));
}

// A copy whose window toolkit takes longer to start than the answer window still answers:
// what arrives before its loop runs is queued, answered and carried out afterwards.
TEST_F(ProgramProcessTest, ACopyStillStartingIsNotTakenForHung) {
    auto slow = Start("slow", {}, {"DADUZ_PEER_DELAY_MS=11000"}, Peer());
    ASSERT_TRUE(slow->WaitFor("args:"));
    Put(temp_ + "/a.qx", "{}");
    auto second = Start("second", {temp_ + "/a.qx"});
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(second->Err(), kAlreadyOpen);
    EXPECT_LT(second->Took(), 15s);
    EXPECT_TRUE(slow->WaitFor("open " + temp_ + "/a.qx\nfront\n", 20s)) << slow->Out();
}

// "Завершить программу" ends the hung copy and starts the program again with exactly the
// arguments of the copy that asked; the new copy takes the lock.
TEST_F(ProgramProcessTest, EndingAHungCopyStartsTheProgramAgain) {
    auto hung = Running("hung", {}, Peer());
    hung->Signal(SIGSTOP);
    const std::vector<std::string> args{"--flag", "x y", ""};
    auto second = Start("second", args, {"DADUZ_PEER_HUNG=end"}, Peer());
    EXPECT_EQ(second->Wait(40s), 0) << second->Err();
    EXPECT_EQ(hung->Wait(1s), 128 + SIGKILL);
    EXPECT_NE(second->Err().find("state 0|Завершение Daduz Dorvane||"), std::string::npos);
    // The new copy writes to the same output as the one that started it; the asking copy's own
    // last line may come before or after the new copy's first.
    const auto restartedOutput = [&] {
        std::string out = second->Out();
        for (size_t at; (at = out.find("after-exit\n")) != std::string::npos;) {
            out.erase(at, 11);
        }
        return out;
    };
    const std::string expected = "args:[--flag][x y][]\nargs:[--flag][x y][]\nready\n";
    for (int i = 0; i < 1000 && restartedOutput().find(expected) == std::string::npos; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(restartedOutput().find(expected), std::string::npos) << second->Out();
    EXPECT_NE(second->Out().find("after-exit\n"), std::string::npos) << second->Out();
    const auto record = Record();
    ASSERT_TRUE(record);
    EXPECT_NE(record->Pid, hung->Pid());
    EXPECT_EQ(::kill(record->Pid, SIGTERM), 0);
    auto restarted = RunningProcess::Open(record->Pid);
    if (restarted) {
        EXPECT_TRUE(restarted->WaitForExit(5s));
    }
}

// The record names a process of another program now: nothing is killed and the dialog says
// the copy could not be ended.
TEST_F(ProgramProcessTest, ARecordOfAnotherProgramKillsNothing) {
    auto hung = Running("hung", {}, Peer());
    hung->Signal(SIGSTOP);
    Process other("/bin/sleep", {"60"}, Output("sleep"));
    std::this_thread::sleep_for(50ms);
    Put(root_ + "/runtime/profile/instance.json",
        InstanceRecord{other.Pid(), *RunningProcess::StartedOf(other.Pid())}.Text());
    auto second = Start("second", {}, {"DADUZ_PEER_HUNG=end"}, Peer());
    EXPECT_EQ(second->Wait(40s), 0);
    EXPECT_NE(second->Err().find("state 2|Не удалось завершить Daduz Dorvane|"), std::string::npos)
        << second->Err();
    EXPECT_EQ(::kill(other.Pid(), 0), 0);
    EXPECT_EQ(::kill(hung->Pid(), 0), 0);
}

TEST_F(ProgramProcessTest, FailuresThatEscapeEndTheProcessWithOne) {
    for (const char* where : {"interface", "after"}) {
        auto copy = Start(where, {}, {std::string("DADUZ_PEER_FAIL=") + where}, Peer());
        if (where == std::string("after")) {
            // The update step comes after a normal quit.
            ASSERT_TRUE(copy->WaitFor("ready"));
            copy->Signal(SIGTERM);
        }
        EXPECT_EQ(copy->Wait(), 1) << where;
        EXPECT_EQ(copy->Err().find(where == std::string("interface") ? "std::logic_error: "
                                                                     : "std::runtime_error: "),
                  0u)
            << copy->Err();
    }
    EXPECT_EQ(Get(root_ + "/evidence/fatal-build1128.log"),
              "std::logic_error: the interface failed\nstd::runtime_error: the update failed\n");
}

class DataFolderMoveTest : public ProgramProcessTest {
  protected:
    void SetUp() override {
        ProgramProcessTest::SetUp();
        std::mt19937 random(20);
        for (int i = 0; i < 300; ++i) {
            std::string bytes(random() % 65'536, '\0');
            for (char& c : bytes) {
                c = static_cast<char>(random());
            }
            Put(old_ + "/runtime/documents/" + std::to_string(i % 7) + "/label-" +
                    std::to_string(i) + ".qx",
                bytes);
        }
        Put(old_ + "/runtime/profile/big.bin", std::string(8 << 20, 'b'));
        Put(old_ + "/runtime/profile/device-secrets/honest-codes.key", std::string(32, 'k'));
        before_ = Tree(old_);
    }
    std::map<std::string, std::string> before_;
};

// Two starts at once (two print clients) move the folder once: every file arrives whole,
// none is lost or half-copied, and no side folder remains.
TEST_F(DataFolderMoveTest, TwoStartsAtOnceNeverHalfCopy) {
    auto a = Start("a", {"print", "--daduz", "x.qx"});
    auto b = Start("b", {"print", "--daduz", "x.qx"});
    EXPECT_EQ(a->Wait(60s), 1);
    EXPECT_EQ(b->Wait(60s), 1);
    EXPECT_EQ(Tree(root_), before_);
    EXPECT_EQ(Tree(old_), before_);
    EXPECT_FALSE(fs::exists(root_ + ".moving"));
    // The print command itself then refuses the incomplete command line.
    EXPECT_EQ(a->Err().rfind("Не хватает частей команды.", 0), 0u) << a->Err();
}

// A start killed in the middle of the copy leaves a side folder; the next start removes it
// and moves everything.
TEST_F(DataFolderMoveTest, AStartKilledMidCopyIsDoneOverByTheNext) {
    auto a = Start("a", {});
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(root_ + ".moving/runtime") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    a->Kill();
    EXPECT_FALSE(fs::exists(root_) && Tree(root_) != before_) << "a half data root";
    fs::remove_all(root_);
    auto b = Running("b");
    b->Signal(SIGTERM);
    EXPECT_EQ(b->Wait(), 0);
    auto tree = Tree(root_);
    for (const auto& [name, bytes] : before_) {
        EXPECT_EQ(tree[name], bytes) << name;
    }
    EXPECT_FALSE(fs::exists(root_ + ".moving"));
}

}  // namespace
}  // namespace daduz::testing
