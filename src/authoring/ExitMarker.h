#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The one-line file "sessions/last-exit" of the profile that tells the next start how this
// run ended: "running <pid>" while it runs (or after a crash), "quit" or "keep".
class ExitMarker {
  public:
    static constexpr const char* kQuit = "quit";
    static constexpr const char* kKeep = "keep";
    static constexpr size_t kLimit = 4096;

    static std::string PathIn(const std::string& profileFolder);
    static std::string Running(pid_t pid);

    // The text, surrounding white space trimmed; "" when missing, unreadable, not a plain
    // file or longer than the limit.
    static std::string Read(const std::string& path);
    // Writes the whole text atomically (the folder made when missing): the next start reads
    // either the old marker or the new one, never a torn one. The status text on failure.
    static std::optional<std::string> Write(const std::string& path, const std::string& text);

    // The process id of a "running <integer>" text (exactly two parts split at spaces, the
    // number with optional white space and sign); none for anything else.
    static std::optional<pid_t> RunningPid(std::string_view text);

    // Whether the marker names another live copy: a running text whose id is not ours and
    // for which `isOurProgram` (a live process of this user running our executable) holds.
    using Probe = std::function<bool(pid_t)>;
    static bool OtherCopy(std::string_view text, pid_t ownPid, const Probe& isOurProgram);
};

}  // namespace daduz
