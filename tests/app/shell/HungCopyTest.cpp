/*
 * Checks, with real child processes and record files, which process is taken for the hung copy,
 * how it is ended, and which autosave time the question shows. A test starts a sleep under a
 * chosen name, writes its id and start time into the record, and lets HungCopy::Running decide
 * from that. The process has to be running before its record is written, because the start time is
 * read from the live process. The autosave test needs no process, only files with set times.
 */
#include "app/shell/HungCopy.h"

#include <sys/stat.h>

#include "app/shell/InstanceRecord.h"
#include "app/shell/RunningProcess.h"
#include "app/shell/ShellTestSupport.h"

namespace daduz::testing {
namespace {

class HungCopyTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        fs::create_directories(root_ + "/runtime/profile");
        record_ = root_ + "/runtime/profile/instance.json";
    }
    // A process that bears this program's name but is only a sleep: the kind the record
    // may name after a crash once the id was reused.
    std::unique_ptr<Process> Namesake(const std::string& name) {
        const std::string link = temp_ + "/" + name;
        // Linux names a process after the last part of the path it was started by, so the link's
        // name becomes the process name while the program is still sleep.
        fs::create_symlink("/bin/sleep", link);
        auto process =
            std::make_unique<Process>(link, std::vector<std::string>{"60"}, Output(name));
        WaitRunning(*process, name);
        return process;
    }
    static void WaitRunning(const Process& process, const std::string& name) {
        const std::string comm = "/proc/" + std::to_string(process.Pid()) + "/comm";
        // The kernel keeps only the first 15 characters of a process name, so a longer name is cut
        // before the comparison; uncut it would never match. The loop gives up after about a
        // second, 500 rounds of 2 ms.
        for (int i = 0; i < 500 && Get(comm).rfind(name.substr(0, 15), 0) != 0; ++i) {
            std::this_thread::sleep_for(2ms);
        }
    }
    void Write(pid_t pid, int64_t started) {
        Put(record_, InstanceRecord{static_cast<int32_t>(pid), started}.Text());
    }
    std::string record_;
};

// The name a process must bear to pass for a copy of this program; here the running program is the
// test binary itself.
std::string SelfBaseName() {
    return fs::path(fs::read_symlink("/proc/self/exe")).filename().string();
}

