/*
 * Notices changes of connected files and has the changed ones read again. One poll gathers the
 * watched data sets, looks at their files in a worker step, and then compares each look with the
 * snapshot kept in the window state to choose between waiting, reading and showing a problem. The
 * snapshots, the digests of failed reads and the times of the next try all live in DataWindowState
 * under the data set's id, so they carry over from poll to poll. PollWatched is the entry that
 * keeps two polls from working on them at once.
 */
#include "data/WatchedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "data/DataLibrary.h"
#include "data/DataWindowState.h"
#include "data/GoogleSheets.h"
#include "data/TableRefresh.h"

namespace daduz {

const char WatchedFiles::kWaiting[] = "Ожидание записи файла";
// This text and kFolderGone are shown with ShownSince appended, so they have to read well as the
// start of a longer message.
const char WatchedFiles::kUnreadable[] = "Файл недоступен для чтения.";
const char WatchedFiles::kFolderGone[] = "Папка недоступна.";
const char WatchedFiles::kBusy[] = "Файл занят другой программой. Повтор через 10 с";
const char WatchedFiles::kNoAccess[] = "Нет доступа к файлу. Проверьте права на папку.";

namespace {

// The nanoseconds are kept as far as the clock's tick allows, so two writes within one second can
// still be told apart.
std::chrono::system_clock::time_point WriteTime(const struct stat& st) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

WatchedFiles::LookResult WatchedFiles::Look(const std::string& path) {
    LookResult result;
    try {
        const std::string folder = SafeFiles::Parent(path);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            result.state = State::FolderMissing;
            return result;
        }
        // lstat looks at the entry itself, so a symbolic link whose target is gone does not count
        // as a missing file. Errors other than ENOENT fall through to the open below.
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
            result.state = State::FileMissing;
            return result;
        }
        Paths::NoLinks(path);
        UniqueFd dir = SafeFiles::OpenFolder(folder);
        // Opening a pipe for reading would wait for a writer without O_NONBLOCK. Type and size are
        // then taken from the open descriptor, so they belong to the very file that is read.
        UniqueFd fd = SafeFiles::OpenAt(dir.Get(), SafeFiles::Name(path), O_RDONLY | O_NONBLOCK, 0, path);
        st = SafeFiles::Stat(fd.Get(), path);
        // Returning here, or after a failed read below, leaves the state at its default,
        // Unreadable.
        if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > DataLibrary::kMaxFileBytes)
            return result;
        Sha256 hash;
        std::string piece(1 << 16, '\0');
        uint64_t total = 0;
        for (;;) {
            const ssize_t n = ::read(fd.Get(), piece.data(), piece.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return result;
            }
            if (n == 0)
                break;
            total += static_cast<uint64_t>(n);
            // The file may grow after its size was taken, so the limit is also held against the
            // bytes really read.
            if (total > DataLibrary::kMaxFileBytes)
                return result;
            hash.Update(std::string_view(piece.data(), static_cast<size_t>(n)));
        }
        result.state = State::Read;
        result.length = static_cast<int64_t>(total);
        // The write time was taken before the reading, so a write during it shows as a newer time
        // at the next look.
        result.written = WriteTime(st);
        result.digest = hash.HexDigest(HexText::Case::Upper);
    } catch (const AccessError&) {
        result.state = State::NoAccess;
    } catch (const std::exception&) {
        result.state = State::Unreadable;
    }
    return result;
}

bool WatchedFiles::Watched(DataWindowState& state, std::string_view id) {
    return state.Live().WatchFlag(id) && TableRefresh::TableFilePath(state, id).has_value();
}

// A caller that finds a poll running leaves a completion in its list and waits. It is released
// when that poll ends, also when the poll failed; the failure itself goes only to the caller that
// started it.
Task<void> WatchedFiles::PollWatched(DataWindowState& state, Looker look) {
    if (state.poll) {
        CompletionSource<void> done;
        state.poll->push_back(done);
        co_await done.Wait();
        co_return;
    }
    state.poll.emplace();
    const std::shared_ptr<const bool> alive = state.Alive();
    std::exception_ptr failure;
    try {
        co_await PollWatchedFiles(state, look);
    } catch (...) {
        failure = std::current_exception();
    }
    // A re-read that landed after the window went touches nothing of it.
    if (!*alive)
        std::rethrow_exception(failure ? failure : std::make_exception_ptr(OperationCancelled()));
    // The list is taken and the poll marked as ended before anyone is woken, so a woken caller
    // that polls again starts a new run and does not join the finished one.
    std::vector<CompletionSource<void>> waiting = std::move(*state.poll);
    state.poll.reset();
    for (CompletionSource<void>& joined : waiting)
        joined.SetResult();
    if (failure)
        std::rethrow_exception(failure);
}

