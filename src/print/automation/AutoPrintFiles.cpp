/*
 * Turns files into print states: a rename that never replaces decides who owns a request or a
 * watched-folder input, and saved JSON results tell how far a job got. An input goes from LookAt
 * through ClaimForRecovery to Finish, while the claim record stays until ForgetClaim deletes it.
 * RunBoundJob brackets each reported batch with saves, so that a later run goes on after the last
 * label that may have left. The functions share no variables that change; what they share lies on
 * disk, under names made by Key, so the same path or job id must be passed each time.
 */
#include "print/automation/AutoPrintFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>

#include <fmt/format.h>

#include "core/base/TextForms.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/HexText.h"
#include "core/base/Sha256.h"
#include "core/base/Utf8.h"
#include "core/culture/CountWords.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/FileLock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "settings/HostJson.h"

namespace daduz {

namespace {

constexpr std::string_view kChanged = "Данные изменились. Повторите действие";
constexpr std::string_view kInterrupted = "Печать прервана во время передачи принтеру.";
constexpr std::string_view kUnreadable = "Не удалось прочитать результат печати.";
// Bounds the numbered names tried by SetAsideRequest and Finish, so that a folder full of taken
// names ends in an error and not in an endless loop.
constexpr int kMaxNameTries = 10'000;
// The longest file name the file systems we run on store, in bytes.
constexpr size_t kMaxNameBytes = 255;

// The lengths are compared first because the subtraction is unsigned: a text shorter than the
// ending would wrap to a huge offset and make substr throw.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A name that stays inside the folder it is joined to.
bool PlainName(std::string_view name) {
    // A NUL is refused along with "/" because system calls take the name as a C string and would
    // stop at it, acting on another name than the one checked.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// One line of the log: a name or a message may hold line breaks or other control characters
// (a file name can hold anything but "/" and NUL) and bytes that are no UTF-8; neither may
// split a line or make the log unreadable as UTF-8.
std::string LogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c;
        size_t n = Utf8::Decode(text, pos, c);
        // A byte that does not decode becomes U+FFFD and is stepped over alone, so the loop moves
        // on and the good text behind it survives: "a", 0xFF, "b" gives three characters.
        if (n == 0) {
            c = 0xFFFD;
            n = 1;
        }
        // Besides the ASCII controls this catches DEL, the C1 range and the Unicode line and
        // paragraph separators, which some viewers also show as line breaks. Each becomes one
        // space, so neighbouring words stay apart.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029) {
            c = ' ';
        }
        Utf8::Append(out, c);
        pos += n;
    }
    return out;
}

// The folder's log opened for appending; a link, FIFO, device or folder at its name is
// never written to.
UniqueFd OpenLog(int dirFd, const std::string& folder, mode_t mode) {
    const std::string log = SafeFiles::Join(folder, AutoPrintFiles::kLog);
    // O_NONBLOCK keeps the open from waiting on a FIFO without a reader. The type is then checked
    // on the open descriptor, so the file that was checked is the very one written to, even if the
    // name is swapped meanwhile.
    UniqueFd file = SafeFiles::OpenAt(dirFd, std::string(AutoPrintFiles::kLog),
                                      O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, mode, log);
    if (!S_ISREG(SafeFiles::Stat(file.Get(), log).st_mode)) {
        throw IoError("Не удалось записать журнал: " + log + " (это не обычный файл)");
    }
    return file;
}

// Opens the log for a single line. Finish calls OpenLog itself instead, since it needs the
// descriptor before it moves the input.
void AppendLog(int dirFd, const std::string& folder, const std::string& line, mode_t mode) {
    const UniqueFd file = OpenLog(dirFd, folder, mode);
    SafeFiles::WriteAll(file.Get(), line, SafeFiles::Join(folder, AutoPrintFiles::kLog));
}

std::optional<std::string> ReadSmall(const std::string& path, size_t limit) {
    // The same IoError serves for all three refusals, so the callers' IoError handlers cover each
    // of them.
    const auto refuse = [&] {
        return std::make_exception_ptr(IoError("Файл больше допустимого: " + path));
    };
    return Paths::ReadBounded(path, limit, refuse, refuse, refuse, true);
}

// Records live one level below the job results, so the two kinds of files named by Key do not mix.
std::string ClaimsFolder() {
    return SafeFiles::Join(Paths::At(AutoPrintFiles::kJobsFolder), "claims");
}

