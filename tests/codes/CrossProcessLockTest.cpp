/*
 * Exercises a lock file shared between processes from both sides of the boundary: the test process
 * takes and disposes handles while child programs hold or probe the same path. A child started
 * with "hold" gets the path and a time in milliseconds and prints "held" once it owns the lock, so
 * a test reads that line before it contends. A child started with "probe" prints "1" when it finds
 * the path locked. Upper time bounds are set far below the wait or hold they rule out, so a slow
 * machine does not fail them.
 */
#include "codes/CrossProcessLock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "codes/CodesTestSupport.h"
#include "core/base/Errors.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class CrossProcessLockTest : public testing::TempHome {
  protected:
    std::filesystem::path Lock() const { return Profile() / "guarded.json.lock"; }

    // What another process sees.
    bool ProbeFromChild(const std::filesystem::path& path) {
        // A second process has to ask, since HeldElsewhere called here answers false for holds of
        // this process itself.
        testing::Child probe({"probe", path.string()});
        return probe.ReadLine() == "1";
    }
};

TEST_F(CrossProcessLockTest, HoldsAreCountedAndTheFileStaysLockedUntilTheLastRelease) {
    auto first = CrossProcessLock::Take(Lock(), "busy");
    const auto before = Clock::now();
    auto second = CrossProcessLock::Take(Lock(), "busy");
    // Taken at once: far below the default wait of 15 s, however loaded the machine.
    EXPECT_LT(Clock::now() - before, 5s);
    // The two answers differ on purpose: two holds exist, both in this process, so nothing is held
    // elsewhere from here, yet the child sees the file locked.
    EXPECT_FALSE(CrossProcessLock::HeldElsewhere(Lock()));
    EXPECT_TRUE(ProbeFromChild(Lock()));

    // Disposing one handle twice gives up one hold only.
    first.Dispose();
    // The count goes from 2 to 1 on the first call and must stay there. Were the repeat counted,
    // it would reach 0 and the probe below would find the file free.
    first.Dispose();
    EXPECT_TRUE(first.Released());
    EXPECT_TRUE(ProbeFromChild(Lock()));

    // The last hold goes, 1 to 0, and now the file itself is unlocked.
    second.Dispose();
    EXPECT_FALSE(ProbeFromChild(Lock()));
    EXPECT_TRUE(std::filesystem::exists(Lock())) << "the lock file is never deleted";
}

TEST_F(CrossProcessLockTest, AMovedHandleReleasesOnce) {
    {
        auto outer = CrossProcessLock::Take(Lock(), "busy");
        auto moved = std::move(outer);
        // Three handle objects stand for two holds here. At the end of the scope the emptied outer
        // is destroyed last and must give up nothing.
        auto inner = CrossProcessLock::Take(Lock(), "busy");
    }
    EXPECT_FALSE(ProbeFromChild(Lock()));
    testing::Child other({"hold", Lock().string(), "0"});
    EXPECT_EQ(other.ReadLine(), "held");
}

TEST_F(CrossProcessLockTest, AFileLeftByAnEndedProcessIsTakenAtOnce) {
    {
        testing::Child holder({"hold", Lock().string(), "10000"});
        ASSERT_EQ(holder.ReadLine(), "held");
        // The child gets no chance to release its hold, so the file stays behind. Wait lets it end
        // before the lock is tried again.
        holder.Kill9();
        holder.Wait();
    }
    ASSERT_TRUE(std::filesystem::exists(Lock()));
    const auto before = Clock::now();
    auto held = CrossProcessLock::Take(Lock(), "busy", {20000ms, 50ms});
    // Taken without waiting out the 20 s.
    EXPECT_LT(Clock::now() - before, 10s);
}

TEST_F(CrossProcessLockTest, ALockHeldElsewherePastTheWaitFailsWithTheCallersMessage) {
    testing::Child holder({"hold", Lock().string(), "10000"});
    ASSERT_EQ(holder.ReadLine(), "held");
    const auto before = Clock::now();
    try {
        CrossProcessLock::Take(Lock(), std::string("Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы."), {300ms, 50ms});
        FAIL() << "the lock was taken while another process held it";
    } catch (const InvalidDataError& error) {
        // Take appends its own advice to the caller's sentence, so the expected text is the
        // argument, a space and the closing request to close the window or wait and retry.
        EXPECT_STREQ(error.what(),
                     "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы. "
                     "Закройте её или подождите и повторите.");
    }
    const auto waited = Clock::now() - before;
    EXPECT_GE(waited, 300ms);
    // Gave up at its own wait, not when the holder let go after 10 s.
    EXPECT_LT(waited, 8000ms);
    // Nothing is held afterwards: the failed take left no table entry behind.
    holder.Kill9();
    // The holder must be gone first, otherwise its own lock would make the next two checks fail.
    holder.Wait();
    EXPECT_FALSE(CrossProcessLock::HeldElsewhere(Lock()));
    testing::Child next({"hold", Lock().string(), "0"});
    EXPECT_EQ(next.ReadLine(), "held");
}