// A snapshot's stage is 0 after a change, 1 once the file is settled and 2 once it has been read.
// A file changed since the last poll gets stage 0 now, stage 1 at the next poll if it looks the
// same, and is read at the one after. A file with no snapshot starts at stage 1 and is read at
// once.
Task<void> WatchedFiles::PollWatchedFiles(DataWindowState& state, Looker look) {
    struct Item {
        std::string id;
        std::string path;
    };
    // Ids and paths are copied before the first wait, since the library's records may change
    // during it.
    std::vector<Item> items;
    for (const JsonValue& record : state.Library().Records()) {
        const std::string id = record.Find("id")->AsString();
        if (Watched(state, id))
            items.push_back({id, *TableRefresh::TableFilePath(state, id)});
    }
    if (items.empty())
        co_return;
    const std::shared_ptr<const bool> alive = state.Alive();
    std::vector<LookResult> looks = co_await Background([&items, &look] {
        std::vector<LookResult> out;
        for (const Item& item : items)
            out.push_back(look(item.path));
        return out;
    });
    if (!*alive)
        throw OperationCancelled();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& id = items[i].id;
        const LookResult& seen = looks[i];
        const auto now = state.clock();
        switch (seen.state) {
            case State::Unreadable:
                state.Problem(id, kUnreadable + state.Live().ShownSince(id));
                // With its snapshot gone, the file counts as new when it can be read again and
                // needs no settling polls.
                state.snapshots.erase(id);
                state.failedReads.erase(id);
                continue;
            case State::FolderMissing:
                // The snapshot stays, so a file that comes back with its folder is compared with
                // what was last seen of it.
                state.Problem(id, kFolderGone + state.Live().ShownSince(id));
                continue;
            case State::FileMissing:
                // No text is stored for a missing file; TableRefresh::TableFileMissing works it
                // out when asked.
                state.Problem(id, std::nullopt);
                continue;
            case State::NoAccess: {
                state.snapshots.erase(id);
                state.failedReads.erase(id);
                const auto retry = state.retryAt.find(id);
                if (retry != state.retryAt.end() && retry->second > now)
                    continue;
                state.Problem(id, kNoAccess);
                state.retryAt[id] = now + kRetry;
                continue;
            }
            case State::Read:
                break;
        }
        auto found = state.snapshots.find(id);
        if (found == state.snapshots.end()) {
            found = state.snapshots.emplace(id, WatchSnapshot{seen.digest, seen.length, seen.written, 1}).first;
        } else if (found->second.length != seen.length || found->second.written != seen.written) {
            found->second = WatchSnapshot{seen.digest, seen.length, seen.written, 0};
            state.Problem(id, std::string(kWaiting));
            continue;
        }
        WatchSnapshot& snapshot = found->second;
        if (snapshot.stage == 2 && snapshot.digest == seen.digest &&
            !TableRefresh::TableFileProblem(state, id))
            continue;
        const auto retry = state.retryAt.find(id);
        if (retry != state.retryAt.end() && retry->second > now)
            continue;
        if (snapshot.stage == 0) {
            snapshot = WatchSnapshot{seen.digest, seen.length, seen.written, 1};
            continue;
        }
        const auto failed = state.failedReads.find(id);
        // The same content failed before, so ReadWatched leaves the real reason in place of
        // "busy".
        const bool readBefore = failed != state.failedReads.end() && failed->second == seen.digest;
        const bool read = co_await ReadWatched(state, id, items[i].path, readBefore);
        // The re-read may have removed the data set's entries meanwhile.
        if (read) {
            state.snapshots[id] = WatchSnapshot{seen.digest, seen.length, seen.written, 2};
            state.retryAt.erase(id);
            state.failedReads.erase(id);
        } else {
            // The clock is asked again because the read may have taken long; the pause counts from
            // its end.
            state.retryAt[id] = state.clock() + kRetry;
            // Not kept for a data set that the read's wait saw removed or no longer watched.
            if (Watched(state, id))
                state.failedReads[id] = seen.digest;
        }
    }
}

Task<bool> WatchedFiles::ReadWatched(DataWindowState& state, std::string id, std::string path,
                                     bool readBefore) {
    try {
        // Another program's lock on the file cannot keep a reader out on this system; the
        // open still tells access refused apart.
        UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
        // The descriptor is closed at once: the open is only a probe, and its exception type picks
        // the text.
        SafeFiles::OpenAt(dir.Get(), SafeFiles::Name(path), O_RDONLY | O_NONBLOCK, 0, path);
    } catch (const AccessError&) {
        state.Problem(id, std::string(kNoAccess));
        co_return false;
    } catch (const IoError&) {
        state.Problem(id, std::string(kBusy));
        co_return false;
    } catch (const PraloError&) {
        state.Problem(id, std::string(kBusy));
        co_return false;
    }
    co_await TableRefresh::RefreshTableFile(state, id);
    // RefreshTableFile turns failures into the problem text, so the outcome has to be read back
    // from there.
    std::optional<std::string> problem = state.ProblemOf(id);
    if (!problem)
        problem = TableRefresh::TableFileMissing(state, id);
    if (!problem)
        co_return true;
    // The match is on the opening words of the message, so rewording that message where it is made
    // would end the "busy" text here.
    if (!readBefore && problem->rfind("Не удалось прочитать", 0) == 0)
        state.Problem(id, std::string(kBusy));
    co_return false;
}

Task<void> WatchedFiles::RefreshGoogleForDaduz(DataWindowState& state) {
    if (!state.hooks.currentLabelSources)
        co_return;
    const std::optional<std::vector<std::string>> sources = state.hooks.currentLabelSources();
    if (!sources)
        co_return;
    std::vector<std::string> ids;
    std::set<std::string> seen;
    // Sources A, B, A give A, B: a repeated id is downloaded once, at its first place.
    for (const std::string& id : *sources)
        if (seen.insert(id).second && GoogleSheets::GoogleLink(state, id))
            ids.push_back(id);
    for (const std::string& id : ids)
        co_await GoogleSheets::RefreshGoogle(state, id);
}

}  // namespace daduz
