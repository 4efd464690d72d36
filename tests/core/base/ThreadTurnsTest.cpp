/*
 * Checks against the running kernel that a turn length asked for the whole process reaches both
 * running and later threads, and that a refused request changes nothing. The fixture reads the
 * turn in force before each case and asks for it again afterwards, because the setting outlives
 * the case that made it. Raw scheduler system calls read the flags that must come through
 * unchanged.
 */
#include "core/base/ThreadTurns.h"

#include "core/base/SchedAttr.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <optional>
#include <thread>

namespace daduz {
namespace {

using std::chrono::microseconds;

pid_t OwnId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

SchedAttr Attr(pid_t thread) {
    SchedAttr attr{};
    ::syscall(SYS_sched_getattr, thread, &attr, sizeof attr, 0);
    // sched_setattr takes the struct's length from this member, so a result can be altered and
    // handed straight back.
    attr.size = sizeof attr;
    return attr;
}

// The turns this process had, given back after each case.
class ThreadTurnsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (before_)
            ThreadTurns::AskForProcess(*before_);
    }
    std::optional<microseconds> before_ = ThreadTurns::Current();
};

TEST_F(ThreadTurnsTest, ShortTurnsReachTheThreadsRunningAndThoseStartedLaterAndKeepTheirNice) {
    std::atomic<pid_t> runningId = 0;
    std::atomic<bool> release = false;
    std::thread running([&] {
        // A thread that asked for its own threads to start with the system's defaults
        // keeps asking it.
        SchedAttr attr = Attr(0);
        attr.sched_flags = kSchedResetOnFork;
        ::syscall(SYS_sched_setattr, 0, &attr, 0);
        runningId = OwnId();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // The id is published after the flag is set, so a nonzero value means the thread is ready to
    // be examined.
    while (runningId == 0)
        std::this_thread::yield();
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (!ThreadTurns::AskForProcess(microseconds(500))) {
        // The thread is let go and joined before the skip leaves the test: destroying a joinable
        // std::thread ends the program.
        release = true;
        running.join();
        // A kernel with one turn for every thread: nothing changed.
        EXPECT_EQ(ThreadTurns::Current(), before_);
        GTEST_SKIP() << "this kernel gives no thread a turn of its own";
    }
    EXPECT_EQ(ThreadTurns::Current(), microseconds(500));
    EXPECT_EQ(ThreadTurns::Current(runningId), microseconds(500));
    EXPECT_EQ(Attr(runningId).sched_flags & kSchedResetOnFork, kSchedResetOnFork);
    // This thread never set the flag, so the request must not add it either.
    EXPECT_EQ(Attr(0).sched_flags & kSchedResetOnFork, 0u);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice);
    std::optional<microseconds> later;
    std::thread([&] { later = ThreadTurns::Current(); }).join();
    EXPECT_EQ(later, microseconds(500));
    release = true;
    running.join();
    // Asked again, every thread has the newer turn.
    EXPECT_TRUE(ThreadTurns::AskForProcess(ThreadTurns::kInterface * 2));
    EXPECT_EQ(ThreadTurns::Current(), ThreadTurns::kInterface * 2);
}

TEST_F(ThreadTurnsTest, ATurnOutsideTheKernelsRangeIsRefusedAndChangesNothing) {
    for (const microseconds turn : {microseconds(0), microseconds(99), microseconds(100'001),
                                    microseconds(-5), microseconds::max()}) {
        // The largest count would overflow 64 bits if it were turned into nanoseconds before the
        // range check.
        EXPECT_FALSE(ThreadTurns::AskForProcess(turn)) << turn.count();
        EXPECT_EQ(ThreadTurns::Current(), before_) << turn.count();
    }
}

}  // namespace
}  // namespace daduz
