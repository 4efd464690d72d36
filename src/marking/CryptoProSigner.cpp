/*
 * Runs the signing provider's console tools and turns their output into certificates or a Base64
 * signature. Run is the common path: Tool finds the program, two pipes collect its output, and one
 * poll loop watches the pipes, the tool's end, the cancellation and the deadline. CertificatesNow
 * passes the text to Parse, which splits it into blocks and reads labelled lines with ICU
 * patterns. Sign works through files in a private temporary folder that lives until the signature
 * has been read back. The Task versions run the blocking ones in the background; the time-outs are
 * shared by all threads behind a mutex.
 */
#include "marking/CryptoProSigner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "codes/HonestFiles.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/ProcessLaunch.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationProblem.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

// --- the listing ------------------------------------------------------------------------

icu::UnicodeString U(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string Utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// A pattern compiled once. Only "\n" ends a line, as in the tool's own output: a carriage
// return before it stays part of the line.
class Pattern {
  public:
    // The sources are fixed in this code, so one that does not compile is a programming error and
    // throws logic_error, not a problem shown to the user.
    Pattern(std::string_view source, uint32_t flags) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        pattern_.reset(icu::RegexPattern::compile(U(source), flags | UREGEX_UNIX_LINES, where, status));
        if (U_FAILURE(status)) {
            throw std::logic_error("bad pattern: " + std::string(source));
        }
    }
    // The first capture of the first match, none without a match.
    std::optional<icu::UnicodeString> First(const icu::UnicodeString& text) const {
        UErrorCode status = U_ZERO_ERROR;
        // A matcher holds the position of a search, so each call makes its own; the compiled
        // pattern is only read, which lets the static patterns serve several threads. An ICU error
        // is treated like no match.
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(text, status));
        if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) {
            return std::nullopt;
        }
        return matcher->group(1, status);
    }
    // The texts between the matches.
    std::vector<icu::UnicodeString> Split(const icu::UnicodeString& text) const {
        std::vector<icu::UnicodeString> parts;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(text, status));
        int32_t from = 0;
        while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
            const int32_t start = matcher->start(status);
            // The part is a copy of the characters, so it stays valid after the text that Parse
            // passes as a temporary is gone.
            parts.push_back(icu::UnicodeString(text, from, start - from));
            from = matcher->end(status);
        }
        // The rest after the last match is a part too: n separators give n + 1 parts, and a text
        // without separators comes back whole.
        parts.push_back(icu::UnicodeString(text, from));
        return parts;
    }

  private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

const Pattern& Separator() {
    // Matches a whole line of "=" signs, or a number followed by hyphens such as "1-------". The
    // \s* before the last line feed lets a carriage return through.
    static const Pattern pattern("\\n(?:=+|\\d+-+)\\s*\\n", 0);
    return pattern;
}

// The labelled value of a line, in the tool's English or Russian form.
class Label {
  public:
    // MULTILINE makes ^ and $ work at each line of the block, so a label counts only at the start
    // of a line. The lazy group stops before trailing white space, which takes in a carriage
    // return.
    Label(std::string_view english, std::string_view russian)
        : pattern_("^(?:" + std::string(english) + "|" + std::string(russian) + ")\\s*:\\s*(.+?)\\s*$",
                   UREGEX_MULTILINE) {}
    icu::UnicodeString Value(const icu::UnicodeString& block) const {
        // A missing label gives an empty value; callers test for that instead of catching an
        // error.
        icu::UnicodeString value = pattern_.First(block).value_or(icu::UnicodeString());
        int32_t end = value.length();
        // Trims once more by the Unicode White_Space property, stepping by code point so a
        // surrogate pair is not cut in half.
        while (end > 0 && u_isUWhiteSpace(value.char32At(end - 1))) {
            end = value.moveIndex32(end, -1);
        }
        value.truncate(end);
        return value;
    }

  private:
    Pattern pattern_;
};

// The INN of a subject attribute: the digits after "<name> =", an optional quote between.
std::string Attribute(const icu::UnicodeString& subject, std::string_view alternatives) {
    // The name must follow the start or a comma and run up to "=", so "ИНН" does not match inside
    // "ИНН ЮЛ=". The alternatives are inserted as regex source, and their dots must come already
    // escaped. An absent attribute gives an empty string.
    const Pattern pattern("(?:^|,\\s*)(?:" + std::string(alternatives) + ")\\s*=\\s*\"?([0-9]+)",
                          UREGEX_CASE_INSENSITIVE);
    return Utf8(pattern.First(subject).value_or(icu::UnicodeString()));
}

