/*
 * Turns a Google Sheets link into a CSV export address, downloads it over HTTPS with libcurl, and
 * refreshes library tables that came from such links. CsvAddress picks the address, DownloadWithin
 * runs one Request per redirect hop under a shared deadline, and the curl callbacks fill an Answer
 * that decides the outcome. RefreshGoogle lets one read per table id run at a time, and ReadGoogle
 * stores the new table or records a problem for it. The window state must outlive both coroutines,
 * since they hold it by reference across their awaits.
 */
#include "data/GoogleSheets.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>

#include "core/base/TextForms.h"
#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/culture/R.h"
#include "data/DataWindowState.h"
#include "data/TableReader.h"
#include "data/TableText.h"

namespace daduz {

const std::string GoogleSheets::kNotALink =
    "Это не ссылка на Google Таблицу. Скопируйте ссылку в «Настройках доступа».";
const std::string GoogleSheets::kNoSheetId =
    "В ссылке нет номера таблицы. Скопируйте ссылку заново из адресной строки таблицы";
const std::string GoogleSheets::kNoAccess =
    "Нет доступа к таблице. Откройте доступ «Все, у кого есть ссылка».";
const std::string GoogleSheets::kNotFound =
    "Таблица или лист по ссылке не найдены. Скопируйте ссылку заново, открыв нужный лист";
const std::string GoogleSheets::kFailed =
    "Не удалось получить таблицу Google. Проверьте ссылку и доступ к таблице, затем попробуйте ещё "
    "раз.";
const std::string GoogleSheets::kTooLarge =
    "Таблица больше 20 МБ. Оставьте в ней только нужные строки и столбцы";
const std::string GoogleSheets::kEmpty = "В таблице нет данных.";
const std::string GoogleSheets::kGone = "Таблицы уже нет в программе.";
const std::string GoogleSheets::kOffline =
    "Нет доступа к Google Таблице без интернета — подключитесь к сети и повторите загрузку.";

namespace {

// curl's global set-up must come before its other calls and is not thread-safe in every build.
// Downloads run in the background, so call_once makes concurrent first users wait for a single
// initialisation.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlHandle {
    CURLU* url = curl_url();
    ~UrlHandle() { curl_url_cleanup(url); }
    UrlHandle() = default;
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;

    bool Set(std::string_view text) {
        return url && curl_url_set(url, CURLUPART_URL, std::string(text).c_str(), 0) == CURLUE_OK;
    }
    // An absent part is reported by curl as an error and becomes an empty string here, so callers
    // can't tell a missing part from an empty one. The text is allocated by curl and has to go
    // back through curl_free.
    std::string Get(CURLUPart part) const {
        char* value = nullptr;
        if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) {
            return {};
        }
        std::string out(value);
        curl_free(value);
        return out;
    }
};

// The parts of an absolute URL as the link rules read them.
struct Url {
    std::string scheme;
    std::string host;  // lower case
    std::string path;
    std::string query;
    std::string fragment;
    std::string user;  // user-info, password included; empty when none
    std::string port;  // as written; empty when none
    std::string full;  // the whole address as it is requested (no fragment)
};

// Setting a base first makes curl resolve the text against it, so a relative Location such as
// "/a?b=1" keeps the base's scheme and host. Without a base a relative text fails and gives
// nullopt.
std::optional<Url> Parse(std::string_view text, const std::string& base = {}) {
    GlobalInit();
    UrlHandle handle;
    if (!base.empty() && !handle.Set(base)) {
        return std::nullopt;
    }
    if (!handle.Set(text)) {
        return std::nullopt;
    }
    Url out;
    out.scheme = TextForms::LowerAscii(handle.Get(CURLUPART_SCHEME));
    out.host = TextForms::LowerAscii(handle.Get(CURLUPART_HOST));
    out.path = handle.Get(CURLUPART_PATH);
    out.query = handle.Get(CURLUPART_QUERY);
    out.fragment = handle.Get(CURLUPART_FRAGMENT);
    out.user = handle.Get(CURLUPART_USER) + handle.Get(CURLUPART_PASSWORD);
    out.port = handle.Get(CURLUPART_PORT);
    // The fragment has been saved by now; it is cleared so that the full address goes out without
    // it.
    curl_url_set(handle.url, CURLUPART_FRAGMENT, nullptr, 0);
    out.full = handle.Get(CURLUPART_URL);
    return out;
}

