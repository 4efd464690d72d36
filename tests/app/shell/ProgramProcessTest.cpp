// Real copies of the program (and of the test peer, built from the same code) meeting over
// the instance lock, the instance record and the open channel.
#include <cstdio>
#include <random>

#include "app/shell/ChannelRendezvous.h"
#include "app/shell/ChannelSocket.h"
#include "app/shell/InstanceRecord.h"
#include "app/shell/RunningProcess.h"
#include "app/shell/ShellTestSupport.h"
#include "core/storage/SafeFiles.h"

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
    // A later copy started with `args` naming the label `label` (made here) ends with 0 and
    // `err`, and the running copy `first` opens the label and comes to the front.
    void ExpectHandedOver(Process& first, const std::string& name, const std::vector<std::string>& args,
                          const std::string& label, const std::string& err) {
        Put(label, "{}");
        auto later = Start(name, args);
        EXPECT_EQ(later->Wait(), 0);
        EXPECT_EQ(later->Err(), err);
        EXPECT_TRUE(first.WaitFor("open " + label + "\nfront\n"));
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
    const std::string box = temp_ + "/Коробка.QX";
    ExpectHandedOver(*first, "third", {"--new-window", box}, box, kAlreadyOpen);
    // A name in cp1251, as an archive made on Windows leaves it, opens there too.
    const std::string cp1251 = temp_ + "/\xdd\xf2\xe8\xea\xe5\xf2\xea\xe0.qx";
    ExpectHandedOver(*first, "fourth", {cp1251}, cp1251, kAlreadyOpen);
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(first->Err(), "");
}

// A copy a print client started, finding another copy serving by then, ends without a word:
// several clients started at once each start one, and the extra copies stayed behind their
// "already open" message (unseen where no one looks at a screen).
TEST_F(ProgramProcessTest, ACopyAPrintClientStartedEndsQuietlyWhenAnotherServes) {
    auto first = Running("first");
    auto second = Start("second", {"--serve-print"});
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(second->Err(), "");
    EXPECT_LT(second->Took(), 15s);
    // A label named beside it still goes to the running copy.
    const std::string box = temp_ + "/Коробка.qx";
    ExpectHandedOver(*first, "third", {"--serve-print", box}, box, kAlreadyOpen);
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

// Without a runtime folder, another user's folder where a shared fallback would go under
// /tmp silences nothing: the channel lives in the data root, and a second copy hands over.
TEST_F(ProgramProcessTest, AnotherUserCannotSwitchTheChannelOff) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the program and a squatter as other users";
    }
    const std::string squat = "/tmp/daduz-dorvane-65534";
    const bool made = ::mkdir(squat.c_str(), 0700) == 0;
    ASSERT_TRUE(made || fs::is_directory(fs::symlink_status(squat)));
    ASSERT_EQ(::chown(squat.c_str(), 65533, 65533), 0);
    // Folders are opened for reading on the way to the data root.
    fs::permissions(temp_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const auto& entry : fs::recursive_directory_iterator(temp_)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(home_.c_str(), 65534, 65534), 0);
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                               Program()};
    Process first("/usr/bin/setpriv", asNobody, Output("first"));
    EXPECT_TRUE(first.WaitFor("ready")) << first.Err();
    Process second("/usr/bin/setpriv", asNobody, Output("second"));
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(second.Err(), kAlreadyOpen);
    EXPECT_LT(second.Took(), 15s);
    EXPECT_TRUE(first.WaitFor("ready\nfront\n"));
    EXPECT_TRUE(fs::is_empty(squat));
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
    if (made) {
        fs::remove(squat);
    }
}

// A copy that could not open its channel says why in its start log; a second copy says the
// program is open but cannot be reached, and never offers to end it.
TEST_F(ProgramProcessTest, ACopyWhoseChannelNeverOpenedIsNotCalledHung) {
    fs::create_directories(root_);
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_all);
    auto first = Running("first");
    const std::string log = root_ + "/runtime/temp/Daduz Dorvane start error.log";
    EXPECT_NE(Get(log).find("Папка канала между копиями программы не принадлежит пользователю или "
                            "открыта для записи другим: " +
                            root_),
              std::string::npos)
        << Get(log);
    auto second = Start("second", {});
    EXPECT_EQ(second->Wait(20s), 0);
    EXPECT_EQ(second->Err(),
              "Daduz Dorvane уже открыта, но недоступна\nОткрытая копия программы не принимает "
              "запросы. Продолжите работу в её окне; причина записана в журнал запуска.\n");
    EXPECT_EQ(Get(log).find("не отвечает"), std::string::npos);
    first->Signal(SIGTERM);
    EXPECT_EQ(first->Wait(), 0);
}

// Many idle connections of the same user to the running copy (more than it has serving
// threads, several times over): a second copy still hands over at once, well within its
// wait.
TEST_F(ProgramProcessTest, IdlePeersDoNotMakeAHealthyCopyLookHung) {
    auto first = Running("first");
    const std::string socket = ChannelRendezvous::SocketPath(root_);
    std::vector<UniqueFd> idle(96);
    for (auto& fd : idle) {
        ASSERT_EQ(ChannelSocket::ConnectTo(socket, std::chrono::steady_clock::now() + 2s, fd),
                  ChannelSocket::Connect::Connected);
    }
    auto second = Start("second", {});
    EXPECT_EQ(second->Wait(20s), 0);
    EXPECT_EQ(second->Err(), kAlreadyOpen);
    EXPECT_LT(second->Took(), 15s);
    RecordProperty("hand-over-ms", static_cast<int>(second->Took().count()));
    std::printf("hand-over with 96 idle peers: %lld ms\n",
                static_cast<long long>(second->Took().count()));
    EXPECT_TRUE(first->WaitFor("ready\nfront\n"));
}