// 7-bit variable-length count, then the bytes.
void PutString(Sha256& digest, std::string_view text) {
    std::string prefix;
    uint64_t n = text.size();
    // Seven bits go out at a time, lowest first, and the high bit says that more follow: 300
    // becomes 0xAC 0x02, and an empty text still writes one zero byte. Without the count, the
    // cells "ab","c" and "a","bc" would give the same digest.
    do {
        uint8_t byte = n & 0x7F;
        n >>= 7;
        if (n != 0) {
            byte |= 0x80;
        }
        prefix.push_back(static_cast<char>(byte));
    } while (n != 0);
    digest.Update(prefix);
    digest.Update(text);
}

void PutInt(Sha256& digest, int32_t value) {
    // The bytes are laid out lowest first by hand, so the digest does not depend on the machine's
    // byte order: 1 becomes 01 00 00 00. The unsigned copy keeps the shifts well defined for
    // negative values.
    const auto v = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    digest.Update(std::string_view(bytes, 4));
}

// Keeps the code, message and label count and replaces every field that binds the result to a job.
// The interrupted flag comes fourth in the constructor but after `through` here.
AutoPrintResult With(const AutoPrintResult& r, std::optional<std::string> input,
                     std::optional<std::string> requested, int32_t through, bool interrupted,
                     bool uncertain) {
    return AutoPrintResult(r.Code(), r.Message(), r.Labels(), interrupted, std::move(input),
                           std::move(requested), through, uncertain);
}

// What an interrupted job may have left unprinted: the labels up to `through` were handed or
// on their way, and some of the last of them may not have come out. Said with the count, so
// that a file put back is checked against the labels that came out before it prints again.
std::string InterruptedText(int32_t through, bool unsure) {
    // With no label handed over, the bare sentence stands even when `unsure` is set, as there is
    // nothing to check among the printed labels.
    std::string text(kInterrupted);
    if (unsure && through == 1)
        text += " Первая этикетка могла не выйти: проверьте её, прежде чем печатать файл снова.";
    else if (unsure && through > 1)
        text += " Из первых " + std::to_string(through) + " " +
                std::string(CountWords::Word(through, "этикетки", "этикеток", "этикеток")) +
                " последние могли не выйти: проверьте вышедшие этикетки, прежде чем печатать файл снова.";
    return text;
}

// Writes under the same size limit that RunBoundJob reads with, so the two must change together.
void SaveResult(const std::string& path, const AutoPrintResult& result) {
    Paths::Atomic(path, HostJson::AutoPrintResult().ToText(result), AutoPrintFiles::kMaxFileBytes);
}

}  // namespace

std::optional<std::string> AutoPrintFiles::TakeRequest(const std::string& path) {
    // "a.request.json" becomes "a.request.json.taken". The rename itself is the lock: of several
    // copies going for the same name only one can move it, and the others get none.
    const std::string taken = path + std::string(kTakenEnd);
    try {
        const UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
        if (SafeFiles::MoveNoReplace(dir.Get(), SafeFiles::Name(path), dir.Get(),
                                     SafeFiles::Name(taken), path)) {
            return taken;
        }
    } catch (const IoError&) {
    }
    return std::nullopt;
}

bool AutoPrintFiles::WithdrawRequest(const std::string& path) {
    // The request is renamed before it is deleted so that it competes with TakeRequest for the
    // same source name; whichever rename succeeds settles whether the request is served.
    const std::string withdrawn = path + ".withdrawn";
    try {
        const UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
        if (!SafeFiles::MoveNoReplace(dir.Get(), SafeFiles::Name(path), dir.Get(),
                                      SafeFiles::Name(withdrawn), path)) {
            return false;
        }
        ::unlinkat(dir.Get(), SafeFiles::Name(withdrawn).c_str(), 0);
        // The rename has already put the request out of reach, so the outcome of the delete does
        // not matter here; RemoveLeftovers sweeps up names with this ending.
        return true;
    } catch (const IoError&) {
        return false;
    }
}

