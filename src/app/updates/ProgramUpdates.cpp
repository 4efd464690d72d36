/*
 * Finds, downloads, verifies and hands over new versions of the program, around one process-wide
 * State. Check fetches the signed feed on the pool and offers a release on the UI executor;
 * Download tests folder and space, then FetchArchive streams the archive to the work folder and
 * makes it pending once its signature holds. Workers change the status by posting to the UI
 * executor, and RaiseChanged tells the subscribers. AfterExit verifies the archive again, unpacks
 * it beside the program and starts the installer. A failed installation leaves a marker, which
 * CheckAtStart turns into InstallFailed. Configure comes before all of this.
 */
#include "app/updates/ProgramUpdates.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/updates/Appcast.h"
#include "app/updates/HttpsClient.h"
#include "app/updates/ProgramSwap.h"
#include "app/updates/ReleaseKey.h"
#include "app/updates/UpdateArchive.h"
#include "app/updates/UpdateSettings.h"
#include "app/updates/UpdateUnpack.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/Guid.h"
#include "core/base/LinkCheck.h"
#include "core/base/ProcessLaunch.h"
#include "core/base/ProgramFolder.h"
#include "core/document/Program.h"
#include "core/json/Json.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/FaultLog.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr const char* kSettingsFile = "runtime/profile/updates.json";
// Holds for reading and for writing, so AutoCheck can read back what it wrote.
constexpr size_t kSettingsLimit = 4'096;
// Bounds the feed and its signature file alike, whether local or downloaded.
constexpr size_t kFeedLimit = 1'048'576;
// An empty file in the work folder. AfterExit passes its path to the installer, and CheckAtStart
// looks for it.
constexpr const char* kMarker = "install-failed";

// Declared early because CheckAtStart starts it, while its body needs Check and stands further
// down.
Task<void> CheckIgnoringResult();

struct Handler {
    int id;
    std::function<void()> call;
};
using Handlers = std::vector<Handler>;

// The one state behind the static methods. FetchArchive runs on the pool and changes status,
// pending and received only through posts to the UI executor, so these fields have no lock. env is
// read from workers without a lock too and must not change while they run.
struct State {
    ProgramUpdates::Environment env;
    UpdateStatus status = UpdateStatus::None;
    std::optional<FeedItem> offered;
    std::optional<ProgramUpdates::Prepared> pending;
    int64_t received = 0, total = 0, required = 0;
    std::atomic<bool> installOnExit{false}, relaunch{false}, startChecked{false};
    std::mutex lock;  // the texts written from workers
    std::string failureText = ProgramUpdates::kNoConnection;
    // The network or file error behind a failed feed download. Newest replaces it with a general
    // InvalidDataError, so Failed looks here for the real cause.
    std::exception_ptr lastFailure;
    // The list is never changed in place: adding and removing store a new copy, so a reader can
    // walk the one it loaded without a lock.
    std::atomic<std::shared_ptr<const Handlers>> handlers{std::make_shared<const Handlers>()};
    std::atomic<int> nextId{1};
    // Asked at exit: a feed or an archive still coming in ends then, not at its time limit
    // (up to an hour for an archive, while the ended program's process waited for it).
    std::stop_source quit;
};

State& S() {
    static State* state = new State;  // worker threads may still post while the process ends
    return *state;
}

Executor& Ui() {
    Executor* ui = S().env.ui;
    return ui ? *ui : Executor::Current();
}

Executor& Pool() {
    Executor* pool = S().env.pool;
    return pool ? *pool : Executor::Pool();
}

// In these two states a release is already being fetched or waiting, so a check must not replace
// the offer or the status.
bool Busy(UpdateStatus status) {
    return status == UpdateStatus::Downloading || status == UpdateStatus::Ready;
}

void SetLastFailure(std::exception_ptr failure) {
    std::lock_guard guard(S().lock);
    S().lastFailure = std::move(failure);
}

