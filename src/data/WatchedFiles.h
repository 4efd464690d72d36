#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/Task.h"

namespace daduz {

class DataWindowState;

// Connected files watched for changes: each poll looks at every watched file (length, last
// write, digest) and re-reads a file once it has stayed the same for two polls.
class WatchedFiles {
  public:
    enum class State { Read = 0, FileMissing = 1, FolderMissing = 2, Unreadable = 3, NoAccess = 4 };
    struct LookResult {
        State state = State::Unreadable;
        int64_t length = 0;
        std::chrono::system_clock::time_point written;
        std::string digest;  // upper-case SHA-256, "" when not read
    };
    using Looker = std::function<LookResult(const std::string& path)>;

    static constexpr std::chrono::seconds kRetry{10};
    static constexpr std::chrono::seconds kInterval{3};
    static const char kWaiting[];
    static const char kUnreadable[];
    static const char kFolderGone[];
    static const char kBusy[];
    static const char kNoAccess[];

    // Never fails. A file the user may not open is NoAccess (a settled state of its own: the
    // read is retried after 10 s, not every poll).
    static LookResult Look(const std::string& path);

    // The data set's watch flag is on and it has a local file.
    static bool Watched(DataWindowState& state, std::string_view id);
    // The running poll, or a new one when none runs: polls never overlap.
    static Task<void> PollWatched(DataWindowState& state, Looker look = &Look);
    static Task<void> PollWatchedFiles(DataWindowState& state, Looker look = &Look);
    // Re-reads a watched file; false when it could not be read (its problem text says why:
    // a table that does not read is taken for a file still being written, "busy", unless
    // `readBefore`, the same content failed already, when the reason itself is told).
    static Task<bool> ReadWatched(DataWindowState& state, std::string id, std::string path,
                                  bool readBefore = false);
    // Downloads the Google data sets of the current label again, one after the other.
    static Task<void> RefreshGoogleForDaduz(DataWindowState& state);
};

}  // namespace daduz