void AutoPrintFiles::SetAsideRequest(const std::string& taken, const std::string& reason,
                                     std::chrono::system_clock::time_point now) {
    const std::string folder = SafeFiles::Parent(taken);
    std::string outcome;
    try {
        const UniqueFd dir = SafeFiles::OpenFolder(folder);
        const std::string name = SafeFiles::Name(taken);
        std::string moved;
        for (int k = 1; k <= kMaxNameTries && moved.empty(); ++k) {
            // The first try gives "a.request.json.taken.stale", the second
            // "a.request.json.taken.stale-2". No variant ends in the request or taken ending any
            // more, and earlier set-aside requests are kept.
            const std::string aside = name + ".stale" + (k == 1 ? "" : "-" + std::to_string(k));
            if (SafeFiles::MoveNoReplace(dir.Get(), name, dir.Get(), aside, taken)) {
                moved = aside;
            }
        }
        if (moved.empty()) {
            throw IoError("Нет свободного имени для отложенного запроса: " + taken);
        }
        outcome = "отложен как «" + moved + "»";
    } catch (const std::exception& e) {
        ::unlink(taken.c_str());
        outcome = "удалён, отложить не удалось: " + std::string(e.what());
    }
    const time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The C calendar counts months from 0 and years from 1900, hence the +1 and +1900 below. The
    // time is local, as a person reading the log expects.
    struct tm local {};
    ::localtime_r(&seconds, &local);
    const std::string line = fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}  ", local.tm_mday,
                                         local.tm_mon + 1, local.tm_year + 1900, local.tm_hour,
                                         local.tm_min, local.tm_sec) +
                             LogText(SafeFiles::Name(taken)) + "  не напечатан: " +
                             LogText(reason) + "; " + LogText(outcome) + "\n";
    // The folder is opened anew because the first attempt may have failed at just that step.
    // Errors of the log are dropped here: by now the request has been dealt with, and the caller
    // gets no report either way.
    try {
        const UniqueFd dir = SafeFiles::OpenFolder(folder);
        AppendLog(dir.Get(), folder, line, 0600);
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
}

void AutoPrintFiles::RemoveLeftovers(const std::string& folder,
                                     std::chrono::system_clock::time_point now) {
    const std::string withdrawn = std::string(kRequestEnd) + ".withdrawn";
    try {
        Paths::NoLinks(folder);
        const UniqueFd dir = SafeFiles::OpenFolder(folder);
        for (const std::string& name : SafeFiles::List(dir.Get(), folder)) {
            bool old = false;
            if (EndsWith(name, kResultEnd)) {
                struct stat st {};
                // The entry itself is examined and not what a link points to, so a link with a
                // result's name is left in place whatever the age of its target.
                if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISREG(st.st_mode))
                    continue;
                const auto written = std::chrono::system_clock::time_point(
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::seconds(st.st_mtim.tv_sec) +
                        std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
                // Only a strictly greater age counts: a result exactly 24 hours old stays, and so
                // does one dated in the future, whose age comes out negative.
                old = now - written > kLeftoverAge;
            }
            // Withdrawn requests go at any age, because the client gave them up before the name
            // could arise.
            if (old || EndsWith(name, withdrawn))
                ::unlinkat(dir.Get(), name.c_str(), 0);
        }
    } catch (const std::exception&) {
        // Leftovers are tried again at the next start.
    }
}

std::string AutoPrintFiles::RequestPath(const std::string& folder, std::string_view requestId) {
    return SafeFiles::Join(folder, std::string(requestId) + std::string(kRequestEnd));
}

std::string AutoPrintFiles::ResultPathOf(const std::string& requestPath) {
    std::string path = requestPath;
    // The taken ending is cut first, so "a.request.json" and "a.request.json.taken" both lead to
    // "a.result.json". The client can therefore work out where to wait without knowing whether its
    // request was taken.
    if (EndsWith(path, kTakenEnd)) {
        path.resize(path.size() - kTakenEnd.size());
    }
    if (!EndsWith(path, kRequestEnd)) {
        throw std::invalid_argument("not a request file: " + requestPath);
    }
    path.resize(path.size() - kRequestEnd.size());
    return path + std::string(kResultEnd);
}

void AutoPrintFiles::WriteResult(const std::string& path, int32_t code,
                                 const std::optional<std::string>& message, int32_t labels) {
    JsonValue result = JsonValue::MakeObject();
    result.Set("code", JsonValue::Integer(code));
    // A missing message is written as an explicit null, so all three keys are present in each
    // result.
    result.Set("message", message ? JsonValue::String(*message) : JsonValue::Null());
    result.Set("labels", JsonValue::Integer(labels));
    Paths::Atomic(path, JsonWriter::Compact(result), kMaxFileBytes);
}