std::string OwnerOf(const icu::UnicodeString& subject) {
    // The quoted form is tried first because a quoted name may hold commas: CN="A, B" gives A, B,
    // while an unquoted name ends at its first comma.
    static const Pattern pattern("(?:^|, )CN=(\"[^\"]*\"|[^,]*)", 0);
    std::string owner = Utf8(pattern.First(subject).value_or(icu::UnicodeString()));
    // Strips quotes at both ends but keeps those inside. A name made of quotes alone has no first
    // character to keep and ends up as "Без имени".
    const size_t first = owner.find_first_not_of('"');
    owner = first == std::string::npos ? "" : owner.substr(first, owner.find_last_not_of('"') - first + 1);
    return owner.empty() ? "Без имени" : owner;
}

// "dd/MM/yyyy HH:mm:ss" exactly, as UTC; the year-1 date for any other text.
DateTimeOffset NotAfterOf(std::string text) {
    for (size_t at; (at = text.find(" UTC")) != std::string::npos;) {
        text.erase(at, 4);
    }
    const DateTimeOffset none{PrintMoment{}, 0};
    constexpr std::string_view kShape = "00/00/0000 00:00:00";
    if (text.size() != kShape.size()) {
        return none;
    }
    // A "0" in the shape stands for any digit and other characters must match exactly, so the stoi
    // calls below see nothing but digits, four at most, and cannot fail.
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = kShape[i] == '0';
        if (digit ? !(text[i] >= '0' && text[i] <= '9') : text[i] != kShape[i]) {
            return none;
        }
    }
    const auto number = [&](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
    try {
        // Day, month and year start at offsets 0, 3 and 6, the time at 11, 14 and 17. The shape
        // check does not look at ranges, so day 99 gets this far; an invalid_argument then gives
        // the same year-1 value as a misshapen text.
        return DateTimeOffset{PrintMoment::Of(number(6, 4), number(3, 2), number(0, 2), number(11, 2),
                                              number(14, 2), number(17, 2), 0),
                              0};
    } catch (const std::invalid_argument&) {
        return none;
    }
}

bool StartsWith(const icu::UnicodeString& text, std::string_view prefix) {
    return text.startsWith(U(prefix));
}

bool ThumbprintShape(std::string_view text) {
    // Both letter cases pass, though Parse yields lower case. Since hexadecimal digits are all
    // that is allowed, the value placed after "-my" cannot look like another option.
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// --- running a tool -----------------------------------------------------------------------

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    // The source is left with -1, so a descriptor has one owner and is closed once.
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    ~Fd() { Reset(); }
    int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

// The started tool: whatever way Run leaves, its group is killed and the tool reaped.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Covers the exits that do not go through the loop's own clean-up, such as an allocation
    // failure while output is collected: no running tool or zombie is left behind.
    ~Child() {
        if (!reaped_) {
            KillGroup();
            Reap();
        }
    }
    pid_t Pid() const { return pid_; }
    bool Reaped() const { return reaped_; }
    int Status() const { return status_; }
    // Before the tool is reaped its id still names the group, so no other process can
    // have taken it.
    void KillGroup() const {
        if (!reaped_) {
            ::kill(-pid_, SIGKILL);
        }
    }
    void Reap() {
        while (!reaped_) {
            // An interrupted wait is repeated. Any other error also ends the loop, as trying again
            // would not help and would spin forever.
            if (::waitpid(pid_, &status_, 0) == pid_ || errno != EINTR) {
                reaped_ = true;
            }
        }
    }
    // True once the tool has ended; it stays a zombie (unreaped) until Reap.
    bool Ended() const {
        siginfo_t info{};
        // WNOWAIT leaves the exit status in place, so the group can still be killed by its id
        // before Reap collects the tool. With WNOHANG and nothing ended, waitid also returns 0,
        // which is why si_pid is compared.
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

  private:
    pid_t pid_;
    bool reaped_ = false;
    int status_ = 0;
};

[[noreturn]] void NotStarted(int error) {
    // The user sees the fixed sentence; the system's error text travels along as the cause.
    throw IntegrationProblem(std::string(CryptoProSigner::kNotStarted),
                             std::make_exception_ptr(IoError(SystemErrors::Text(error))));
}

std::pair<Fd, Fd> NewPipe() {
    int ends[2];
    // O_CLOEXEC keeps the ends out of other programs started at the same moment. A write end
    // inherited by one of them would hold the stream open after the tool has ended.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        NotStarted(errno);
    }
    return {Fd(ends[0]), Fd(ends[1])};
}

