#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace daduz {

// Starts other programs directly, never through a shell: each argument reaches the child
// as it is. The child gets only descriptors 0 to 2, default signal handling and an empty
// signal mask, so it can hold none of our locks or sockets after we end.
class ProcessLaunch {
  public:
    // `args` are the arguments after the program's own name (argv[0] is `program`). A new
    // session detaches the child from our terminal and process group. Returns the child's
    // id; the caller need not wait for it. IoError when the system refuses.
    static pid_t Start(const std::string& program, const std::vector<std::string>& args,
                       bool newSession);
    // As Start, with the child's standard output and error on the given descriptors (-1:
    // ours) and, when `ownGroup`, in a process group of its own whose id is the child's, so
    // that the child and everything it starts can be ended together.
    struct Streams {
        int out = -1;
        int err = -1;
        int in = -1;
    };
    static pid_t Start(const std::string& program, const std::vector<std::string>& args,
                       const Streams& streams, bool ownGroup);
    // A program meant to outlive us, in a new session with its standard streams on
    // /dev/null: it holds neither our terminal nor the pipes our own caller reads us
    // through, so a caller waiting for our output ends when we do.
    static pid_t StartDetached(const std::string& program, const std::vector<std::string>& args);
    // The running executable's real path (the program now at that name when it was
    // replaced since the start); none when the system cannot tell it or nothing is there.
    static std::optional<std::string> SelfExecutable();
};

}  // namespace daduz