namespace {

// A regular file's length and last write, read in `dir` without following a link.
std::optional<AutoPrintFiles::Entry> EntryAt(int dir, const std::string& path) {
    // Only the last part of `path` is looked up, so `dir` must be the open folder that `path` lies
    // in; the full path is just carried into the entry.
    struct stat st {};
    if (!SafeFiles::StatAt(dir, SafeFiles::Name(path), st) || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    const auto time = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return AutoPrintFiles::Entry{path, static_cast<int64_t>(st.st_size), time};
}

}  // namespace

bool AutoPrintFiles::BeingWritten(const std::string& path) {
    // The file is opened for reading only because a read lease is granted on no other kind of
    // descriptor. O_NONBLOCK avoids waiting on a FIFO, and O_NOFOLLOW makes a link fail the open,
    // which counts as not being written.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    const UniqueFd held(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // A writer opening the file in the instant the lease is held breaks it with a signal:
    // one whose default is to be ignored, not SIGIO's, which would end the program.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return false;
    }
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
        // EAGAIN is the kernel's answer when the file is open for writing elsewhere. Other errors,
        // such as a missing right or a file system without leases, say nothing about writers and
        // give false.
        return errno == EAGAIN;
    }
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    // The lease was only a question and is given back at once, so that a later writer is not held
    // up. The answer describes that instant and promises nothing about the next one.
    return false;
}

// A vanished file, a link and a folder that cannot be opened all give none, so a caller comparing
// two stamps cannot tell these cases apart.
std::optional<AutoPrintFiles::Entry> AutoPrintFiles::Stamp(const std::string& path) {
    try {
        const UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
        return EntryAt(dir.Get(), path);
    } catch (const IoError&) {
        return std::nullopt;
    } catch (const PraloError&) {
        return std::nullopt;
    }
}

AutoPrintResult AutoPrintFiles::ChangedWhilePrinting(const AutoPrintResult& printed) {
    // The count, the keys and the flags come over from the real run; only the code and message
    // change. Code 2 is neither a success nor one that Retry accepts, so Finish files the input
    // under errors with this text beside it.
    const int32_t n = printed.Labels();
    return AutoPrintResult(
        2,
        "Файл изменился во время печати: его дописывали после того, как он был прочитан. "
        "Отправлено на печать по прочитанным строкам: " +
            std::to_string(n) + " " + std::string(CountWords::Word(n, "этикетка", "этикетки", "этикеток")) +
            ". Проверьте, какие строки не напечатаны, и положите их в папку отдельным файлом.",
        n, printed.Interrupted(), printed.Input(), printed.RequestedInput(), printed.Through(), printed.Uncertain());
}

AutoPrintFiles::Look AutoPrintFiles::LookAt(const std::string& folder) {
    Look look;
    // Unavailable keeps a folder that could not be read apart from one that was read and held no
    // inputs; in both cases the list is empty.
    if (folder.empty()) {
        look.Unavailable = true;
        return look;
    }
    UniqueFd dir;
    std::vector<std::string> names;
    try {
        Paths::NoLinks(folder);
        dir = SafeFiles::OpenFolder(folder);
        names = SafeFiles::List(dir.Get(), folder);
    } catch (const IoError&) {
        look.Unavailable = true;
        return look;
    } catch (const PraloError&) {
        look.Unavailable = true;
        return look;
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        const std::string lower = TextForms::LowerAscii(name);
        // Skipping names that start with a dot also hides claimed inputs, since kClaimPrefix
        // starts with one. The lowered copy serves only the test of the ending; the path keeps the
        // spelling on disk.
        if (name[0] == '.' || name[0] == '~' ||
            !(EndsWith(lower, ".csv") || EndsWith(lower, ".json"))) {
            continue;
        }
        paths.push_back(SafeFiles::Join(folder, name));
    }
    // Sorting makes the order independent of how the file system lists names. It goes by bytes, so
    // "10.csv" comes before "2.csv".
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        if (std::optional<Entry> entry = EntryAt(dir.Get(), path))
            look.Files.push_back(std::move(*entry));
    }
    return look;
}