// Escapes the slash too, as the text becomes a query value: "1.2+3/4" gives "1.2%2B3%2F4".
std::string PercentData(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

bool StartsWithFile(std::string_view address) {
    if (address.size() <= 6)
        return false;
    std::string head(address.substr(0, 7));
    for (char& c : head)
        c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return head == "file://";
}

// The feed's local file: regular files only, opened without waiting, at most 1 MiB.
std::string ReadLocalFeed(std::string_view address) {
    std::string path(address.substr(7));
    path = path.substr(0, path.find('?'));
    if (path.empty() || path.front() != '/')
        throw IoError("Список обновлений не найден: " + std::string(address));
    // One byte over the limit is let in, so the size test can tell a feed of exactly 1048576 bytes
    // from a longer one.
    const std::string text = FileBytes::ReadAll(path, kFeedLimit + 1);
    if (text.size() > kFeedLimit)
        throw InvalidDataError("Список обновлений слишком большой");
    return text;
}

template <class E>
bool Among(const std::exception_ptr& failure) {
    // A missing cause ends the recursion.
    if (!failure)
        return false;
    // Rethrows to learn the type. E is tried first, then the search goes on in the cause of an
    // IoError or in a nested exception; an exception with neither ends it with false.
    try {
        std::rethrow_exception(failure);
    } catch (const E&) {
        return true;
    } catch (const IoError& error) {
        return Among<E>(error.Cause());
    } catch (const std::nested_exception& nested) {
        return Among<E>(nested.nested_ptr());
    } catch (...) {
    }
    return false;
}

std::string NetworkPhrase(const std::exception_ptr& cause, const std::string& host) {
    // `cause` must not be null, as rethrowing a null exception_ptr is undefined. Only the
    // outermost exception is looked at, unlike in Among. Other errors give an empty text, for
    // which Failed puts kNoConnection.
    try {
        std::rethrow_exception(cause);
    } catch (const HttpRequestError& error) {
        switch (error.What()) {
            case HttpRequestError::Kind::Timeout:
                return fmt::format(
                    "Сервер {} не ответил за 20 с. Проверьте подключение к интернету и повторите.",
                    host);
            case HttpRequestError::Kind::Connect:
                return fmt::format(
                    "Не удалось подключиться к серверу {}. Проверьте подключение к интернету и "
                    "повторите.",
                    host);
            case HttpRequestError::Kind::Secure:
                return fmt::format(
                    "Не удалось установить защищённое соединение с сервером {}. Повторите позже.",
                    host);
            case HttpRequestError::Kind::Status:
                return fmt::format("Сервер {} ответил ошибкой {}. Повторите позже.", host,
                                   error.Status());
            case HttpRequestError::Kind::Transport:
                return fmt::format("Связь с сервером {} прервалась. Повторите позже.", host);
        }
    } catch (const OperationCancelled&) {
        return fmt::format(
            "Сервер {} не ответил за 20 с. Проверьте подключение к интернету и повторите.", host);
    } catch (...) {
    }
    return {};
}

int64_t FreeSpace(const std::string& path) {
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0)
        SafeFiles::Fail(errno, "Свободное место", path);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Both are widened before the multiplication.
    return static_cast<int64_t>(volume.f_bavail) * static_cast<int64_t>(volume.f_frsize);
}