// Empty pieces are dropped, so the leading slash of a path does not shift the indexes:
// "/spreadsheets/d/ID/edit" gives spreadsheets, d, ID, edit. The result holds views into the text,
// which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// The id is pasted into a new address unescaped, so only characters that need no escaping in a
// path are accepted. The minimum of 10 also keeps the "e" segment of a published link from passing
// as an id.
bool ValidSheetId(std::string_view id) {
    if (id.size() < 10 || id.size() > 200) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// The last "gid=<1 to 19 digits>" among the query's and fragment's parts.
std::optional<std::string> SheetNumber(const Url& url) {
    std::optional<std::string> number;
    // The query goes first, so a number in the fragment wins: "gid=0" in the query and "gid=123"
    // after the hash give 123.
    const std::string parts = url.query + "&" + url.fragment;
    for (std::string_view part : Split(parts, '&')) {
        // "gid=" takes 4 characters, so sizes 5 to 23 leave 1 to 19 for digits. Any other part is
        // passed over and does not clear a number found earlier.
        if (part.size() >= 5 && part.size() <= 23 && part.substr(0, 4) == "gid=" &&
            TextScan::SkipDigits(part, 4) == part.size()) {
            number = std::string(part.substr(4));
        }
    }
    return number;
}

bool IpLiteral(const std::string& host) {
    unsigned char address[16];
    // URLs write an IPv6 host in square brackets, which inet_pton does not accept: "[::1]" is
    // tested as "::1". The 16-byte buffer holds either address family.
    const std::string bare =
        host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
    return inet_pton(AF_INET, bare.c_str(), address) == 1 ||
           inet_pton(AF_INET6, bare.c_str(), address) == 1;
}

bool AllowedRedirect(const Url& url) {
    // Only the plain host on the standard port: a user-info part, another port or an address
    // could take the download to somewhere the host name does not say.
    if (url.scheme != "https" || !url.user.empty() || (!url.port.empty() && url.port != "443") ||
        IpLiteral(url.host)) {
        return false;
    }
    // The leading dot makes the match fall on a label boundary. A host that merely ends in the
    // same letters is refused, and so is the bare content domain, because the host must be longer
    // than the suffix.
    const std::string suffix = "." + std::string(GoogleSheets::kContentDomain);
    const bool allowed = url.host == GoogleSheets::kHost ||
                         (url.host.size() > suffix.size() &&
                          url.host.compare(url.host.size() - suffix.size(), suffix.size(), suffix) == 0);
    // A redirect to a sign-in page means the sheet is not open to link holders. Refusing it lets
    // DownloadWithin report missing access instead of fetching a login form.
    const bool signIn = url.host.substr(0, url.host.find('.')) == "accounts" ||
                        url.path.find("/ServiceLogin") != std::string::npos;
    return allowed && !signIn;
}

// One process-wide share of connections, DNS answers and TLS sessions between downloads.
class Share {
  public:
    static CURLSH* Get() {
        // A function-local static is initialised once even when several downloads arrive together,
        // and its address stays fixed, as curl keeps it as the callbacks' user data.
        static Share share;
        return share.handle_;
    }

  private:
    Share() {
        GlobalInit();
        handle_ = curl_share_init();
        curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &Lock);
        curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &Unlock);
        curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // curl calls this around its use of shared data. Each kind of data has its own mutex, and the
    // access mode is ignored, so readers exclude one another too. Unlock must compute the same
    // index.
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->locks_[static_cast<size_t>(data) % kLocks].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Share*>(self)->locks_[static_cast<size_t>(data) % kLocks].unlock();
    }

    static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* handle_ = nullptr;
    std::array<std::mutex, kLocks> locks_;
};

// What one request gave: the answer's status and headers, and its body when it was read.
struct Answer {
    long status = 0;
    std::string location;
    std::string contentType;
    std::optional<unsigned long long> contentLength;
    std::string body;
    bool tooLarge = false;     // declared or read past the limit
    bool headersOnly = false;  // we stopped after the headers on purpose
    std::stop_token stop;
    std::chrono::steady_clock::time_point deadline;
};

// The name must be given in lower case, as only the line's side is folded. "Content-Type:
// text/csv\r\n" with "content-type" gives "text/csv". The colon has to follow the name directly,
// so a longer header with the same beginning does not match. An empty result covers both no match
// and an empty value.
std::string_view HeaderValue(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':' ||
        TextForms::LowerAscii(line.substr(0, name.size())) != name) {
        return {};
    }
    std::string_view value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
        value.remove_suffix(1);
    }
    return value;
}