std::optional<std::string> AutoPrintFiles::ClaimForRecovery(const std::string& input) {
    const std::string name = SafeFiles::Name(input);
    if (!PlainName(name) || input.empty() || input.back() == '/') {
        return std::nullopt;
    }
    const std::string folder = SafeFiles::Parent(input);
    // The fresh digits keep two claims of equally named files apart: "a.csv" becomes ".~qx-печать
    // 12345678 a.csv". The prefix takes 18 bytes, the digits 8 and the space 1, so names of more
    // than 228 bytes exceed the limit checked below.
    const std::string claimedName =
        std::string(kClaimPrefix) + Guid::New().Hex().substr(0, 8) + " " + name;
    // The rename would fail on every look, which reads as "another copy took it": the input
    // would wait in the folder for ever without a word.
    if (claimedName.size() > kMaxNameBytes) {
        throw IoError("Имя файла слишком длинное для автопечати: " + input);
    }
    const std::string claimed = SafeFiles::Join(folder, claimedName);
    // A link, FIFO or folder put in the input's place since the listing is no input: only a
    // regular file is claimed (and checked again once moved, against a swap in between).
    const auto regular = [&](int dirFd, const std::string& entry) {
        struct stat st {};
        return SafeFiles::StatAt(dirFd, entry, st) && S_ISREG(st.st_mode);
    };
    {
        UniqueFd dir;
        try {
            dir = SafeFiles::OpenFolder(folder);
        } catch (const FileMissingError&) {
            return std::nullopt;
        }
        if (!regular(dir.Get(), name)) {
            return std::nullopt;
        }
    }
    const std::string claims = ClaimsFolder();
    Paths::NoLinks(claims);
    const UniqueFd claimsDir = SafeFiles::CreateFolders(claims, 0700);
    // The record is written before the rename on purpose. If the program stops in between, the
    // record names a file that does not exist and OwnedClaims passes over it; in the reverse order
    // a hidden, claimed input could remain that neither LookAt nor OwnedClaims reports.
    const std::string record = SafeFiles::Join(claims, Key(claimed));
    Paths::Atomic(record, claimed, kMaxFileBytes);
    try {
        const UniqueFd dir = SafeFiles::OpenFolder(folder);
        if (SafeFiles::MoveNoReplace(dir.Get(), name, dir.Get(), SafeFiles::Name(claimed), input)) {
            if (regular(dir.Get(), claimedName)) {
                return claimed;
            }
            // Something other than a regular file was moved, so it goes back to its old name,
            // unless that name has been taken again meanwhile.
            SafeFiles::MoveNoReplace(dir.Get(), claimedName, dir.Get(), name, claimed);
        }
    } catch (const IoError&) {
    }
    ::unlinkat(claimsDir.Get(), Key(claimed).c_str(), 0);
    // Reached when the rename failed or the moved entry was no regular file; the record was
    // dropped above because it would name a claim that did not come about.
    return std::nullopt;
}

// Gives the claims an earlier run may have left behind, so that they can be taken up again. The
// folder is compared as text and must be spelled as it was when the inputs were claimed.
std::set<std::string> AutoPrintFiles::OwnedClaims(const std::string& folder) {
    std::set<std::string> out;
    const std::string claims = ClaimsFolder();
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(claims);
    } catch (const FileMissingError&) {
        return out;
    }
    // One unreadable or foreign record is skipped without giving up the rest, and records whose
    // file is gone are left on disk.
    for (const std::string& name : SafeFiles::List(dir.Get(), claims)) {
        std::optional<std::string> claimed;
        try {
            claimed = ReadSmall(SafeFiles::Join(claims, name), kMaxFileBytes);
        } catch (const IoError&) {
            continue;
        } catch (const PraloError&) {
            continue;
        }
        // Only a record that names a claimed file of this very folder, under its own key.
        if (!claimed || name != Key(*claimed) || SafeFiles::Parent(*claimed) != folder ||
            !PlainName(SafeFiles::Name(*claimed)) ||
            SafeFiles::Name(*claimed).rfind(kClaimPrefix, 0) != 0) {
            continue;
        }
        struct stat st {};
        if (::lstat(claimed->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            out.insert(*claimed);
        }
    }
    return out;
}

// Needs the exact path that ClaimForRecovery returned, since the record's name is its digest. A
// record or folder that is already gone counts as done, so calling this twice does no harm.
void AutoPrintFiles::ForgetClaim(const std::string& claimed) {
    const std::string claims = ClaimsFolder();
    try {
        const UniqueFd dir = SafeFiles::OpenFolder(claims);
        if (::unlinkat(dir.Get(), Key(claimed).c_str(), 0) != 0 && errno != ENOENT) {
            SafeFiles::Fail(errno, "Не удалось удалить запись о захвате файла",
                            SafeFiles::Join(claims, Key(claimed)));
        }
    } catch (const FileMissingError&) {
    }
}

std::string AutoPrintFiles::OriginalName(const std::string& path) {
    // The prefix, 8 hex digits and a space are 21 characters; the rest is cut off by its
    // bytes, so that a name holding bytes that are no UTF-8 comes back unchanged.
    const std::string name = SafeFiles::Name(path);
    if (name.rfind(kClaimPrefix, 0) != 0) {
        return name;
    }
    // Counting starts at the prefix's 12 UTF-16 units, which leaves nine for the digits and the
    // space. A character above U+FFFF counts as two and an undecodable byte as one.
    size_t units = Utf8::Utf16Length(kClaimPrefix);
    size_t pos = kClaimPrefix.size();
    while (units < 21 && pos < name.size()) {
        char32_t c;
        const size_t n = Utf8::Decode(name, pos, c);
        units += n != 0 && c >= 0x10000 ? 2 : 1;
        pos += n == 0 ? 1 : n;
    }
    // A name that ends too early, or whose last counted character jumps from 20 to 22, was not
    // built by ClaimForRecovery and is returned whole.
    if (units != 21 || pos >= name.size()) {
        return name;
    }
    return name.substr(pos);
}