TEST_F(CrossProcessLockTest, TheDefaultWaitIsFifteenSecondsAndTestsMayShortenIt) {
    EXPECT_EQ(CrossProcessLock::DefaultTiming().wait, 15s);
    EXPECT_EQ(CrossProcessLock::DefaultTiming().poll, 50ms);
    // The default timing is shared by the whole process and applies when Take gets no timing
    // argument, as in the call below. It is set back at the end so that 200 ms does not carry over
    // into later tests.
    CrossProcessLock::SetDefaultTimingForTesting({200ms, 20ms});
    testing::Child holder({"hold", Lock().string(), "10000"});
    ASSERT_EQ(holder.ReadLine(), "held");
    EXPECT_THROW(CrossProcessLock::Take(Lock(), "busy"), InvalidDataError);
    CrossProcessLock::SetDefaultTimingForTesting({});
}

TEST_F(CrossProcessLockTest, AReleaseWithinTheWaitIsSeenWithinAPoll) {
    testing::Child holder({"hold", Lock().string(), "400"});
    ASSERT_EQ(holder.ReadLine(), "held");
    const auto before = Clock::now();
    auto held = CrossProcessLock::Take(Lock(), "busy", {30000ms, 50ms});
    const auto waited = Clock::now() - before;
    // The bound is 300 ms, not 400, because the clock starts after the child's line has been read,
    // when part of its hold may have passed.
    EXPECT_GE(waited, 300ms);
    // Seen soon after the release at 400 ms, not at the end of the 30 s wait.
    EXPECT_LT(waited, 15000ms);
    const auto status = holder.Wait();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(held.Released());
}

TEST_F(CrossProcessLockTest, HeldElsewhereAnswers) {
    // Missing file: false, and nothing is created.
    EXPECT_FALSE(CrossProcessLock::HeldElsewhere(Lock()));
    EXPECT_FALSE(std::filesystem::exists(Lock()));
    {
        testing::Child holder({"hold", Lock().string(), "10000"});
        ASSERT_EQ(holder.ReadLine(), "held");
        EXPECT_TRUE(CrossProcessLock::HeldElsewhere(Lock()));
    }
    // Leaving the scope destroys the child long before its 10 s are up, and its lock has to be
    // gone with it.
    EXPECT_FALSE(CrossProcessLock::HeldElsewhere(Lock()));
    // Root ignores file permissions, so mode 0 would deny nothing and the check would not test a
    // refusal.
    if (::geteuid() != 0) {
        ::chmod(Lock().c_str(), 0);
        EXPECT_FALSE(CrossProcessLock::HeldElsewhere(Lock())) << "denied access answers false";
        ::chmod(Lock().c_str(), 0600);
    }
}

TEST_F(CrossProcessLockTest, AMissingFolderIsCreated) {
    const auto deep = Profile() / "print-jobs" / "job-1.lock";
    auto held = CrossProcessLock::Take(deep, "busy");
    EXPECT_TRUE(std::filesystem::is_regular_file(deep));
    // Taking the lock writes nothing into the file.
    EXPECT_EQ(std::filesystem::file_size(deep), 0u);
}

TEST_F(CrossProcessLockTest, ALinkOnThePathIsRefusedBeforeAnythingIsCreated) {
    std::filesystem::create_directories(Root() / "real");
    std::filesystem::create_directory_symlink(Root() / "real", Root() / "linked");
    // This link dangles, as real/target does not exist. Following it would create the target.
    std::filesystem::create_symlink(Root() / "real" / "target", Root() / "file.lock");
    // The refusal names the link.
    const std::pair<std::filesystem::path, std::filesystem::path> cases[] = {
        {Root() / "linked" / "sub" / "a.lock", Root() / "linked"},
        {Root() / "file.lock", Root() / "file.lock"},
    };
    for (const auto& [path, link] : cases) {
        try {
            CrossProcessLock::Take(path, "busy");
            FAIL() << path;
        } catch (const PraloError& error) {
            EXPECT_EQ(error.Code(), "SYMLINK_REFUSED");
            EXPECT_EQ(error.Field(), link.string());
        }
    }
    // Had a link been followed, sub or target would now stand in the real folder.
    EXPECT_TRUE(std::filesystem::is_empty(Root() / "real"));
}

}  // namespace
}  // namespace daduz