// Runs once per header line. Returning the line's size continues the transfer; returning 0 makes
// curl stop with a write error, which Request accepts when headersOnly or tooLarge is set.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    Answer& answer = *static_cast<Answer*>(user);
    const std::string_view line(data, size * count);
    if (line.substr(0, 5) == "HTTP/") {
        // A new status line: an interim answer's headers do not carry over.
        Answer fresh;
        // These two belong to the request, not to the answer. Without the copy the deadline would
        // fall back to the clock's epoch and OnProgress would abort the transfer at once.
        fresh.stop = answer.stop;
        fresh.deadline = answer.deadline;
        answer = std::move(fresh);
        const size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            answer.status = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        }
        return line.size();
    }
    // The blank line ends the headers, so status, type and length are known here. An interim 1xx
    // answer goes on to the next status line.
    if (line == "\r\n" || line == "\n") {
        if (answer.status >= 100 && answer.status < 200) {
            return line.size();
        }
        const bool success = answer.status >= 200 && answer.status <= 299;
        // Only a 2xx answer that is not HTML and does not declare too large a size goes on to its
        // body. A missing content type is let through.
        if (success && TextForms::LowerAscii(answer.contentType).find("html") == std::string::npos &&
            !(answer.contentLength && *answer.contentLength > GoogleSheets::kLargest)) {
            return line.size();
        }
        // Status and headers say all there is to know: the body is not read.
        answer.tooLarge = success && answer.contentLength && *answer.contentLength > GoogleSheets::kLargest;
        answer.headersOnly = true;
        return 0;
    }
    if (const std::string_view v = HeaderValue(line, "location"); !v.empty()) {
        answer.location = std::string(v);
    } else if (const std::string_view v = HeaderValue(line, "content-type"); !v.empty()) {
        answer.contentType = std::string(v);
    } else if (const std::string_view v = HeaderValue(line, "content-length"); !v.empty()) {
        // Nineteen digits always fit in 64 unsigned bits, so stoull cannot overflow. A longer or
        // malformed length is ignored, and OnBody's running count still limits the size.
        if (TextScan::SkipDigits(v, 0) == v.size() && v.size() <= 19) {
            answer.contentLength = std::stoull(std::string(v));
        }
    }
    return line.size();
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    Answer& answer = *static_cast<Answer*>(user);
    const size_t n = size * count;
    // Checked before appending, so the body never grows past kLargest. This is needed besides the
    // declared length, which a chunked answer does not carry.
    if (answer.body.size() + n > GoogleSheets::kLargest) {
        answer.tooLarge = true;
        return 0;
    }
    answer.body.append(data, n);
    return n;
}

// A non-zero result aborts the transfer. curl calls this while data is slow or absent too, so a
// stop request or the deadline takes effect without waiting for the next piece.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const Answer& answer = *static_cast<const Answer*>(user);
    return answer.stop.stop_requested() || std::chrono::steady_clock::now() >= answer.deadline ? 1 : 0;
}

struct EasyHandle {
    CURL* curl = curl_easy_init();
    curl_slist* connectTo = nullptr;
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        curl_slist_free_all(connectTo);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }
    EasyHandle() = default;
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
};

// Carries the user-facing text as the error and the technical cause nested inside it. Every
// transfer failure that is not a cancellation ends here, a timeout included.
[[noreturn]] void Offline(const std::string& cause) {
    throw IoError(GoogleSheets::kOffline, std::make_exception_ptr(std::runtime_error(cause)));
}