// Reads what is there; false at the end of the stream. Past the cap the bytes are read and
// dropped, so the tool never blocks on a full pipe.
bool Drain(int fd, std::string& kept) {
    char buffer[65'536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
        // An interrupted or empty read means the stream is still open; other errors count as its
        // end, so the loop in Run stops watching it.
        return errno == EINTR || errno == EAGAIN;
    }
    if (n == 0) {
        return false;
    }
    // With 1,048,000 bytes kept, the room is 576, so a read of 65,536 bytes adds 576 and drops the
    // rest. The inner min keeps the subtraction from wrapping below zero.
    const size_t room = CryptoProSigner::kMaxStream - std::min(kept.size(), CryptoProSigner::kMaxStream);
    kept.append(buffer, std::min(room, static_cast<size_t>(n)));
    return true;
}

std::mutex& TimeoutsLock() {
    static std::mutex lock;
    return lock;
}

std::optional<CryptoProSigner::Timeouts>& TestTimeouts() {
    // A function-local static, to be touched only while TimeoutsLock is held.
    static std::optional<CryptoProSigner::Timeouts> timeouts;
    return timeouts;
}

// The per-signature folder under the program's temporary folder, removed with all it holds
// when the signature ends.
class SigningFolder {
  public:
    SigningFolder() {
        const std::string temp = Paths::At("runtime/temp");
        SafeFiles::CreateFolders(temp, 0700);
        std::string pattern = temp + "/" + std::string(CryptoProSigner::kFolderPrefix) + "XXXXXX";
        // mkdtemp puts the unique name into the pattern itself, so the pattern is the real path
        // afterwards. A name of its own keeps signatures made at the same time apart.
        if (::mkdtemp(pattern.data()) == nullptr) {
            SafeFiles::Fail(errno, "Не удалось создать папку", pattern);
        }
        path_ = pattern;
        if (::chmod(path_.c_str(), 0700) != 0) {
            const int error = errno;
            Remove();
            SafeFiles::Fail(error, "Не удалось создать папку", path_);
        }
    }
    ~SigningFolder() { Remove(); }
    SigningFolder(const SigningFolder&) = delete;
    SigningFolder& operator=(const SigningFolder&) = delete;

    std::string At(std::string_view name) const { return path_ + "/" + std::string(name); }
    void Write(std::string_view name, std::string_view bytes) const {
        const UniqueFd folder = SafeFiles::OpenFolder(path_);
        // O_EXCL makes the call fail if the name already exists instead of writing into that file,
        // and 0600 limits the data to the program's user.
        const UniqueFd file =
            SafeFiles::OpenAt(folder.Get(), std::string(name), O_WRONLY | O_CREAT | O_EXCL, 0600, At(name));
        SafeFiles::WriteAll(file.Get(), bytes, At(name));
    }

  private:
    void Remove() noexcept {
        if (!path_.empty()) {
            // Errors are swallowed because this also runs in the destructor, possibly while
            // another exception is on its way.
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
            path_.clear();
        }
    }
    std::string path_;
};

}  // namespace

std::string CryptoProSigner::Certificate::Text() const {
    return "Certificate { Owner = " + Owner + ", Thumbprint = " + Thumbprint +
           ", NotAfter = " + NotAfter.Text() + ", HasKey = " + (HasKey ? "True" : "False") +
           ", Inn = " + Inn + " }";
}