std::string AutoPrintFiles::OrderId(const std::string& path) {
    // Only a JSON order can carry an id of its own; for other inputs the path serves as the job
    // id.
    if (!EndsWith(TextForms::LowerAscii(path), ".json")) {
        return path;
    }
    try {
        const auto bytes = ReadSmall(path, kMaxOrderBytes);
        if (!bytes) {
            return path;
        }
        // The exceptions carry no text because nobody sees them: they only leave this block, and
        // the path is then used as the id.
        const JsonValue root = StrictJson::ParseObject(
            *bytes, kMaxOrderBytes,
            {[] { return std::make_exception_ptr(InvalidDataError("")); },
             [](const std::string&) { return std::make_exception_ptr(InvalidDataError("")); },
             [] { return std::make_exception_ptr(InvalidDataError("")); }});
        const JsonValue* id = root.Find("jobId");
        // A job id names the job's result file and log lines; a NUL would cut it short.
        if (id != nullptr && id->IsString() && id->AsString().find('\0') == std::string::npos) {
            const size_t n = Utf8::Utf16Length(id->AsString());
            // The length is counted in UTF-16 units, so a character above U+FFFF uses up two of
            // the 256.
            if (n >= 1 && n <= 256) {
                return id->AsString();
            }
        }
    } catch (const std::exception&) {
    }
    return path;
}