// One GET of `address`, stopping after the headers unless they announce a CSV body.
Answer Request(const std::string& address, const GoogleSheetsNetwork& network,
               std::stop_token stop, std::chrono::steady_clock::time_point deadline) {
    EasyHandle easy;
    if (!easy.curl) {
        Offline("no HTTP client");
    }
    Answer answer;
    answer.stop = stop;
    answer.deadline = deadline;
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // The request gets the smaller of its own limit and what remains of the whole download. The
    // floor of 1 matters because curl reads a timeout of 0 as no limit: 12000 ms left under a
    // 30000 ms limit gives 12000, and a deadline already passed gives 1.
    const long timeout = static_cast<long>(std::max<long long>(
        1, std::min<long long>(network.requestTimeout.count(), left.count())));
    CURL* c = easy.curl;
    curl_easy_setopt(c, CURLOPT_SHARE, Share::Get());
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects come back as plain answers, so that DownloadWithin can check each target with
    // AllowedRedirect before anything is sent there.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(GoogleSheets::kUserAgent).c_str());
    // Keeps curl from using signals for its timeouts, which does not suit a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(c, CURLOPT_MAXLIFETIME_CONN, 300L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(GoogleSheets::kPiece));
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    // curl leaves the progress callback uncalled unless this is switched off; stopping and the
    // deadline depend on it.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &answer);
    // Content is taken as sent: a compressed answer could pass the size cap many times over.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    if (!network.caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, network.caFile.c_str());
    }
    for (const std::string& entry : network.connectTo) {
        easy.connectTo = curl_slist_append(easy.connectTo, entry.c_str());
    }
    if (easy.connectTo) {
        curl_easy_setopt(c, CURLOPT_CONNECT_TO, easy.connectTo);
    }
    const CURLcode code = curl_easy_perform(c);
    // A write error is expected when a callback ended the transfer on purpose, and the Answer is
    // then complete enough to judge. HTTP error statuses arrive here as normal answers too, as
    // curl is not told to fail on them.
    if (code == CURLE_OK || ((code == CURLE_WRITE_ERROR) && (answer.headersOnly || answer.tooLarge))) {
        return answer;
    }
    // An abort by OnProgress looks the same to curl for a stop and for the deadline. Checking the
    // token first keeps a cancellation from being shown as a network failure.
    if (stop.stop_requested()) {
        throw OperationCancelled();
    }
    Offline(curl_easy_strerror(code));
}

}  // namespace

bool GoogleSheets::IsLink(std::string_view text) {
    const std::optional<Url> url = Parse(TableText::Trimmed(text));
    return url && url->scheme == "https" && url->host == kHost &&
           url->path.rfind("/spreadsheets/d/", 0) == 0;
}

GoogleSheets::Address GoogleSheets::CsvAddress(std::string_view link) {
    const std::string_view trimmed = TableText::Trimmed(link);
    if (!IsLink(trimmed)) {
        return {std::nullopt, kNotALink};
    }
    const Url url = *Parse(trimmed);
    const std::vector<std::string_view> segments = Split(url.path, '/');
    const std::optional<std::string> sheet = SheetNumber(url);
    const std::string base = "https://" + std::string(kHost) + "/spreadsheets/d/";
    // A published link has an extra "e" segment, /spreadsheets/d/e/ID/..., which puts its id at
    // index 3 instead of 2. It also needs the pub address, while an ordinary link uses export.
    // Without a sheet number no gid is added.
    if (segments.size() > 3 && segments[2] == "e" && ValidSheetId(segments[3])) {
        std::string address = base + "e/" + std::string(segments[3]) + "/pub?output=csv";
        if (sheet) {
            address += "&gid=" + *sheet + "&single=true";
        }
        return {address, {}};
    }
    if (segments.size() > 2 && ValidSheetId(segments[2])) {
        std::string address = base + std::string(segments[2]) + "/export?format=csv";
        if (sheet) {
            address += "&gid=" + *sheet;
        }
        return {address, {}};
    }
    return {std::nullopt, kNoSheetId};
}

Task<std::string> GoogleSheets::Download(std::string link, std::stop_token stop,
                                         GoogleSheetsNetwork network) {
    // The lambda owns the link, token and network settings, because the work may outlast the
    // caller's arguments.
    return Background(
        [link = std::move(link), stop = std::move(stop), network = std::move(network)] {
            return DownloadWithin(link, stop, network);
        });
}

std::string GoogleSheets::DownloadWithin(std::string_view link, std::stop_token stop,
                                         const GoogleSheetsNetwork& network) {
    const Address first = CsvAddress(link);
    if (!first.address) {
        throw InvalidDataError(first.error);
    }
    // Set once before the loop, so all redirect hops draw on the same time budget.
    const auto deadline = std::chrono::steady_clock::now() + network.downloadBudget;
    std::string address = *first.address;
    for (int requests = 0;; ++requests) {
        // The first request counts too, so at most kRequests - 1 redirects are followed. A chain
        // that is still redirecting after that is reported as missing access.
        if (requests >= kRequests) {
            throw InvalidDataError(kNoAccess);
        }
        Answer answer = Request(address, network, stop, deadline);
        if (answer.status >= 300 && answer.status <= 399 && !answer.location.empty()) {
            // Location may be relative, so it is resolved against the address just requested. A
            // redirect status without a Location skips this branch and ends as kFailed below.
            const std::optional<Url> next = Parse(answer.location, address);
            if (!next || !AllowedRedirect(*next)) {
                throw InvalidDataError(kNoAccess);
            }
            address = next->full;
            continue;
        }
        if (answer.status == 404) {
            throw InvalidDataError(kNotFound);
        }
        if (answer.status == 400 || answer.status == 401 || answer.status == 403) {
            throw InvalidDataError(kNoAccess);
        }
        if (answer.status < 200 || answer.status > 299) {
            throw IoError(kFailed, std::make_exception_ptr(HttpStatusError(answer.status)));
        }
        // HTML with a success status is a web page in place of the CSV. It is tested before the
        // size because Request stopped at its headers, leaving the body empty.
        if (TextForms::LowerAscii(answer.contentType).find("html") != std::string::npos) {
            throw InvalidDataError(kNoAccess);
        }
        if (answer.tooLarge) {
            throw InvalidDataError(kTooLarge);
        }
        if (TableText::Blank(answer.body)) {
            throw InvalidDataError(kEmpty);
        }
        return std::move(answer.body);
    }
}