// If the marker is already there, O_EXCL makes the open fail, which changes nothing: one marker
// says it all. The work folder must exist, as it is not created here.
void CreateMarker(const std::string& marker) {
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

std::string ProgramUpdates::Prepared::Text() const {
    return fmt::format("Prepared {{ File = {}, Item = {} }}", File, Title(Item));
}

ProgramUpdates::Environment ProgramUpdates::Environment::Standard(Executor& ui,
                                                                 const UpdateSettings& settings) {
    // updateSource and key are set together or not at all. With an unusable base or key both stay
    // unset, a line goes to FaultLog, and Check then answers 2 without touching the network.
    Environment env;
    env.ui = &ui;
    env.installedVersion = Program::UpdateVersion();
    env.programRoot = ProgramFolder::Path().string();
    env.installer = SafeFiles::Join(env.programRoot, kInstaller);
    const char* temp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR means /tmp.
    std::string folder = temp && *temp ? temp : "/tmp";
    try {
        // Resolved here because Download later puts the work path through LinkCheck::NoLinks. If
        // resolving throws, the folder stays as it was given.
        folder = Paths::RealPath(folder);
    } catch (...) {
    }
    env.work = SafeFiles::Join(folder, "Daduz Dorvane updates");
    env.domain = settings.domain;
    env.trustFile = settings.trust;
    if (!settings.updates.empty()) {
        const auto base = UpdateSettings::UpdateBase(settings.updates);
        const auto key = Ed25519Verifier::ParseKey(settings.updateKey);
        if (!base)
            FaultLog::Remember("updates: the update base is not an https address ending in /updates");
        else if (!key)
            FaultLog::Remember("updates: the update key is not 44 base64 characters of 32 bytes");
        else
            env.updateSource = *base, env.key = key;
    }
    return env;
}

// Call this on the UI thread before any check or download. The executor is settled here once, so
// workers that call Ui() later get this one rather than asking for their own current one.
void ProgramUpdates::Configure(Environment environment) {
    if (!environment.ui)
        environment.ui = &Executor::Current();
    S().env = std::move(environment);
}

const ProgramUpdates::Environment& ProgramUpdates::Current() { return S().env; }

void ProgramUpdates::ResetForTesting() {
    State& s = S();
    s.status = UpdateStatus::None;
    s.offered.reset();
    s.pending.reset();
    s.received = s.total = s.required = 0;
    // nextId runs on, so an id handed out before the reset cannot match a handler added after it.
    s.installOnExit = s.relaunch = s.startChecked = false;
    std::lock_guard guard(s.lock);
    s.failureText = kNoConnection;
    s.lastFailure = nullptr;
    s.handlers.store(std::make_shared<const Handlers>());
    // A stop_source stays stopped once asked, so without a new one later downloads would get a
    // token that has already fired.
    s.quit = std::stop_source();
}

UpdateStatus ProgramUpdates::Status() { return S().status; }
// This and Pending return references into State, which a later UI task may change; copy the value
// to keep it.
const std::optional<FeedItem>& ProgramUpdates::Offered() { return S().offered; }
const std::optional<ProgramUpdates::Prepared>& ProgramUpdates::Pending() { return S().pending; }
// Returns a copy made under the lock, as a worker may be writing a new text.
std::string ProgramUpdates::FailureText() {
    std::lock_guard guard(S().lock);
    return S().failureText;
}
int64_t ProgramUpdates::Received() { return S().received; }
int64_t ProgramUpdates::Total() { return S().total; }
int64_t ProgramUpdates::Required() { return S().required; }
bool ProgramUpdates::InstallOnExit() { return S().installOnExit; }
void ProgramUpdates::SetInstallOnExit(bool value) { S().installOnExit = value; }
bool ProgramUpdates::RelaunchAfterInstall() { return S().relaunch; }
void ProgramUpdates::SetRelaunchAfterInstall(bool value) { S().relaunch = value; }

// Builds a longer copy of the list and swaps it in. The returned id is what RemoveChanged takes.
int ProgramUpdates::AddChanged(std::function<void()> handler) {
    const int id = S().nextId++;
    auto current = S().handlers.load();
    while (true) {
        auto next = std::make_shared<Handlers>(*current);
        // Copied, not moved, because a lost race runs this loop again and needs the handler once
        // more.
        next->push_back({id, handler});
        // On failure `current` is loaded with the newest list, so the next round builds on the
        // other thread's change instead of dropping it.
        if (S().handlers.compare_exchange_weak(current, std::shared_ptr<const Handlers>(next)))
            return id;
    }
}

// An id that is not in the list changes nothing. A RaiseChanged already under way holds the former
// list and may still call the removed handler.
void ProgramUpdates::RemoveChanged(int id) {
    auto current = S().handlers.load();
    while (true) {
        auto next = std::make_shared<Handlers>(*current);
        std::erase_if(*next, [id](const Handler& h) { return h.id == id; });
        if (S().handlers.compare_exchange_weak(current, std::shared_ptr<const Handlers>(next)))
            return;
    }
}

void ProgramUpdates::RaiseChanged() {
    // Holding this list lets handlers add or remove subscriptions while they are being called. An
    // exception from one handler passes to the caller, and those after it are not called.
    const auto handlers = S().handlers.load();
    for (const Handler& handler : *handlers)
        handler.call();
}

// Answers true unless the file plainly says false: a missing, oversized, malformed or unreadable
// file, or a value that is not a boolean, leaves the check switched on.
bool ProgramUpdates::AutoCheck() {
    try {
        const std::string path = Paths::At(kSettingsFile);
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || st.st_size > static_cast<off_t>(kSettingsLimit))
            return true;
        const std::string bytes = FileBytes::ReadAll(path, kSettingsLimit + 1);
        // Tested again after the read, as the file may have grown since stat.
        if (bytes.size() > kSettingsLimit)
            return true;
        const JsonValue root = StrictJson::ParseComposition(bytes);
        const JsonValue* value = root.Find("autoCheck");
        if (!value || value->IsNull() || !value->IsBool())
            return true;
        return value->AsBool();
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const JsonFormatError&) {
    } catch (const PraloError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    return true;
}

// Replaces the whole file with an object of this one key. Unlike the reading overload it lets
// errors through, so the caller learns that the choice was not saved.
void ProgramUpdates::AutoCheck(bool value) {
    const std::string path = Paths::At(kSettingsFile);
    SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
    JsonValue root = JsonValue::MakeObject();
    root.Set("autoCheck", JsonValue::Bool(value));
    Paths::Atomic(path, JsonWriter::Compact(root), kSettingsLimit);
}

// Reports a failed installation, clears out old downloads and schedules the first check. The
// exchange lets only the first call in the process do this.
void ProgramUpdates::CheckAtStart() {
    if (S().startChecked.exchange(true))
        return;
    const std::string work = Work();
    struct stat st;
    const bool present = ::lstat(work.c_str(), &st) == 0;
    // A link in place of the work folder is left alone, so nothing is deleted through it.
    if (present && !S_ISLNK(st.st_mode)) {
        const std::string marker = SafeFiles::Join(work, kMarker);
        if (::lstat(marker.c_str(), &st) == 0) {
            // Deleted at once, so one failure is reported at one start and not at each later one.
            Delete(marker);
            S().status = UpdateStatus::InstallFailed;
        }
        try {
            UniqueFd folder = SafeFiles::OpenFolder(work);
            const auto now = std::chrono::system_clock::now();
            // Seven days, measured by the last change. An archive that another running copy is
            // still writing has a fresh time and is spared.
            const auto oldest = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24 * 7));
            for (const char* pattern : {"update-", "install."}) {
                for (const std::string& name : SafeFiles::List(folder.Get(), work)) {
                    const bool archive = std::string_view(pattern) == "update-";
                    // rfind from position 0 tests the prefix. "update-" names must also end in
                    // ".zip", and 11 is the length of both together; "install." names need the
                    // prefix only.
                    if (name.rfind(pattern, 0) != 0 ||
                        (archive && (name.size() < 11 || name.compare(name.size() - 4, 4, ".zip") != 0)))
                        continue;
                    struct stat file;
                    if (::fstatat(folder.Get(), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0)
                        return;
                    // Only regular files go; a folder or a link with a matching name stays.
                    if (S_ISREG(file.st_mode) && file.st_mtime < oldest)
                        ::unlinkat(folder.Get(), name.c_str(), 0);
                }
            }
        } catch (const IoError&) {
        } catch (const PraloError&) {
        }
    }
    if (!AutoCheck() || S().env.updateSource.empty())
        return;
    // Taken on the calling thread, because the thread below is not the UI's. The executor must
    // outlive the delay, as the detached thread posts to it.
    Executor* ui = &Ui();
    const auto delay = S().env.startDelay;
    std::thread([ui, delay] {
        std::this_thread::sleep_for(delay);
        ui->Post([ui] { Start(CheckIgnoringResult(), *ui); });
    }).detach();
}