std::vector<CryptoProSigner::Certificate> CryptoProSigner::Parse(std::string_view text) {
    static const Label thumbprint("SHA1 Thumbprint", "SHA1 отпечаток");
    static const Label subject("Subject", "Субъект");
    static const Label notAfter("Not valid after", "Истекает");
    static const Label keyLink("PrivateKey Link", "Ссылка на ключ");
    std::vector<Certificate> certificates;
    for (const icu::UnicodeString& block : Separator().Split(U(text))) {
        const icu::UnicodeString print = thumbprint.Value(block);
        // Blocks without a thumbprint, such as the tool's header and footer, drop out here. The
        // length is the whole test; the digits are checked by Sign.
        if (print.length() != 40) {  // UTF-16 code units, as the tool's text is counted
            continue;
        }
        Certificate certificate;
        certificate.Thumbprint = Utf8(icu::UnicodeString(print).toLower(icu::Locale::getRoot()));
        const icu::UnicodeString who = subject.Value(block);
        certificate.Owner = OwnerOf(who);
        // The legal entity's attribute comes first, by name or by OID; the second attribute is
        // read when the first is absent. A number that was found but fails ValidInn gives an empty
        // INN, without a second try.
        std::string inn = Attribute(who, "ИНН\\s*ЮЛ|INNLE|(?:OID\\.)?1\\.2\\.643\\.100\\.4");
        if (inn.empty()) {
            inn = Attribute(who, "ИНН|INN|(?:OID\\.)?1\\.2\\.643\\.3\\.131\\.1\\.1");
        }
        certificate.Inn = HonestFiles::ValidInn(inn) ? inn : "";
        certificate.NotAfter = NotAfterOf(Utf8(notAfter.Value(block)));
        const icu::UnicodeString link = keyLink.Value(block);
        // A block without the key line has an empty value here and so counts as having no key.
        certificate.HasKey = StartsWith(link, "Yes") || StartsWith(link, "Есть");
        certificates.push_back(std::move(certificate));
    }
    return certificates;
}

std::string CryptoProSigner::Tool(std::string_view name) {
    for (const std::string& folder : IntegrationHosts::Current().SigningTools) {
        const std::filesystem::path path = std::filesystem::path(folder) / std::string(name);
        std::error_code error;
        // With the error_code form, a folder that is missing or cannot be read is passed over
        // instead of throwing, and the order of the folders in the settings decides which copy
        // wins.
        if (std::filesystem::is_regular_file(path, error)) {
            return path.string();
        }
    }
    throw IntegrationProblem(
        "Программа для работы с электронной подписью не найдена. Установите КриптоПро CSP с сайта "
        "https://www.cryptopro.ru и вставьте носитель подписи.");
}