TEST_F(HungCopyTest, RecordNamesThisProcess) {
    HungCopy::Record();
    const auto record = InstanceRecord::Parse(Get(record_));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Pid, ::getpid());
    const auto started = RunningProcess::SelfStarted();
    ASSERT_TRUE(started);
    EXPECT_LT(std::abs(record->Started - *started), HungCopy::kStartTolerance)
        << record->Started << " " << *started;
    // The start is in .NET-style ticks: after 2020 and before 2100.
    EXPECT_GT(record->Started, 637'134'336'000'000'000);
    EXPECT_LT(record->Started, 662'380'416'000'000'000);
    // The record names us, and we are not the hung copy.
    EXPECT_FALSE(HungCopy::Running());
}

TEST_F(HungCopyTest, OnlyTheRecordedProcessIsTheHungCopy) {
    auto namesake = Namesake(SelfBaseName());
    // Its record will have the right id and start time, so only the name can rule it out.
    auto other = Namesake("sleep-other");
    const auto started = RunningProcess::StartedOf(namesake->Pid());
    ASSERT_TRUE(started);
    const auto otherStarted = RunningProcess::StartedOf(other->Pid());
    // Each case writes its own record, as ids and start times are known only at run time. Times
    // are in ticks of 100 ns, ten million to the second: 9'000'000 is 0.9 s and still matches,
    // 20'000'000 is 2 s and does not, in either direction.
    struct Case {
        const char* name;
        std::function<void()> write;
        bool found;
    } cases[] = {
        {"exact", [&] { Write(namesake->Pid(), *started); }, true},
        {"0.9 s late", [&] { Write(namesake->Pid(), *started + 9'000'000); }, true},
        {"0.9 s early", [&] { Write(namesake->Pid(), *started - 9'000'000); }, true},
        {"2 s late", [&] { Write(namesake->Pid(), *started + 20'000'000); }, false},
        {"2 s early", [&] { Write(namesake->Pid(), *started - 20'000'000); }, false},
        {"another program", [&] { Write(other->Pid(), *otherStarted); }, false},
        {"no pid", [&] { Put(record_, R"({"started":1})"); }, false},
        {"pid 0", [&] { Write(0, *started); }, false},
        {"negative pid", [&] { Write(-5, *started); }, false},
        {"no such process", [&] { Write(4'000'000, *started); }, false},
        {"1,024 bytes",
         [&] {
             std::string text = InstanceRecord{namesake->Pid(), *started}.Text();
             // Spaces after the opening brace keep the JSON valid, so size alone is tested: a text
             // of 44 bytes would get 980 spaces to reach 1,024, the largest size accepted.
             text.insert(1, std::string(1024 - text.size(), ' '));
             Put(record_, text);
         },
         true},
        {"1,025 bytes",
         [&] {
             std::string text = InstanceRecord{namesake->Pid(), *started}.Text();
             text.insert(1, std::string(1025 - text.size(), ' '));
             Put(record_, text);
         },
         false},
        {"not JSON", [&] { Put(record_, "pid=1"); }, false},
        {"missing", [&] { fs::remove(record_); }, false},
        {"a link",
         [&] {
             // The record behind the link is valid and names the right process, so the link itself
             // is the reason for refusing it.
             Put(temp_ + "/real.json", InstanceRecord{namesake->Pid(), *started}.Text());
             fs::remove(record_);
             fs::create_symlink(temp_ + "/real.json", record_);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left; for a link this removes the link and not its target.
        fs::remove(record_);
        c.write();
        const auto found = HungCopy::Running();
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(found->Pid(), namesake->Pid());
        }
    }
}

TEST_F(HungCopyTest, EndKillsThatProcessOnly) {
    auto namesake = Namesake(SelfBaseName());
    auto bystander = Namesake("bystander");
    Write(namesake->Pid(), *RunningProcess::StartedOf(namesake->Pid()));
    const auto found = HungCopy::Running();
    ASSERT_TRUE(found);
    EXPECT_TRUE(HungCopy::End(*found));
    // A death by signal is reported as 128 plus the signal's number, so SIGKILL, number 9, gives
    // 137.
    EXPECT_EQ(namesake->Wait(2s), 128 + SIGKILL);
    // Signal 0 delivers nothing and only tells whether the process can be signalled, which shows
    // the bystander is still there.
    EXPECT_EQ(::kill(bystander->Pid(), 0), 0);
    // Held by its descriptor, a process that is gone stays gone for us.
    EXPECT_TRUE(found->Exited());
    EXPECT_FALSE(found->Name());
    // Ending a process that is already gone counts as success.
    EXPECT_TRUE(HungCopy::End(*found));
}

// A record may name a process of another user that bears our name and start: root could
// kill it, so it is never taken for our hung copy.
TEST_F(HungCopyTest, AProcessOfAnotherUserIsNeverTheHungCopy) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    const std::string link = temp_ + "/" + SelfBaseName();
    fs::create_symlink("/bin/sleep", link);
    // The other user has to pass through this folder to reach the link.
    fs::permissions(temp_, fs::perms::all);
    // The program setpriv changes the user and then runs the link in its own place, so the process
    // id stays the same while the name becomes ours.
    Process theirs("/usr/bin/setpriv",
                   {"--reuid=65534", "--regid=65534", "--clear-groups", link, "60"},
                   Output("theirs"));
    WaitRunning(theirs, SelfBaseName());
    const auto started = RunningProcess::StartedOf(theirs.Pid());
    ASSERT_TRUE(started);
    Write(theirs.Pid(), *started);
    EXPECT_FALSE(HungCopy::Running());
    EXPECT_EQ(::kill(theirs.Pid(), 0), 0);
}

TEST_F(HungCopyTest, NewestAutosaveTime) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    EXPECT_FALSE(HungCopy::LastAutosave());
    const std::string sessions = root_ + "/runtime/profile/sessions";
    fs::create_directories(sessions);
    // An existing but empty folder gives no time, just as a missing one does.
    EXPECT_FALSE(HungCopy::LastAutosave());
    const auto at = [](const std::string& path, time_t when) {
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    Put(sessions + "/a/recovery.json", "x");
    at(sessions + "/a/recovery.json", 1'700'000'000);  // 22:13 UTC
    Put(sessions + "/b.json", "x");
    // This is 10,000 seconds earlier, 19:26 UTC, so the file in the subfolder is the newest and
    // must win.
    at(sessions + "/b.json", 1'699'990'000);
    // A link's own time does not count, nor what it points at.
    Put(temp_ + "/newer", "x");
    // Both the link and its target were made just now, so counting either would push 22:13 out.
    fs::create_symlink(temp_ + "/newer", sessions + "/link");
    EXPECT_EQ(HungCopy::LastAutosave(), "22:13");
    EXPECT_EQ(HungCopy::QuestionText(HungCopy::LastAutosave()),
              "Daduz Dorvane не отвечает. Дождитесь ответа или завершите программу. При "
              "завершении несохранённые изменения будут потеряны. Последнее автосохранение — в "
              "22:13.");
    EXPECT_EQ(HungCopy::QuestionText(std::nullopt),
              "Daduz Dorvane не отвечает. Дождитесь ответа или завершите программу. При "
              "завершении несохранённые изменения будут потеряны.");
}

}  // namespace
}  // namespace daduz::testing