namespace {

// At most one of the two is set; neither means that the feed was read and holds nothing newer.
struct CheckOutcome {
    std::optional<FeedItem> item;
    std::exception_ptr failure;
};

// The failures a check reports through FailureText; any other reaches the caller.
CheckOutcome NewestCaught(const std::string& source) {
    CheckOutcome outcome;
    try {
        outcome.item = ProgramUpdates::Newest(source);
    } catch (const HttpRequestError&) {
        outcome.failure = std::current_exception();
    } catch (const IoError&) {
        outcome.failure = std::current_exception();
    } catch (const OperationCancelled&) {
        outcome.failure = std::current_exception();
    } catch (const XmlFormatError&) {
        outcome.failure = std::current_exception();
    } catch (const InvalidDataError&) {
        outcome.failure = std::current_exception();
    }
    return outcome;
}

// GCC 12 destroys a lambda made inside a co_await expression twice: every lambda a flow
// hands on is made here, in plain functions.
Task<CheckOutcome> NewestOnPool(std::string source) {
    // The source is captured by value, because the work goes on after this function has returned.
    return Background([source] { return NewestCaught(source); }, Pool());
}

// Stores the result of a check on the UI executor; an empty item clears an earlier offer.
Task<void> Offer(std::optional<FeedItem> item) {
    return ProgramUpdates::OnUi([item = std::move(item)] {
        // Asked again although Check has asked: a download may have begun while the feed was on
        // its way, and its release must stay the offered one.
        if (Busy(S().status))
            return;
        S().offered = item;
        // A failed installation stays said until the user answers it ("Повторить" or "Позже"):
        // the check three seconds after the start would otherwise hide it at once.
        if (S().status == UpdateStatus::InstallFailed)
            return;
        S().status = item ? UpdateStatus::Available : UpdateStatus::None;
    });
}

// Takes Check's result. 1 also comes back while a download runs or an archive waits, and the
// status test keeps that from starting another. 0 changes nothing.
Task<void> DownloadWhenFound(int result) {
    return ProgramUpdates::OnUi([result] {
        // A failed installation is kept over the release the check found: a retry downloads it.
        if (result == 1 && (S().status == UpdateStatus::Available || S().status == UpdateStatus::InstallFailed))
            ProgramUpdates::Download();
        else if (result == 2)
            ProgramUpdates::Set(UpdateStatus::DownloadFailed);
    });
}

// A failed check at the start is not pressed on the user: Check writes the failure text but leaves
// the status alone, and the result is dropped here.
Task<void> CheckIgnoringResult() { (void)co_await ProgramUpdates::Check(); }

}  // namespace