CryptoProSigner::Output CryptoProSigner::Run(std::string_view tool,
                                             const std::vector<std::string>& arguments,
                                             std::stop_token cancel,
                                             std::chrono::milliseconds timeout) {
    const std::string path = Tool(tool);
    // A request cancelled beforehand starts no process. The tool is looked up first, so a missing
    // tool is reported even then.
    if (cancel.stop_requested()) {
        throw OperationCancelled();
    }
    auto [outRead, outWrite] = NewPipe();
    auto [errRead, errWrite] = NewPipe();
    pid_t pid = 0;
    try {
        pid = ProcessLaunch::Start(path, arguments, {outWrite.Get(), errWrite.Get()}, true);
    } catch (const IoError&) {
        throw IntegrationProblem(std::string(kNotStarted), std::current_exception());
    }
    // From here on the process has an owner, so whatever throws below still ends it.
    Child child(pid);
    // The parent must close its copies of the write ends. While they are open the pipes never
    // report their end, and the loop would run until the time-out.
    outWrite.Reset();
    errWrite.Reset();

    // The caller's cancellation wakes the wait at once; the tool's end through its pidfd
    // (a short tick where the kernel has none).
    const Fd woken(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Declared after the eventfd, so it is destroyed first and cannot write to a closed
    // descriptor. If the stop was requested in the meantime, the callback runs right here and the
    // first poll returns at once.
    const std::stop_callback wake(cancel, [&] {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(woken.Get(), &one, sizeof one);
    });
    Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    // One deadline on the steady clock covers the whole run; output arriving does not extend it,
    // and changes to the system time do not matter.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string out;
    std::string err;
    bool outOpen = true;
    bool errOpen = true;
    // Kills the group and reaps the tool before throwing, so the caller gets the error when the
    // tool is already gone.
    const auto stop = [&](auto&& failure) {
        child.KillGroup();
        child.Reap();
        throw failure;
    };
    // Both conditions are needed: the tool may close its streams and go on working, and buffered
    // output may still be unread after it has ended.
    while (outOpen || errOpen || !child.Reaped()) {
        if (cancel.stop_requested()) {
            stop(OperationCancelled());
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            stop(IntegrationProblem(std::string(kNoAnswer)));
        }
        std::array<pollfd, 4> fds{};
        nfds_t count = 0;
        const auto watch = [&](int fd) {
            fds[count] = pollfd{fd, POLLIN, 0};
            return count++;
        };
        // fds.size() is 4 and count is at most 4, so an index of 4 fails the "< count" tests below
        // and marks a stream that is not watched.
        const nfds_t outAt = outOpen ? watch(outRead.Get()) : fds.size();
        const nfds_t errAt = errOpen ? watch(errRead.Get()) : fds.size();
        if (woken.Get() >= 0) {
            watch(woken.Get());
        }
        const bool byPidfd = exited.Get() >= 0 && !child.Reaped();
        const nfds_t endAt = byPidfd ? watch(exited.Get()) : fds.size();
        long wait = left.count();
        // Without a pidfd the tool's end has to be asked for, and without an eventfd the
        // cancellation has to be, so poll wakes after 10 ms at the latest. Once the tool is
        // reaped, a missing pidfd no longer matters.
        if ((!byPidfd && !child.Reaped()) || woken.Get() < 0) {
            wait = std::min<long>(wait, 10);
        }
        // The cap of 60 seconds keeps a long time-out within poll's int argument; the loop simply
        // waits again until the deadline.
        const int ready = ::poll(fds.data(), count, static_cast<int>(std::min<long>(wait, 60'000)));
        if (ready < 0 && errno != EINTR) {
            stop(IntegrationProblem(std::string(kNoAnswer)));
        }
        // Any event leads to a read, not just POLLIN: a closed pipe may report a hang-up alone,
        // and the read is what then returns the end of the stream.
        if (outAt < count && fds[outAt].revents != 0) {
            outOpen = Drain(outRead.Get(), out);
        }
        if (errAt < count && fds[errAt].revents != 0) {
            errOpen = Drain(errRead.Get(), err);
        }
        if (!child.Reaped() && ((endAt < count && fds[endAt].revents != 0) || (!byPidfd && child.Ended()))) {
            // Whatever the tool left running in its group would hold the pipes open.
            child.KillGroup();
            // Reaping has to come after the kill, since KillGroup does nothing for a reaped tool.
            // The loop then goes on until both pipes are empty and closed.
            child.Reap();
        }
    }
    const int status = child.Status();
    // A tool ended by signal 9 gives 137, so it cannot pass for the success code 0 that Sign looks
    // for.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return Output{out + err, code};
}

std::string CryptoProSigner::Reason(std::string_view text) {
    std::string lower(text);
    // Lowers ASCII letters only; the bytes of Cyrillic UTF-8 text pass through unchanged.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower.find("license is expired") != std::string::npos) {
        return "Не удалось подписать через КриптоПро: истекла лицензия КриптоПро CSP. Продлите "
               "лицензию и попробуйте ещё раз.";
    }
    return "Не удалось подписать через КриптоПро. Проверьте, что носитель с подписью вставлен, "
           "и попробуйте ещё раз.";
}

std::string CryptoProSigner::Code(std::string_view text) {
    static const Pattern pattern("ErrorCode: (0x[0-9a-fA-F]+)", 0);
    const auto code = pattern.First(U(text));
    // "ErrorCode: 0x1F]" gives "0x1F". The code goes into the cause of the problem, not into the
    // sentence the user reads.
    return code ? Utf8(*code) : "no code";
}

CryptoProSigner::Timeouts CryptoProSigner::CurrentTimeouts() {
    const std::lock_guard<std::mutex> hold(TimeoutsLock());
    // Returns a copy made under the lock, so a change during a run does not affect the waits
    // already begun.
    return TestTimeouts().value_or(Timeouts{});
}

void CryptoProSigner::SetTimeoutsForTesting(std::optional<Timeouts> timeouts) {
    const std::lock_guard<std::mutex> hold(TimeoutsLock());
    TestTimeouts() = timeouts;
}

std::vector<CryptoProSigner::Certificate> CryptoProSigner::CertificatesNow(std::stop_token cancel) {
    return Parse(Run("certmgr", {"-list", "-store", "uMy"}, std::move(cancel), CurrentTimeouts().List).Text);
}

std::string CryptoProSigner::Sign(std::string_view data, std::string_view thumbprint, bool detached,
                                  std::stop_token cancel) {
    // Checked before the folder is made, so a malformed thumbprint leaves nothing on disk and
    // starts no tool.
    if (!ThumbprintShape(thumbprint)) {
        throw IntegrationProblem(std::string(kBadThumbprint));
    }
    // Must live until the signature is read below. Its destructor removes the data and the
    // signature on return and on any exception.
    const SigningFolder folder;
    const std::string input = folder.At(detached ? "body.json" : "data.txt");
    const std::string signature = folder.At(detached ? "body.sig" : "data.sig");
    folder.Write(detached ? "body.json" : "data.txt", data);
    std::vector<std::string> arguments = {"-sfsign", "-sign"};
    // "-detached" and "-add" exclude each other here: a detached signature leaves the data out,
    // while an attached one carries it along.
    if (detached) {
        arguments.emplace_back("-detached");
    }
    arguments.insert(arguments.end(), {"-in", input, "-out", signature, "-my", std::string(thumbprint)});
    if (!detached) {
        arguments.emplace_back("-add");
    }
    arguments.emplace_back("-addsigtime");
    const Output output = Run("csptest", arguments, std::move(cancel), CurrentTimeouts().Sign);
    // A detached signature fails with one fixed sentence. An attached one gets a sentence chosen
    // from the tool's output, with the error code as its cause.
    const auto failed = [&] {
        if (detached) {
            return IntegrationProblem(std::string(kOrderNotSigned));
        }
        return IntegrationProblem(Reason(output.Text),
                                  std::make_exception_ptr(std::logic_error("CryptoPro: " + Code(output.Text))));
    };
    struct TooLarge {};
    std::optional<std::string> bytes;
    // The exit code alone is not proof: the file must also exist, stay within kMaxSignature and
    // not be empty. With another code the file is not even opened.
    if (output.ExitCode == 0) {
        try {
            const auto tooLarge = [] { return std::make_exception_ptr(TooLarge{}); };
            // TooLarge is a local type, so the catch takes only what these callbacks raise;
            // file-system errors go on to the caller as they are.
            bytes = Paths::ReadBounded(signature, kMaxSignature, tooLarge, tooLarge, tooLarge, true);
        } catch (const TooLarge&) {
            throw failed();
        }
    }
    // An empty file is no signature either.
    if (!bytes || bytes->empty()) {
        throw failed();
    }
    return Base64::Encode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}

std::string CryptoProSigner::SignAttachedNow(std::string_view data, std::string_view thumbprint,
                                                std::stop_token cancel) {
    return Sign(data, thumbprint, false, std::move(cancel));
}

std::string CryptoProSigner::SignDetachedNow(std::string_view data, std::string_view thumbprint,
                                                std::stop_token cancel) {
    return Sign(data, thumbprint, true, std::move(cancel));
}

Task<std::vector<CryptoProSigner::Certificate>> CryptoProSigner::Certificates(std::stop_token cancel) {
    // The closure owns its stop token, and the task does not depend on the caller's copy.
    return Background([cancel = std::move(cancel)] { return CertificatesNow(cancel); });
}

Task<std::string> CryptoProSigner::SignAttached(std::string data, std::string thumbprint,
                                                std::stop_token cancel) {
    // The strings move into the closure because the blocking version takes views; those views
    // point at the closure's own copies, not at variables the caller may have dropped.
    return Background([data = std::move(data), thumbprint = std::move(thumbprint), cancel = std::move(cancel)] {
        return SignAttachedNow(data, thumbprint, cancel);
    });
}

Task<std::string> CryptoProSigner::SignDetached(std::string data, std::string thumbprint,
                                                std::stop_token cancel) {
    return Background([data = std::move(data), thumbprint = std::move(thumbprint), cancel = std::move(cancel)] {
        return SignDetachedNow(data, thumbprint, cancel);
    });
}

}  // namespace daduz