// A data root or data home that is a link is refused on both paths, naming the link, and
// nothing is made or written under the link's target: no working folders, no fatal record.
TEST_F(ProgramProcessTest, ALinkedDataRootIsNeverWrittenThrough) {
    const std::string target = temp_ + "/target";
    struct Case {
        const char* name;
        std::string link;
        std::string pointsAt;
    } cases[] = {
        {"data root", root_, target + "/root"},
        {"data home", data_, target + "/share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_);
        fs::remove_all(target);
        fs::create_directories(c.pointsAt);
        fs::create_directories(SafeFiles::Parent(c.link));
        Put(target + "/kept.txt", "kept");
        fs::create_directory_symlink(c.pointsAt, c.link);
        std::vector<std::string> prefix;
        if (::geteuid() == 0) {
            fs::permissions(temp_, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
            for (const auto& entry : fs::recursive_directory_iterator(temp_)) {
                ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
            }
            prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", Program()};
        }
        const auto before = Tree(target);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{}, std::vector<std::string>{"print", "--label", "/a.qx"}}) {
            std::vector<std::string> all = prefix;
            all.insert(all.end(), args.begin(), args.end());
            Process copy(prefix.empty() ? Program() : "/usr/bin/setpriv", all, Output("copy"));
            const auto code = copy.Wait();
            EXPECT_EQ(code, args.empty() ? 0 : 1) << copy.Err();
            if (!args.empty()) {
                EXPECT_EQ(copy.Err(), "daduz::PraloError: SYMLINK_REFUSED: " + c.link + "\n");
            } else {
                EXPECT_NE(copy.Err().find("SYMLINK_REFUSED"), std::string::npos) << copy.Err();
            }
            EXPECT_EQ(Tree(target), before);
        }
    }
}

// The working folders cannot be made (a file, or a link to elsewhere, where "runtime"
// belongs): the start error log still goes to standard error and into the data root itself,
// never through the link.
TEST_F(ProgramProcessTest, TheStartErrorLogIsKeptWhenTheWorkingFoldersCannotBeMade) {
    const std::string elsewhere = temp_ + "/elsewhere";
    fs::create_directories(elsewhere);
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a file");
        fs::remove_all(root_);
        fs::create_directories(root_);
        if (link) {
            fs::create_directory_symlink(elsewhere, root_ + "/runtime");
        } else {
            Put(root_ + "/runtime", "not a folder");
        }
        Process copy(Program(), {}, Output("copy"));
        EXPECT_EQ(copy.Wait(), 0);
        const std::string log = Get(root_ + "/Daduz Dorvane start error.log");
        EXPECT_FALSE(log.empty());
        EXPECT_NE(copy.Err().find(log), std::string::npos) << copy.Err() << "\n" << log;
        EXPECT_NE(copy.Err().find("Не удалось открыть данные программы"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

// A copy that holds the lock and never answers is judged hung, but only after the answer's
// twelve seconds.
TEST_F(ProgramProcessTest, ACopyThatNeverAnswersIsHungOnlyAfterTheWait) {
    auto first = Running("first");
    first->Signal(SIGSTOP);
    auto second = Start("second", {});
    EXPECT_EQ(second->Wait(40s), 0);
    EXPECT_GE(second->Took(), 12s);
    // The wait is 12 s; the rest is start-up, which a loaded machine stretches.
    EXPECT_LT(second->Took(), 35s);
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

// A label handed to a copy that is ending, while its interface still keeps what it must or
// once its loop has ended, opens in the copy that asked: it waits for the first to end and
// takes its place.
TEST_F(ProgramProcessTest, ALabelHandedToACopyThatIsEndingOpensInTheCopyThatAsked) {
    const std::string label = temp_ + "/Коробка.qx";
    Put(label, "{}");
    const struct {
        const char* name;
        const char* env;
        const char* sign;
    } cases[] = {
        {"its interface ending", "DADUZ_PEER_END_MS=3000", "ready\nending\n"},
        {"its loop ended", "DADUZ_PEER_AFTER_MS=3000", "ready\nafter-exit\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = Running(std::string("first ") + c.name, {c.env}, Peer());
        first->Signal(SIGTERM);
        ASSERT_TRUE(first->WaitFor(c.sign)) << first->Out();
        auto second = Start(std::string("second ") + c.name, {label}, {}, Peer());
        EXPECT_TRUE(second->WaitFor("open " + label + "\nfront\n", 40s))
            << second->Out() << second->Err();
        EXPECT_TRUE(second->WaitFor("ready"));
        EXPECT_EQ(first->Wait(), 0);
        EXPECT_EQ(first->Out().find("open "), std::string::npos) << first->Out();
        EXPECT_EQ(second->Err(), "");
        EXPECT_EQ(Record()->Pid, second->Pid());
        second->Signal(SIGTERM);
        EXPECT_EQ(second->Wait(), 0);
    }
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