// Gives the stored link only when the record exists and its sourcePath is a string that passes
// IsLink; nullopt therefore also means a table from some other source.
std::optional<std::string> GoogleSheets::GoogleLink(DataWindowState& state, std::string_view id) {
    const std::optional<JsonValue> record = state.Library().Find(id);
    const JsonValue* source = record ? record->Find("sourcePath") : nullptr;
    if (!source || !source->IsString() || !IsLink(source->AsString()))
        return std::nullopt;
    return source->AsString();
}

Task<void> GoogleSheets::RefreshGoogle(DataWindowState& state, std::string id) {
    // A call for an id already being read joins that run instead of starting another download. It
    // resumes when the run ends and returns normally even if the run failed; only the first caller
    // gets the exception.
    if (const auto running = state.googleRefreshes.find(id); running != state.googleRefreshes.end()) {
        CompletionSource<void> done;
        running->second.push_back(done);
        co_await done.Wait();
        co_return;
    }
    // Creating the empty entry marks the id as running. It happens before the first co_await, so a
    // later call finds it.
    state.googleRefreshes[id];
    std::exception_ptr failure;
    try {
        co_await ReadGoogle(state, id);
    } catch (...) {
        failure = std::current_exception();
    }
    // The list is taken out and the entry erased before anyone is woken. A resumed waiter that
    // asks for another refresh then starts a new run instead of joining a finished one.
    std::vector<CompletionSource<void>> waiting = std::move(state.googleRefreshes[id]);
    state.googleRefreshes.erase(id);
    for (CompletionSource<void>& joined : waiting)
        joined.SetResult();
    if (failure)
        std::rethrow_exception(failure);
}

Task<void> GoogleSheets::ReadGoogle(DataWindowState& state, std::string id) {
    const std::optional<JsonValue> record = state.Library().Find(id);
    const std::optional<std::string> link = GoogleLink(state, id);
    if (!record || !link)
        co_return;
    const std::string name = record->Find("name")->AsString();
    std::string problem;
    try {
        // The empty stop token means that this download cannot be cancelled and ends by itself or
        // at its deadline.
        std::string bytes = co_await Download(*link, {}, state.network);
        // Parsing goes to the background as well. Capturing bytes by reference works because this
        // coroutine's frame keeps them while it awaits the result.
        TableData table = co_await Background([&bytes] {
            return TableReader::CSV(bytes, std::nullopt, "auto", true, {}, nullptr, 1);
        });
        // The table may have been deleted during the awaits, so the record is looked up again.
        // Storing without this check would bring a deleted table back.
        const std::optional<JsonValue> again = state.Library().Find(id);
        if (!again)
            throw InvalidDataError(kGone);
        state.Library().Put(table, *link, name, again);
        state.Live().SetLive(id, std::nullopt, true);
        state.Problem(id, std::nullopt);
        state.ClearReadCache();
        state.RebuildPanel();
        co_return;
    } catch (const PraloError& e) {
        problem = R::Error(&e);
    } catch (const IoError& e) {
        problem = e.what();
    } catch (const InvalidDataError& e) {
        problem = e.what();
    }
    // Reached only after a caught failure. A failed download or parse never got to Put, so the
    // stored table is unchanged and the message adds the library's ShownSince text. Exceptions of
    // other types skip this and travel through RefreshGoogle to its first caller.
    state.Problem(id, FirstSentence(problem) + state.Live().ShownSince(id));
    state.RebuildPanel();
}

}  // namespace daduz
