/*
 * Starts real system programs and checks what reaches them: arguments, open descriptors and the
 * session. Output swaps the test's own standard output for a pipe while the child starts, puts it
 * back, then reads until the pipe has no writer left. Descriptor 1 belongs to the whole process,
 * so anything else printed during the swap would land in the captured text.
 */
#include "core/base/ProcessLaunch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/base/Errors.h"

using namespace daduz;

namespace {

// Runs a child with its standard output captured through a pipe.
std::string Output(const std::string& program, const std::vector<std::string>& args,
                   bool newSession, pid_t* started = nullptr) {
    int pipeFds[2];
    EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const int saved = ::dup(1);
    ::dup2(pipeFds[1], 1);
    pid_t pid = -1;
    try {
        pid = ProcessLaunch::Start(program, args, newSession);
    } catch (...) {
        ::dup2(saved, 1);
        ::close(saved);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // Standard output is back in place by now; otherwise the test's later messages would go
        // into the pipe.
        throw;
    }
    ::dup2(saved, 1);
    ::close(saved);
    ::close(pipeFds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // The loop ends once no write end is open, which is why the parent has closed its own first.
    // Reading comes before waitpid, as a child with more output than the pipe holds would block
    // and not exit.
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (started) {
        *started = pid;
    }
    return out;
}

TEST(ProcessLaunch, ArgumentsArriveAsTheyAreWithoutAShell) {
    // printf uses its format again for each further argument, so five arguments give five lines
    // and the empty one shows as [].
    const std::vector<std::string> args{"[%s]\n", "a b", "", "$(id)", "'; rm -rf x", "*"};
    EXPECT_EQ(Output("/usr/bin/printf", args, false), "[a b]\n[]\n[$(id)]\n['; rm -rf x]\n[*]\n");
}

// A descriptor opened without close-on-exec (as a library might) still stays behind.
TEST(ProcessLaunch, ChildrenGetOnlyTheStandardDescriptors) {
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    const int high = ::dup2(leaked, 57);
    ASSERT_EQ(high, 57);
    // ls opens the folder it lists as descriptor 3.
    EXPECT_EQ(Output("/bin/ls", {"/proc/self/fd"}, false), "0\n1\n2\n3\n");
    ::close(leaked);
    ::close(high);
}

TEST(ProcessLaunch, ANewSessionDetachesTheChild) {
    pid_t pid = 0;
    const std::string stat = Output("/bin/cat", {"/proc/self/stat"}, true, &pid);
    // Fields after the command name: state, parent, process group, session.
    const std::string rest = stat.substr(stat.rfind(')') + 2);
    int ppid = 0;
    int group = 0;
    int session = 0;
    char state = 0;
    ASSERT_EQ(std::sscanf(rest.c_str(), "%c %d %d %d", &state, &ppid, &group, &session), 4);
    EXPECT_EQ(session, pid);
    EXPECT_EQ(group, pid);
}

TEST(ProcessLaunch, AMissingProgramIsAnIoError) {
    EXPECT_THROW(ProcessLaunch::Start("/nonexistent/program", {}, false), IoError);
}

TEST(ProcessLaunch, SelfExecutableIsThisTestProgram) {
    const auto self = ProcessLaunch::SelfExecutable();
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->ends_with("core_base_ProcessLaunchTest")) << *self;
}

}  // namespace