// Gives 1 when a release was found or one is already in hand, 0 when there is nothing newer, and 2
// when no source is set or the check failed.
Task<int> ProgramUpdates::Check() {
    if (Busy(S().status))
        co_return 1;
    if (S().env.updateSource.empty())
        co_return 2;
    // Cleared first, or Failed would explain this check by the error of an earlier one.
    SetLastFailure(nullptr);
    CheckOutcome outcome = co_await NewestOnPool(S().env.updateSource);
    if (outcome.failure) {
        // The earlier offer and status stay as they were; only the failure text changes.
        Failed(outcome.failure);
        co_return 2;
    }
    const bool found = outcome.item.has_value();
    co_await Offer(std::move(outcome.item));
    co_return found ? 1 : 0;
}

// Downloads the feed and its signature, verifies, and only then parses and filters. Runs on a pool
// thread, so it reads env but changes no offer or status. No suitable release gives an empty
// result, while an unread or unverified feed throws.
std::optional<FeedItem> ProgramUpdates::Newest(const std::string& updateSource) {
    const std::string feed = updateSource + "/" + kPlatform + "/appcast.xml";
    if (!S().env.key)
        throw InvalidDataError("Список обновлений не прочитан или его подпись не совпала");
    const Ed25519Verifier verifier(*S().env.key);
    // A failing download gives no text; the failure itself stays in LastFailure.
    std::optional<std::string> text;
    try {
        text = DownloadFeed(feed, feed);
        const std::string signature = DownloadFeed(feed + ".signature", feed);
        // The signature is a text file and may end in a line break, which must not reach the
        // verifier. The cast matters, as isspace is undefined for negative values.
        std::string trimmed = signature;
        while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
            trimmed.pop_back();
        // Checked before Appcast::Parse sees the text, so unsigned XML is never parsed.
        if (!verifier.Verify(*text, trimmed))
            text.reset();
    } catch (const HttpRequestError&) {
        text.reset();
    } catch (const OperationCancelled&) {
        text.reset();
    } catch (const IoError&) {
        text.reset();
    }
    // A failed download, a wrong signature and an empty feed end in the same error; the text shown
    // for them differs through lastFailure.
    if (!text || text->empty())
        throw InvalidDataError("Список обновлений не прочитан или его подпись не совпала");
    std::vector<FeedItem> items = Appcast::Parse(*text);
    items = ReleaseFilter(S().env.installedVersion).GetFilteredAppCastItems(std::move(items));
    items = ReleaseFilter::ForPlatform(std::move(items), kPlatform);
    if (items.empty())
        return std::nullopt;
    // The filters' order decides which release is offered.
    return items.front();
}

std::string ProgramUpdates::DownloadFeed(const std::string& address, const std::string& feed) {
    // Only the feed itself carries the installed version; the address of the signature goes out
    // unchanged.
    const std::string request =
        address == feed ? address + "?version=" + PercentData(S().env.installedVersion) : address;
    try {
        if (StartsWithFile(request)) {
            // A local feed only where the update base itself is local.
            if (!StartsWithFile(S().env.updateSource))
                throw InvalidDataError("Список обновлений не прочитан или его подпись не совпала");
            return ReadLocalFeed(request);
        }
        std::string body;
        HttpsClient::Options options;
        options.trustFile = S().env.trustFile;
        options.timeout = S().env.feedTimeout;
        options.stop = S().quit.get_token();
        HttpsClient::Get(request, options,
                         {nullptr, [&body](const char* data, size_t size) {
                              // Tested before the bytes are added, so the body cannot pass the
                              // limit: with 1048000 bytes in hand a piece of 1000 ends the
                              // request.
                              if (body.size() + size > kFeedLimit)
                                  throw InvalidDataError("Список обновлений слишком большой");
                              body.append(data, size);
                          }});
        return body;
    } catch (const HttpRequestError&) {
        // Recorded before it goes on, because Newest swallows these three kinds. InvalidDataError
        // is not recorded; it reaches Check as it is.
        SetLastFailure(std::current_exception());
        throw;
    } catch (const OperationCancelled&) {
        SetLastFailure(std::current_exception());
        throw;
    } catch (const IoError&) {
        SetLastFailure(std::current_exception());
        throw;
    }
}

