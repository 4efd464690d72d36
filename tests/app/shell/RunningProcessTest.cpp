/*
 * Checks that a process opened by its pid is recognised as this program by its executable. A
 * forked child must match, a spawned sleep must not, and the forked child must stop matching once
 * it is killed.
 */
#include "app/shell/RunningProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace daduz {
namespace {

pid_t SpawnSleep() {
    pid_t pid = 0;
    char sleepName[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleepName, seconds, nullptr};
    EXPECT_EQ(::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);
    return pid;
}

// For the copy, which the test has already killed, the kill has no effect and the waitpid still
// reaps it.
void End(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The other-copy test looks for our own executable, never for a process name.
TEST(RunningProcessTest, RunsOurProgramOnlyForTheSameExecutable) {
    // A fork without exec keeps running the test's own executable, so this child stands for a
    // second copy.
    const pid_t copy = ::fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
        ::pause();
        ::_exit(0);
    }
    const pid_t other = SpawnSleep();
    {
        const auto ours = RunningProcess::Open(copy);
        ASSERT_TRUE(ours);
        EXPECT_TRUE(ours->RunsOurProgram());
        const auto theirs = RunningProcess::Open(other);
        ASSERT_TRUE(theirs);
        EXPECT_FALSE(theirs->RunsOurProgram());

        ::kill(copy, SIGKILL);
        EXPECT_TRUE(ours->WaitForExit(std::chrono::seconds(10)));
        EXPECT_FALSE(ours->RunsOurProgram());  // gone, though not yet reaped
    }
    End(copy);
    End(other);
}

}  // namespace
}  // namespace daduz