std::optional<std::string> AutoPrintFiles::Finish(const std::string& folder,
                                                  const std::string& input,
                                                  const AutoPrintResult& result,
                                                  const PrintMoment& time) {
    const bool sent = result.Code() == 0;
    const std::string original = OriginalName(input);
    try {
        // Errors thrown inside this block do not leave the function; the handlers below turn them
        // into the returned message.
        if (!PlainName(original) || SafeFiles::Parent(input) != folder) {
            throw IoError("Файл не из папки автопечати: " + input);
        }
        const std::string target = SafeFiles::Join(folder, sent ? kSentFolder : kErrorsFolder);
        Paths::NoLinks(target);
        const UniqueFd to = SafeFiles::CreateFolders(target, 0755);
        const UniqueFd from = SafeFiles::OpenFolder(folder);
        // Opened before anything moves: a log that cannot be written leaves the input claimed.
        const UniqueFd log = OpenLog(from.Get(), folder, 0644);
        // The number goes before the last extension: "a.b.csv" splits into "a.b" and ".csv", and
        // the second try is "a.b (2).csv". This keeps the file's type recognisable.
        const size_t dot = original.rfind('.');
        const std::string base = dot == std::string::npos ? original : original.substr(0, dot);
        const std::string extension = dot == std::string::npos ? "" : original.substr(dot);
        std::string moved;
        for (int k = 1; k <= kMaxNameTries && moved.empty(); ++k) {
            const std::string name =
                k == 1 ? original : base + " (" + std::to_string(k) + ")" + extension;
            struct stat st {};
            // The message goes beside the file: a name whose ".txt" is taken (by anything,
            // a link included) is no free name either.
            if (SafeFiles::StatAt(to.Get(), name, st) ||
                (!sent && SafeFiles::StatAt(to.Get(), name + ".txt", st))) {
                continue;
            }
            // A name found free above can be taken before the move, so the move itself refuses to
            // replace. If it fails while the input is still there, the next number is tried; if
            // the input is gone, going on would be pointless.
            if (SafeFiles::MoveNoReplace(from.Get(), SafeFiles::Name(input), to.Get(), name,
                                         input)) {
                moved = SafeFiles::Join(target, name);
            } else if (!SafeFiles::StatAt(from.Get(), SafeFiles::Name(input), st)) {
                throw IoError("Файл автопечати пропал: " + input);
            }
        }
        if (moved.empty()) {
            throw IoError("Нет свободного имени в папке " + target);
        }
        if (!sent) {
            // Read beside the input by whoever put it into the folder, as its log is.
            Paths::AtomicUserFile(moved + ".txt", result.Message().value_or("") + "\n",
                                  kMaxOrderBytes);
        }
        const std::string line =
            fmt::format("{:02}.{:02}.{:04} {:02}:{:02}:{:02}  ", time.Day, time.Month, time.Year,
                        time.Hour, time.Minute, time.Second) +
            LogText(original) + "  " +
            (sent ? "Отправлено на печать: " + std::to_string(result.Labels()) + " " +
                        std::string(
                            CountWords::Word(result.Labels(), "этикетка", "этикетки", "этикеток")) +
                        " → " + std::string(kSentFolder)
                  : "ошибка: " + LogText(result.Message().value_or("")) + " → " +
                        std::string(kErrorsFolder)) +
            "\n";
        // The log line comes last, once the file really lies in the folder it names. A failure
        // here or in writing the message file is therefore returned although the input has already
        // moved.
        SafeFiles::WriteAll(log.Get(), line, SafeFiles::Join(folder, kLog));
    } catch (const IoError& e) {
        return std::string(e.what());
    } catch (const PraloError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

// Labels that may have been printed rule out a retry: RunBoundJob marks a failure as interrupted
// once at least one label of the file counts as handed over, so only failures before the first
// label pass.
bool AutoPrintFiles::Retry(const AutoPrintResult& result) {
    return (result.Code() == 4 || result.Code() == 6) && !result.Interrupted();
}

// Gives 64 hex digits whatever the text holds, so a path or an id with slashes can name a file.
// OwnedClaims compares names as text, so the letter case must stay the same.
std::string AutoPrintFiles::Key(std::string_view text) {
    Sha256 digest;
    digest.Update(text);
    return digest.HexDigest(HexText::Case::Upper);
}

std::string AutoPrintFiles::InputKey(const JsonValue& document,
                                     const std::vector<std::string>& header,
                                     const std::vector<std::vector<std::string>>& rows,
                                     int32_t copies, const std::string& printer) {
    Sha256 digest;
    // The order and form of these fields are part of the results on disk: changing either makes
    // unfinished jobs look like changed inputs, and RunBoundJob then refuses them.
    PutString(digest, JsonWriter::Compact(document));
    PutString(digest, printer);
    PutInt(digest, copies);
    PutInt(digest, static_cast<int32_t>(header.size()));
    for (const std::string& cell : header) {
        PutString(digest, cell);
    }
    for (const auto& row : rows) {
        // The cell count marks where each row ends; without it, one row of "a" and "b" would give
        // the same digest as two rows of one cell each.
        PutInt(digest, static_cast<int32_t>(row.size()));
        for (const std::string& cell : row) {
            PutString(digest, cell);
        }
    }
    return digest.HexDigest(HexText::Case::Upper);
}

std::string AutoPrintFiles::BoundResultPath(std::string_view jobId) {
    return SafeFiles::Join(Paths::At(kJobsFolder), Key(jobId) + ".json");
}

// The arguments are taken by value because this coroutine may be suspended inside `print`, when
// the caller's own strings could already be gone.
Task<AutoPrintResult> AutoPrintFiles::RunBoundJob(std::string jobId, std::string inputKey,
                                                  std::optional<std::string> requestedInputKey,
                                                  int32_t total,
                                                  std::optional<AutoPrintResult> blocking,
                                                  PrintRoutine print) {
    const std::string folder = Paths::At(kJobsFolder);
    Paths::NoLinks(folder);
    const UniqueFd dir = SafeFiles::CreateFolders(folder, 0700);
    const std::string path = BoundResultPath(jobId);
    const std::string lockName = SafeFiles::Name(path) + ".lock";
    // Held for the whole run, whatever its outcome.
    const FileLock lock = FileLock::Take(dir.Get(), lockName, path + ".lock", O_RDWR, 0600, false);

    std::optional<AutoPrintResult> previous;
    try {
        // No file means a first run. An unreadable one stops the job instead of counting as none,
        // since it may record labels already sent, which a start from zero would print again.
        if (const auto bytes = ReadSmall(path, kMaxFileBytes)) {
            previous = HostJson::AutoPrintResult().Read(*bytes);
            if (!previous) {
                throw InvalidDataError(std::string(kUnreadable));
            }
        }
    } catch (const JsonFormatError&) {
        throw InvalidDataError(std::string(kUnreadable));
    } catch (const IoError&) {
        throw InvalidDataError(std::string(kUnreadable));
    } catch (const PraloError&) {  // a link where the result belongs
        throw InvalidDataError(std::string(kUnreadable));
    }
    if (previous) {
        // An interrupted result without an input key cannot be matched to any data, so it is
        // handed back as it is and nothing is printed.
        if (!previous->Input() && previous->Interrupted()) {
            co_return *previous;
        }
        // When `blocking` is set, a match with the requested key is enough too, so a job that
        // already finished still reports its own result and not the blocking one.
        const bool belongs =
            previous->Input() == inputKey || (blocking && previous->RequestedInput() == inputKey);
        if (!belongs || previous->Through() < 0 || previous->Through() > total) {
            co_return AutoPrintResult(3, std::string(kChanged), 0, false);
        }
        // Besides a success this stops a job whose labels were all handed over with the last ones
        // in doubt: there is nothing left to go on with, and printing again could repeat labels.
        if (previous->Code() == 0 || (previous->Through() == total && previous->Uncertain())) {
            co_return *previous;
        }
    }
    // Comes after the check of the saved result and is not saved itself, so the record of earlier
    // progress stays intact for a later run.
    if (blocking) {
        co_return *blocking;
    }
    // A key given now wins; otherwise the one saved earlier is carried on, so that a resumed run
    // does not lose it.
    const std::optional<std::string> requested =
        requestedInputKey ? requestedInputKey
                          : (previous ? previous->RequestedInput() : std::nullopt);
    const int32_t start = previous ? previous->Through() : 0;
    int32_t attempted = 0;
    int32_t confirmed = 0;
    // Doubt from an earlier run stays for this whole run, because printing the remaining labels
    // says nothing about those before them.
    const bool uncertain = previous ? previous->Uncertain() : false;
    // `n` counts the labels of this run, while the saved position counts those of the file: with
    // 40 sent earlier, n = 10 is saved as 50.
    const auto boundary = [&](int32_t n, bool unsure) {
        return AutoPrintResult(4, InterruptedText(start + n, unsure), 0, true, inputKey, requested,
                               start + n, unsure);
    };

    std::optional<AutoPrintResult> outcome;
    // The earlier run had confirmed every label but stopped before its final result was saved, so
    // success is reported without calling `print`.
    if (start == total) {
        outcome.emplace(0, "Отправлено на печать: " + std::to_string(total) + ".", total, false);
    } else {
        // Saved before the batch leaves, already counted and marked as unsure. If the program
        // stops after attempt(20) of a new job, the next run starts at 20: a label may be missing,
        // which the message says, but none comes out twice.
        Progress attempt = [&](int32_t n) {
            SaveResult(path, boundary(n, true));
            attempted = n;
        };
        // Saves the same position without this batch's doubt, though doubt from an earlier run
        // remains. Both callbacks refer to this function's variables, so `print` must not use them
        // after it has finished.
        Progress confirm = [&](int32_t n) {
            SaveResult(path, boundary(n, uncertain));
            confirmed = n;
        };
        outcome.emplace(co_await print(start, attempt, confirm));
    }

    std::optional<AutoPrintResult> final;
    if (outcome->Code() == 0 && !uncertain) {
        final.emplace(With(*outcome, inputKey, requested, total, outcome->Interrupted(),
                           outcome->Uncertain()));
    } else if (outcome->Code() == 0) {
        // All labels were handed over, but earlier ones are still in doubt, so the job ends as
        // interrupted and not as a success. The position equals `total`, so later runs return this
        // result at once.
        final.emplace(boundary(total - start, true));
    } else {
        // Takes the furthest position known for this run. With 20 confirmed and 30 attempted after
        // a start at 40, a certain outcome gives 60, provided it reports no more than 20 itself;
        // an uncertain one gives 70, so the doubtful batch is not sent again.
        int32_t n = std::max(confirmed, outcome->Through());
        if (outcome->Uncertain()) {
            n = std::max(n, attempted);
        }
        // A run that went on from an interrupted one counts only its own labels: the file's
        // count is said too, or a user who trims what was sent would trim too little.
        AutoPrintResult told = *outcome;
        if (start > 0 && outcome->Message())
            told = AutoPrintResult(outcome->Code(),
                                   *outcome->Message() + " Всего по файлу передано принтеру: " +
                                       std::to_string(start + n) + " из " + std::to_string(total) + ".",
                                   outcome->Labels(), outcome->Interrupted(), outcome->Input(),
                                   outcome->RequestedInput(), outcome->Through(), outcome->Uncertain());
        // The result is in doubt if an earlier run left doubt, or if this one ended unsure with a
        // batch attempted but not confirmed.
        final.emplace(With(told, inputKey, requested, start + n, start + n >= 1,
                           uncertain || (outcome->Uncertain() && confirmed < attempted)));
    }
    // Replaces the last progress entry while the lock is still held, so the next run of this job
    // id reads the final state.
    SaveResult(path, *final);
    co_return *final;
}

}  // namespace daduz