// Turns a failure into the text for the user. `error` must not be null, as it is rethrown when
// nothing was recorded.
void ProgramUpdates::Failed(const std::exception_ptr& error) {
    std::exception_ptr cause;
    {
        std::lock_guard guard(S().lock);
        // The recorded error comes first, since `error` from a check is often just the general one
        // from Newest. It is copied out so that the text is built without the lock.
        cause = S().lastFailure ? S().lastFailure : error;
    }
    const std::string host = ServerHost();
    std::string text;
    // Malformed data is blamed on the server's list, unless an HTTP error lies in the chain; then
    // the network text is more exact.
    if (Among<XmlFormatError>(cause) ||
        (Among<InvalidDataError>(cause) && !Among<HttpRequestError>(cause))) {
        text = "Сервер " + host + " прислал неполный список обновлений. Повторите позже.";
    } else {
        text = NetworkPhrase(cause, host);
        if (text.empty())
            text = kNoConnection;
    }
    std::lock_guard guard(S().lock);
    S().failureText = text;
}

std::string ProgramUpdates::Title(const FeedItem& item) {
    return "Daduz Dorvane " + (item.shortVersion.empty() ? item.version : item.shortVersion);
}

std::string ProgramUpdates::Megabytes(int64_t bytes) {
    int64_t mb = 0;
    if (bytes > 0)
        mb = bytes / 1'048'576 + (bytes % 1'048'576 >= 524'288 ? 1 : 0);  // halves up, no overflow
    // 1572864 bytes are 1 MiB and exactly half of another, which shows as 2; one byte less shows
    // as 1. Zero and negative sizes show as 0.
    return std::to_string(mb < 1 ? 0 : mb) + " МБ";
}

// Falls back to the configured domain when the source has no host, as with an empty or local one.
std::string ProgramUpdates::ServerHost() {
    const std::string host = HttpsClient::Host(S().env.updateSource);
    return host.empty() ? S().env.domain : host;
}

std::string ProgramUpdates::Work() { return S().env.work; }
std::string ProgramUpdates::ProgramRoot() { return S().env.programRoot; }

bool ProgramUpdates::FromDiskImage() { return CannotReplace(ProgramRoot()); }

// True when the program cannot exchange its own folder. The folder must be absolute, outside /usr
// and writable, and its parent must let entries be made and removed, because the staging folder
// and the renames need that.
bool ProgramUpdates::CannotReplace(const std::string& rootPath) {
    std::string root = rootPath;
    // Without this "/usr/" would not equal "/usr". A lone "/" is kept.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // The slash in the prefix matters: "/usr/lib/app" is refused, "/usrdata/app" is not.
    if (root.empty() || root.front() != '/' || root == "/usr" || root.rfind("/usr/", 0) == 0)
        return true;  // the package manager's, replaced only by it
    if (::access(root.c_str(), W_OK) != 0)
        return true;
    const std::string probe =
        SafeFiles::Join(SafeFiles::Parent(root), ".Daduz Dorvane write-" + Guid::New().Hex());
    // Tried for real in the parent folder, under a fresh name that meets no existing entry.
    if (::mkdir(probe.c_str(), 0700) != 0)
        return true;
    return ::rmdir(probe.c_str()) != 0;
}

// Puts a failure aside: back to the offer if there is one, otherwise to None. The change is
// posted, so the status is still the old one when this returns.
void ProgramUpdates::Later() {
    State& s = S();
    const auto back = [&] { Set(s.offered ? UpdateStatus::Available : UpdateStatus::None); };
    struct stat st;
    switch (s.status) {
        case UpdateStatus::DownloadFailed:
        case UpdateStatus::VerifyFailed:
        case UpdateStatus::NoSpace:
            back();
            break;
        case UpdateStatus::InstallFailed:
            // The downloaded archive is still there, so it can be installed without another
            // download.
            if (s.pending && ::lstat(s.pending->File.c_str(), &st) == 0)
                Set(UpdateStatus::Ready);
            else
                back();
            break;
        default:
            // The status stays, but the handlers still run.
            RaiseChanged();
    }
}

// Posts even from the UI thread, so callers must not expect the new status on the next line.
void ProgramUpdates::Set(UpdateStatus status) {
    Ui().Post([status] {
        S().status = status;
        RaiseChanged();
    });
}

// Runs `action` on the UI executor and finishes when it and the change handlers are done. An
// exception from either reaches the awaiting flow.
Task<void> ProgramUpdates::OnUi(std::function<void()> action) {
    CompletionSource<void> source;
    // The wait is set up before the post, as the action may finish on another thread at once.
    auto done = source.Wait();
    Ui().Post([source, action = std::move(action)]() mutable {
        try {
            action();
            RaiseChanged();
            source.SetResult();
        } catch (...) {
            source.SetException(std::current_exception());
        }
    });
    co_await std::move(done);
}

void ProgramUpdates::Post(std::function<void()> action) { Ui().Post(std::move(action)); }

// Expects the UI thread, as it writes the state directly. Does nothing without an offer, during a
// download, or when an archive is already pending.
void ProgramUpdates::Download() {
    State& s = S();
    if (!s.offered || s.status == UpdateStatus::Downloading || s.pending)
        return;
    // A folder the package manager owns is not replaced by the program itself.
    if (FromDiskImage())
        return;
    const int64_t length = s.offered->length;
    // The length comes from the feed. The upper bound also limits the tripled value below.
    if (length < 1 || length > UpdateArchive::kMaxLength) {
        Set(UpdateStatus::InstallFailed);
        return;
    }
    s.received = 0;
    s.total = length;
    s.required = 3 * length;
    try {
        // Checked before any folder is created, so nothing is made along a refused path.
        LinkCheck::NoLinks(s.env.work);
        SafeFiles::CreateFolders(s.env.work, 0700);
        // The archive goes to the work folder and the unpacked version beside the program,
        // possibly on two volumes. The fuller one decides: an archive of 100 MB asks for 300 MB
        // free on each.
        if (std::min(FreeSpace(s.env.work), FreeSpace(s.env.programRoot)) < s.required) {
            Set(UpdateStatus::NoSpace);
            return;
        }
        // Written directly rather than through Set, so a second call right after this one already
        // sees Downloading and returns.
        s.status = UpdateStatus::Downloading;
        RaiseChanged();
        // The worker gets its own copy of the item, since the offer lives in State and may change.
        Pool().Post([item = *s.offered] { FetchArchive(item); });
    } catch (const IoError&) {
        Set(UpdateStatus::DownloadFailed);
    } catch (const PraloError&) {
        Set(UpdateStatus::DownloadFailed);
    } catch (const std::invalid_argument&) {
        Set(UpdateStatus::DownloadFailed);
    }
}

// Runs on the pool. Streams the body into a new file, checks length and signature, and posts the
// outcome; each handled failure ends in a status the user can answer.
void ProgramUpdates::FetchArchive(FeedItem item) {
    const Environment& env = S().env;
    const std::string path = SafeFiles::Join(env.work, "update-" + Guid::New().Hex() + ".zip");
    bool kept = false;
    // Tells whether the file is this call's own, so that a failed open does not lead to deleting
    // another's.
    bool created = false;
    try {
        if (item.url.empty())
            throw std::invalid_argument("the offered release has no address");
        UniqueFd folder = SafeFiles::OpenFolder(env.work);
        // O_EXCL with a fresh name means that an existing file is never overwritten.
        UniqueFd file = SafeFiles::OpenAt(folder.Get(), SafeFiles::Name(path),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600, path);
        created = true;
        UpdateArchive::Copy copy(
            item.length,
            [&](const char* data, size_t size) {
                SafeFiles::WriteAll(file.Get(), std::string_view(data, size), path);
            },
            [](int64_t written) {
                Post([written] {
                    S().received = written;
                    RaiseChanged();
                });
            });
        HttpsClient::Options options;
        options.trustFile = env.trustFile;
        options.timeout = env.archiveTimeout;
        options.stop = S().quit.get_token();
        HttpsClient::Get(item.url, options,
                         {[&](int64_t declared) {
                              // A wrong length ends the request before the body is stored. -1
                              // means that the server named none, and that passes here.
                              if (declared >= 0 && declared != item.length)
                                  throw InvalidDataError("Длина обновления не та, что в списке");
                          },
                          [&](const char* data, size_t size) { copy.Take(data, size); }});
        copy.Finish();
        // No fsync: the archive is read back and verified before it is used, and again at exit.
        file.Close(path);
        if (VerifiedBytes(item, path)) {
            kept = true;
            Post([path, item] {
                // The archive and the status change in one UI task, so handlers never see this
                // Ready without its pending archive.
                S().pending = Prepared{path, item};
                S().status = UpdateStatus::Ready;
                RaiseChanged();
            });
        } else {
            Set(UpdateStatus::VerifyFailed);
        }
    } catch (const InvalidDataError&) {
        // Wrong data, including a refused redirect, counts as a failed installation and not as a
        // failed connection, so no network text is written.
        Set(UpdateStatus::InstallFailed);
    } catch (const std::invalid_argument&) {
        Failed(std::current_exception());
        Set(UpdateStatus::DownloadFailed);
    } catch (const IoError&) {
        Failed(std::current_exception());
        Set(UpdateStatus::DownloadFailed);
    } catch (const HttpRequestError&) {
        Failed(std::current_exception());
        Set(UpdateStatus::DownloadFailed);
    } catch (const OperationCancelled&) {
        Failed(std::current_exception());
        Set(UpdateStatus::DownloadFailed);
    } catch (const PraloError&) {
        Failed(std::current_exception());
        Set(UpdateStatus::DownloadFailed);
    }
    // Whatever was not accepted is removed here, a partial file included.
    if (created && !kept)
        Delete(path);
}

// Returns the very bytes that were checked, so that a caller can use them without reading the file
// again. Empty without a key.
std::optional<std::string> ProgramUpdates::VerifiedBytes(const FeedItem& item,
                                                         const std::string& path) {
    if (!S().env.key)
        return std::nullopt;
    return UpdateArchive::SignedSnapshot(path, item.length, item.signature,
                                         Ed25519Verifier(*S().env.key));
}

// Failure is ignored, so a file that is already gone is no error.
void ProgramUpdates::Delete(const std::string& path) { ::unlink(path.c_str()); }

// Takes the shortest way on: the archive already downloaded, then the known offer, then a new
// check with a download after it.
void ProgramUpdates::Retry() {
    State& s = S();
    struct stat st;
    if (s.status == UpdateStatus::InstallFailed && s.pending &&
        ::lstat(s.pending->File.c_str(), &st) == 0) {
        Set(UpdateStatus::Ready);
    } else if (s.offered) {
        Download();
    } else {
        Start(CheckThenDownload(), Ui());
    }
}

Task<void> ProgramUpdates::CheckThenDownload() {
    const int result = co_await Check();
    co_await DownloadWhenFound(result);
}

// The last step of the running program. It installs only when the archive is ready and the user
// chose installation or relaunch; in every case it gives up the pending archive.
void ProgramUpdates::AfterExit() {
    State& s = S();
    // Comes first, so that transfers under way end even when nothing is pending.
    s.quit.request_stop();
    if (!s.pending)
        return;
    const std::string marker = SafeFiles::Join(s.env.work, kMarker);
    std::optional<std::string> staging;
    if (s.status == UpdateStatus::Ready && (s.installOnExit || s.relaunch)) {
        try {
            // The file lay in the work folder since its download, so it is verified again, and
            // unpacking uses these bytes in memory rather than the file.
            std::optional<std::string> bytes = VerifiedBytes(s.pending->Item, s.pending->File);
            if (!bytes)
                throw InvalidDataError("Обновление изменилось после загрузки");
            const std::string root = s.env.programRoot;
            // Placed beside the program folder, so that the installer can exchange the two by
            // rename.
            staging = SafeFiles::Join(SafeFiles::Parent(root),
                                      ".Daduz Dorvane update-" + Guid::New().Hex());
            if (::mkdir(staging->c_str(), 0700) != 0) {
                const std::string shown = *staging;
                // The folder was not made by this call, so the cleanup below must not remove it.
                staging.reset();
                SafeFiles::Fail(errno, "Папка обновления", shown);
            }
            const std::string fresh = UpdateUnpack::Unpack(*bytes, *staging, s.pending->Item.version,
                                                           s.env.installedVersion);
            // Frees the whole archive before the installer starts.
            bytes.reset();
            // The installer waits for this very process; the start time tells it from a later one
            // with the same id.
            const auto started = ProgramSwap::StartTime(::getpid());
            if (!started)
                throw IoError("Время запуска программы не прочитано");
            // An old marker must go before the start: once the installer runs, it may write its
            // own, and that one must stay.
            Delete(marker);
            ProcessLaunch::Start(s.env.installer,
                                 {std::to_string(::getpid()), std::to_string(*started), root,
                                  fresh, s.relaunch ? "1" : "0", *staging, marker},
                                 true);
            // From here the staging folder belongs to the installer. Without this reset the
            // cleanup below would remove the new version before it is installed.
            staging.reset();
        } catch (const IoError&) {
            // As in the handlers below, the program is ending and can show nothing, so the next
            // start reports the failure.
            CreateMarker(marker);
        } catch (const InvalidDataError&) {
            CreateMarker(marker);
        } catch (const JsonFormatError&) {
            CreateMarker(marker);
        } catch (const PraloError&) {
            CreateMarker(marker);
        } catch (const std::invalid_argument&) {
            CreateMarker(marker);
        } catch (const std::filesystem::filesystem_error&) {
            CreateMarker(marker);
        }
    }
    // Copied first, since the reset destroys the item that holds the path.
    const std::string file = s.pending->File;
    s.pending.reset();
    Delete(file);
    // Still set only when something failed after the folder was made and before the installer took
    // it over.
    if (staging) {
        try {
            UniqueFd parent = SafeFiles::OpenFolder(SafeFiles::Parent(*staging));
            SafeFiles::RemoveTree(parent.Get(), SafeFiles::Name(*staging), *staging);
        } catch (const IoError&) {
        } catch (const PraloError&) {
        }
    }
}

}  // namespace daduz
