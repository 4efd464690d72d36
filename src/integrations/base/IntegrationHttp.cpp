/*
 * Sends HTTPS requests to the services through libcurl and turns the outcome into bytes, JSON or
 * an IntegrationProblem with text for the user. Open drives a transfer until its headers have
 * arrived, and ReadLimited drives the same transfer on to the end of its body, under a deadline
 * and a size cap of its own. Fetch joins the two and masks the caller's header values in the
 * message of a refused request, while DownloadWithin follows redirects itself, one checked hop at
 * a time. Transfers share one libcurl share handle, and their network settings come from one value
 * behind a mutex. The Task forms hand the blocking forms to Background.
 */
#include "integrations/base/IntegrationHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationKeys.h"
#include "integrations/base/IntegrationProblem.h"

namespace daduz {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl wants its global set-up done before other use. call_once lets one thread do it while
// others that arrive meanwhile wait, so each constructor that needs libcurl can simply call this.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The one client: connections, DNS answers and TLS sessions shared by every request.
class Share {
  public:
    // A function-local static: the first caller builds the share, and threads arriving during that
    // wait for it.
    static CURLSH* Get() {
        static Share share;
        return share.handle_;
    }

  private:
    Share() {
        GlobalInit();
        handle_ = curl_share_init();
        // The lock callbacks are in place before any data is shared. They are static functions, so
        // the object itself travels as user data and leads them back to locks_.
        curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &Lock);
        curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &Unlock);
        curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // One mutex for each kind of shared data, so a DNS lookup does not wait for a TLS session. The
    // access kind is ignored: readers take the mutex exclusively too. Unlock must compute the
    // index in the same way, or it would release another mutex.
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

std::mutex& NetworkLock() {
    static std::mutex lock;
    return lock;
}

std::optional<IntegrationNetwork>& ChosenNetwork() {
    static std::optional<IntegrationNetwork> network;
    return network;
}

// The characters an HTTP token may hold. Written out as ranges because isalnum depends on the
// locale and must not be given a negative char.
bool TokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Guards header names and methods, which are put into the request as they stand: a space, colon or
// line break would change its structure. Empty text is no token.
bool Token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), TokenChar);
}

// Whole seconds for a message, rounded down but at least 1: 1,500 ms gives "1", and 400 ms gives
// "1" rather than "0".
std::string Seconds(std::chrono::milliseconds limit) {
    return std::to_string(std::max<long long>(1, limit.count() / 1000));
}

// Owns one libcurl URL handle and frees it at the end of its scope. Copying is deleted because two
// owners would free the same handle twice.
struct UrlHandle {
    CURLU* url = curl_url();
    UrlHandle() { GlobalInit(); }
    ~UrlHandle() { curl_url_cleanup(url); }
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;

    // Schemes that libcurl does not support still parse, so such an address is later refused as
    // not https rather than as malformed. The copy into std::string supplies the terminating NUL
    // that a string_view need not have.
    bool Set(std::string_view text) {
        return url && curl_url_set(url, CURLUPART_URL, std::string(text).c_str(),
                                   CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    }
    // An absent part and a failure both give an empty string. libcurl allocates the text, so it is
    // copied and then released with curl_free.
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

// An absolute address, or `text` resolved against `base`; none when it does not parse.
std::optional<std::string> Absolute(std::string_view text, const std::string& base = {}) {
    // Set passes a C string, so anything after a NUL would be dropped unnoticed. The length 3 is
    // given because the literal starts with a NUL and would otherwise count as empty.
    if (text.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
        return std::nullopt;
    }
    UrlHandle handle;
    // Setting a relative address on a handle that already holds one resolves it against the first:
    // path /a/b with the text "c" becomes /a/c. The base must therefore be set first.
    if (!base.empty() && !handle.Set(base)) {
        return std::nullopt;
    }
    if (!handle.Set(text)) {
        return std::nullopt;
    }
    return handle.Get(CURLUPART_URL);
}

// Looks at the parsed scheme rather than at a prefix of the text, and folds its case. An address
// without a scheme does not parse and gives false.
bool Https(const std::string& address) {
    UrlHandle handle;
    return handle.Set(address) && TextForms::LowerAscii(handle.Get(CURLUPART_SCHEME)) == "https";
}

std::string Trimmed(std::string_view text) { return TextForms::TrimWhiteSpace(text); }

// The statuses that DownloadWithin follows. 300 and 304 are not among them and are handled like
// any other answer outside 2xx.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The longest wait, in seconds, that a rate-limit message still names.
constexpr double kLongestNamedWait = 300;

// The Retry-After header as delta-seconds: digits only, within a 32-bit count.
std::optional<long long> DeltaSeconds(const std::optional<std::string>& header) {
    if (!header) {
        return std::nullopt;
    }
    const std::string value = Trimmed(*header);
    // The length check comes before stoll, which throws on overflow. Ten digits always fit a long
    // long: 9999999999 converts and is then refused by the 32-bit limit below. The date form of
    // the header is not digits and gives none.
    if (value.empty() || value.size() > 10 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const long long n = std::stoll(value);
    return n <= INT32_MAX ? std::optional<long long>(n) : std::nullopt;
}

// The first `units` UTF-16 code units of valid UTF-8 text, never splitting a character.
std::string CutUtf16(std::string_view text, size_t units, bool& cut) {
    size_t pos = 0;
    size_t used = 0;
    cut = false;
    while (pos < text.size()) {
        char32_t c = 0;
        size_t n = Utf8::Decode(text, pos, c);
        // A byte that does not decode is stepped over singly; without this the loop would never
        // advance.
        if (n == 0) {
            n = 1;
        }
        // Characters from U+10000 up take two UTF-16 units. With 199 of 200 units used, an emoji
        // would make 201, so the text is cut before it and stays at 199. A text of exactly 200
        // units is not cut.
        const size_t width = c >= 0x10000 ? 2 : 1;
        if (used + width > units) {
            cut = true;
            return std::string(text.substr(0, pos));
        }
        used += width;
        pos += n;
    }
    return std::string(text);
}

// A value that is no string is shown as compact JSON, so an object or number under "message" still
// tells the user something. Line feeds become spaces to keep the message on one line.
std::string MessageText(const JsonValue& value, const IntegrationHttp::Mask& mask) {
    std::string text = value.IsString() ? value.AsString() : JsonWriter::Compact(value);
    text = Trimmed(TextForms::ReplaceAll(text, "\n", " "));
    // A key escaped in the body ("\u0053ECRET…") is whole only once decoded, and cut to the
    // message's length its first part would stay in the text.
    if (mask)
        text = mask(std::move(text));
    bool cut = false;
    // The ellipsis comes on top of the 200 units, so a cut message has up to 201.
    std::string kept = CutUtf16(text, 200, cut);
    return cut ? kept + "…" : kept;
}

// Treats a JSON null like a missing member, so the search goes on: {"message":null,"detail":"x"}
// yields "x".
const JsonValue* Found(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value && !value->IsNull() ? value : nullptr;
}

// Thrown by FirstErrorField to end the whole search in ServiceMessage. A null pointer says
// something milder: nothing here, try the next place.
struct NoMessage {};

// The first element of "errors" or "globalErrors" that was found: its `field`, or none to
// look on. Not an array, an empty one or an element that is no object: no message at all.
const JsonValue* FirstErrorField(const JsonValue& list, std::string_view field) {
    if (!list.IsArray() || list.Size() == 0) {
        throw NoMessage();
    }
    const JsonValue& first = list[0];
    // A null first element lets ServiceMessage go on to the next list. Later elements are not
    // looked at in either case.
    if (first.IsNull()) {
        return nullptr;
    }
    if (!first.IsObject()) {
        throw NoMessage();
    }
    return Found(first, field);
}

}  // namespace

// One request on its own transfer, driven until its headers have arrived and later until
// its body has: the transfer outlives the request phase inside the answer.
struct IntegrationAnswer::Transfer {
    // A multi handle for this one transfer lets Run stop after the headers and resume later, and
    // lets another thread wake it.
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    // libcurl keeps pointers to both lists instead of copying them, so they live here until the
    // easy handle is gone.
    curl_slist* headers = nullptr;
    curl_slist* connectTo = nullptr;
    // Owned here because CURLOPT_POSTFIELDS does not copy the data, and the Request it came from
    // may be gone while the transfer still runs.
    std::string requestBody;
    // libcurl writes here for as long as the easy handle uses the buffer. It stays empty when
    // there is nothing to add to the result code.
    char error[CURL_ERROR_SIZE] = {};

    long status = 0;
    std::vector<std::pair<std::string, std::string>> answerHeaders;
    std::string location;
    // Set at the end of the final answer's headers, also when Header then aborts the transfer.
    // Open therefore still returns an answer in those cases, and the flags below tell why it
    // ended.
    bool headersDone = false;
    bool declaredTooLarge = false;
    bool stopAtRedirect = false;
    bool stoppedAtRedirect = false;
    std::string body;
    bool bodyTooLarge = false;

    // `result` means something only once `done` is true.
    bool done = false;
    CURLcode result = CURLE_OK;
    std::stop_token stop;

    // Either handle may come out null when memory is short; Open checks both before it uses them.
    Transfer() {
        GlobalInit();
        multi = curl_multi_init();
        easy = curl_easy_init();
    }
    ~Transfer() {
        // The easy handle leaves the multi handle before either is cleaned up, as libcurl
        // requires. The lists go last because the easy handle points to them.
        if (multi && easy) {
            curl_multi_remove_handle(multi, easy);
        }
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
        curl_slist_free_all(connectTo);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // libcurl hands over one whole header line at a time, with its line end and without a
    // terminating NUL, hence the explicit length.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        return static_cast<Transfer*>(self)->Header(std::string_view(data, size * count));
    }
    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const size_t n = size * count;
        // Returning fewer bytes than were given makes libcurl end the transfer with an error; the
        // flag lets ReadLimited name the size as the cause. A body of exactly kMaxBody bytes still
        // passes. This also covers answers that declare no length.
        if (t.body.size() + n > IntegrationHttp::kMaxBody) {
            t.bodyTooLarge = true;
            return 0;
        }
        t.body.append(data, n);
        return n;
    }

    // Takes the header lines in order: a status line starts a block afresh, an empty line ends it,
    // and the others are stored as lower-case name and trimmed value. Returning line.size() lets
    // the transfer go on, returning 0 aborts it.
    size_t Header(std::string_view line) {
        if (line.substr(0, 5) == "HTTP/") {
            // A new status line: an interim answer's headers do not carry over.
            answerHeaders.clear();
            location.clear();
            // In "HTTP/1.1 200 OK" the first space is at index 8 and the three characters after it
            // are the status. "HTTP/2 204" reads the same way. Without a space the status is 0.
            const size_t space = line.find(' ');
            status = space == std::string_view::npos
                         ? 0
                         : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
            return line.size();
        }
        if (line == "\r\n" || line == "\n") {
            // The empty line after a 1xx answer does not end the wait, because the real answer
            // follows with its own status line.
            if (status >= 100 && status < 200) {
                return line.size();
            }
            // Set before the checks below, because Open takes a transfer that ended without it for
            // a connection failure.
            headersDone = true;
            // A temporary answer, built only to use the one reading of Content-Length. No length,
            // or one that does not read, leaves the limit to OnBody.
            IntegrationAnswer view(status, answerHeaders);
            const std::optional<uint64_t> length = view.ContentLength();
            if (length && *length > IntegrationHttp::kMaxBody) {
                declaredTooLarge = true;
                return 0;  // the body is never read
            }
            // A redirect without a Location cannot be followed, so it runs on as an ordinary
            // answer and is later refused for its status. Stopping here also spares reading the
            // redirect's own body.
            if (stopAtRedirect && IsRedirect(status) && !location.empty()) {
                stoppedAtRedirect = true;
                return 0;
            }
            // At most kMaxBody is reserved, since a larger length has returned above.
            if (length) {
                body.reserve(static_cast<size_t>(*length));
            }
            return line.size();
        }
        const size_t colon = line.find(':');
        // A line without a colon, or with nothing before it, is skipped and the transfer goes on.
        if (colon != std::string_view::npos && colon > 0) {
            std::string name = TextForms::LowerAscii(line.substr(0, colon));
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                value.remove_prefix(1);
            }
            while (!value.empty() &&
                   (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' ||
                    value.back() == '\t')) {
                value.remove_suffix(1);
            }
            // The first non-empty Location of an answer wins; a repeated one is stored with the
            // headers but not followed.
            if (name == "location" && location.empty()) {
                location = std::string(value);
            }
            answerHeaders.emplace_back(std::move(name), std::string(value));
        }
        return line.size();
    }

    // Drives the transfer until `enough` holds, it ends, or the deadline passes (false).
    template <class F>
    bool Run(F enough, Clock::time_point deadline) {
        // A stop request wakes curl_multi_poll at once, so cancelling does not wait out the poll.
        // The callback is removed when Run returns, before the multi handle can go away. A stop
        // requested earlier runs it right here.
        std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi); });
        // A small answer may have ended already while Open waited for its headers; the later Run
        // from ReadLimited then returns without touching the network.
        while (!done && !enough()) {
            if (stop.stop_requested()) {
                throw OperationCancelled();
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            // libcurl reports the end of a transfer and its result code only through this queue,
            // so it is emptied after each perform.
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    done = true;
                    result = message->data.result;
                }
            }
            // Checked before the deadline, so a transfer that has just finished counts even when
            // its time is up.
            if (done || enough()) {
                break;
            }
            const auto now = Clock::now();
            if (now >= deadline) {
                return false;
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            // Waits for network activity, a wake-up or one second at most, then looks again. With
            // 60,000 ms left it waits up to 1,000; the cap also keeps the value within int.
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(wait.count(), 1000)),
                            nullptr);
        }
        // A stop request wins over a transfer that finished meanwhile: the caller gets
        // OperationCancelled and not the answer.
        if (stop.stop_requested()) {
            throw OperationCancelled();
        }
        return true;
    }
};

// These members are defaulted here and not where the class is declared because destroying the
// owned transfer needs its complete type.
IntegrationAnswer::IntegrationAnswer() = default;
IntegrationAnswer::IntegrationAnswer(long status,
                                     std::vector<std::pair<std::string, std::string>> headers,
                                     std::string body)
    : status_(status), body_(std::move(body)) {
    // Names are folded once here, which Header relies on when it compares them with a folded name.
    for (auto& [name, value] : headers) {
        headers_.emplace_back(TextForms::LowerAscii(name), std::move(value));
    }
}
IntegrationAnswer::IntegrationAnswer(IntegrationAnswer&&) noexcept = default;
IntegrationAnswer& IntegrationAnswer::operator=(IntegrationAnswer&&) noexcept = default;
IntegrationAnswer::~IntegrationAnswer() = default;

// The name matches whatever its case. When a header is repeated, its first value is returned.
std::optional<std::string> IntegrationAnswer::Header(std::string_view name) const {
    const std::string lower = TextForms::LowerAscii(name);
    for (const auto& [key, value] : headers_) {
        if (key == lower) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> IntegrationAnswer::ContentLength() const {
    const std::optional<std::string> value = Header("content-length");
    // Nineteen digits always fit 64 bits (the largest is about 1.8 × 10^19), so longer text is
    // refused without parsing.
    if (!value || value->empty() || value->size() > 19) {
        return std::nullopt;
    }
    uint64_t n = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), n);
    // The whole value must be digits: "12, 12" stops at the comma and gives none, as if no length
    // had been sent.
    if (error != std::errc() || end != value->data() + value->size()) {
        return std::nullopt;
    }
    return n;
}

// A bad name is a mistake in the calling code and gives invalid_argument. A bad value usually
// comes from a stored key and has its own exception, which MakeRequest turns into text for the
// user. Only the header's name goes into either message, so the key does not show up there.
void IntegrationHeaders::Add(std::string_view name, std::string_view value) {
    if (!Token(name)) {
        throw std::invalid_argument("not a header name: " + std::string(name));
    }
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
        IntegrationKeys::HasControlCharacter(value)) {
        throw HeaderValueRefused("a header value holds a line break, NUL or another character no key has: " +
                                 std::string(name));
    }
    headers_.emplace_back(std::string(name), std::string(value));
}

// Holds for requests that start later. For one under way, Open keeps the copy it was given, but
// ReadLimited asks Network again for the body limit.
void IntegrationHttp::UseNetwork(IntegrationNetwork network) {
    const std::lock_guard<std::mutex> hold(NetworkLock());
    ChosenNetwork() = std::move(network);
}

// The first call fills the settings in from the hosts and keeps them, so a later
// IntegrationHosts::Use does not change the trust file; UseNetwork does. The hosts' lock is taken
// while this one is held, so code holding the hosts' lock must not call here.
IntegrationNetwork IntegrationHttp::Network() {
    const std::lock_guard<std::mutex> hold(NetworkLock());
    if (!ChosenNetwork()) {
        IntegrationNetwork network;
        network.caFile = IntegrationHosts::Current().Trust;
        ChosenNetwork() = std::move(network);
    }
    return *ChosenNetwork();
}

// Text that is not an address is the calling code's mistake and gives invalid_argument. An address
// with another scheme gives a problem the user can read.
std::string IntegrationHttp::Address(std::string_view text) {
    const std::optional<std::string> address = Absolute(text);
    if (!address) {
        throw std::invalid_argument("not an absolute address: " + std::string(text));
    }
    if (!Https(*address)) {
        throw IntegrationProblem(std::string(kNotHttps));
    }
    return *address;
}

struct IntegrationHttp::Request {
    std::string method = "GET";
    std::string address;
    std::string service;
    IntegrationHeaders headers;
    std::optional<std::string> body;  // JSON text
    bool stopAtRedirect = false;
    bool once = false;  // on a connection of its own, never sent again by libcurl
};

namespace {

// An empty text from TransportText means the computer itself has no network, which has a message
// of its own. The technical detail travels as the nested cause and stays out of what the user
// reads.
[[noreturn]] void TransportProblem(const std::string& service, const TransportFailure& failure,
                                   const std::string& detail, std::chrono::milliseconds timeout) {
    std::string text = IntegrationHttp::TransportText(service, failure, timeout);
    if (text.empty()) {
        text = IntegrationHttp::kOffline;
    }
    throw IntegrationProblem(text, std::make_exception_ptr(HttpRequestFailure(detail)));
}

}  // namespace

// Sends the request and gives the answer as soon as its headers have arrived.
IntegrationAnswer IntegrationHttp::Open(const Request& request, const IntegrationNetwork& network,
                       std::stop_token stop) {
    // The method goes into the request line as it is, so text with a space or line break must not
    // get that far.
    if (!Token(request.method)) {
        throw std::invalid_argument("not an HTTP method: " + request.method);
    }
    auto transfer = std::make_unique<IntegrationAnswer::Transfer>();
    IntegrationAnswer::Transfer& t = *transfer;
    if (!t.multi || !t.easy) {
        TransportProblem(request.service, {TransportFailure::Kind::NotSent, 0}, "no HTTP client",
                         network.requestTimeout);
    }
    t.stop = stop;
    t.stopAtRedirect = request.stopAtRedirect;
    CURL* c = t.easy;
    curl_easy_setopt(c, CURLOPT_SHARE, Share::Get());
    curl_easy_setopt(c, CURLOPT_URL, request.address.c_str());
    // A second barrier behind the address checks: SendWithin, for one, hands its address over
    // unchecked, and anything but https then ends as an unsupported protocol.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // libcurl follows no redirect by itself, so caller headers do not travel to another host. A
    // 3xx answer comes back as it is, for DownloadWithin to follow or Fetch to refuse.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate carries the host's name; verifying the peer alone would
    // accept a valid certificate of any other host.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, which does not work in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_MAXLIFETIME_CONN, 300L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(IntegrationHttp::kChunk));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.error);
    // Without this a proxy's reply to CONNECT would reach Header, and its empty line would pass
    // for the end of the service's headers.
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &IntegrationAnswer::Transfer::OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &IntegrationAnswer::Transfer::OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // Content is taken as sent: a compressed answer could pass the size cap many times over.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    // libcurl sends a request again when the reused connection it went out on turns out
    // closed; on a new connection it never does.
    if (request.once) {
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    }
    // CAINFO takes the place of libcurl's default bundle. Naming the system's directory beside it
    // makes the extra trust anchors an addition to the system's and not a replacement.
    if (!network.caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, network.caFile.c_str());
        curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    // Each entry sends connections meant for one host and port to another, while the address, the
    // Host header and the name checked in the certificate stay as they were.
    for (const std::string& entry : network.connectTo) {
        t.connectTo = curl_slist_append(t.connectTo, entry.c_str());
    }
    if (t.connectTo) {
        curl_easy_setopt(c, CURLOPT_CONNECT_TO, t.connectTo);
    }
    // Add has already refused values with line breaks, so each pair stays one header line. libcurl
    // leaves out a header whose value is empty.
    for (const auto& [name, value] : request.headers.All()) {
        t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
    }
    // The program's name after the caller's own headers; no 100-continue round trip.
    t.headers = curl_slist_append(t.headers, ("User-Agent: " + std::string(IntegrationHttp::kUserAgent)).c_str());
    t.headers = curl_slist_append(t.headers, "Expect:");
    if (request.body) {
        // The copy in the transfer is what libcurl reads from. The size is given as well, so the
        // data is not measured up to its first NUL.
        t.requestBody = *request.body;
        t.headers = curl_slist_append(t.headers, "Content-Type: application/json; charset=utf-8");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.requestBody.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, t.requestBody.data());
    }
    // NOBODY makes libcurl expect no body; with only the method's name changed it would wait for
    // the one that Content-Length announces.
    if (request.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || request.body) {
        // POSTFIELDS makes libcurl send a POST, and CUSTOMREQUEST then replaces just the word, so
        // PUT, DELETE or a GET with a body all work. Without a body the empty field sends an
        // explicit length of zero.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (!request.body) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
        }
    }
    // Set only after the last append, when the list and its head are final.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.headers);
    curl_multi_add_handle(t.multi, c);

    // This deadline covers connecting, sending and waiting for the headers. The body gets a new
    // one in ReadLimited.
    const bool inTime = t.Run([&t] { return t.headersDone; }, Clock::now() + network.requestTimeout);
    if (!inTime) {
        TransportProblem(request.service, {TransportFailure::Kind::TimedOut, 0},
                         "no answer within " + Seconds(network.requestTimeout) + " s",
                         network.requestTimeout);
    }
    // The transfer ended before the headers were complete, so there is no answer to show. An abort
    // by Header itself does not come here, since headersDone is set by then.
    if (!t.headersDone) {
        long osErrno = 0;
        long connectCode = 0;
        // The system's error number tells a refused connection from an unreachable network, and
        // the CONNECT status reveals a proxy's refusal. Both must be read while the easy handle
        // exists.
        curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
        curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        const std::string detail = std::string(curl_easy_strerror(t.result)) +
                                   (t.error[0] ? std::string(": ") + t.error : std::string());
        TransportProblem(request.service,
                         IntegrationHttp::Classify(t.result, static_cast<int>(osErrno), connectCode),
                         detail, network.requestTimeout);
    }
    IntegrationAnswer answer;
    answer.status_ = t.status;
    answer.headers_ = t.answerHeaders;
    // The answer now owns the transfer, whose body may still be arriving. `t` stays valid because
    // moving the pointer does not move the object.
    answer.transfer_ = std::move(transfer);
    return answer;
}

namespace {

// A service that echoes the key it was sent would put it in the user's message, and from
// there in the fault log and support reports: the caller's header values (and each long
// word of them, as in "Bearer <token>") are masked in the text.
// Every place of `secret` in `text`, whatever the case of its Latin letters: a service may
// echo a key it folded.
std::string MaskedWord(const std::string& text, const std::string& secret) {
    // The search runs in folded copies while the output is cut from the original. This works
    // because LowerAscii changes no lengths, so positions agree. With "Key ABCdef12 bad" and
    // "abcdef12" the match is at 4, copying resumes at 12, and the result is "Key … bad". `secret`
    // must not be empty, or the search would find it at the same place forever.
    const std::string lower = TextForms::LowerAscii(text);
    const std::string needle = TextForms::LowerAscii(secret);
    std::string out;
    size_t at = 0;
    for (size_t found = lower.find(needle); found != std::string::npos; found = lower.find(needle, at)) {
        out.append(text, at, found - at);
        out += "…";
        at = found + needle.size();
    }
    out.append(text, at);
    return out;
}

std::string Masked(std::string text, const IntegrationHeaders& headers) {
    constexpr size_t kShortest = 8;  // client numbers and the like are no secret
    for (const auto& [name, value] : headers.All()) {
        // The whole value comes first, then its words. "Bearer abcdef123456" gives itself,
        // "Bearer" (6 characters, too short to mask) and "abcdef123456", which is masked also
        // where it stands alone.
        std::vector<std::string> secrets{value};
        size_t start = 0;
        while (start < value.size()) {
            // Without a further space find gives npos, and min turns that into the end of the
            // value, which ends the loop. Double spaces give empty words, which the length check
            // drops.
            const size_t end = std::min(value.find(' ', start), value.size());
            secrets.push_back(value.substr(start, end - start));
            start = end + 1;
        }
        for (const std::string& secret : secrets) {
            if (secret.size() >= kShortest) {
                text = MaskedWord(text, secret);
            }
        }
    }
    return text;
}

}  // namespace

// The body is read before the status is judged, because a refusal's body holds the service's own
// explanation. An oversized body is therefore reported as such, whatever the status.
std::string IntegrationHttp::Fetch(const Request& request, std::stop_token stop) {
    const IntegrationNetwork network = IntegrationHttp::Network();
    IntegrationAnswer answer = Open(request, network, stop);
    std::string bytes = IntegrationHttp::ReadLimited(answer, request.service, stop);
    if (answer.Status() < 200 || answer.Status() > 299) {
        // Masked before the message is cut to its length too: a key cut in two is no longer
        // found whole, and its first part would stay in the text.
        const IntegrationHttp::Mask mask = [&request](std::string text) {
            return Masked(std::move(text), request.headers);
        };
        // Masks in three places: the raw body, the decoded message before it is shortened, and the
        // finished text.
        throw IntegrationProblem(mask(IntegrationHttp::Problem(
            answer, request.service, Masked(std::move(bytes), request.headers), mask)));
    }
    return bytes;
}

// Takes the body out of the answer, so it can be read only once. An answer built from ready parts
// has no transfer and just gives its stored body, under the same cap.
std::string IntegrationHttp::ReadLimited(IntegrationAnswer& answer, const std::string& service,
                                         std::stop_token cancel) {
    const std::string tooLarge = service + " прислал слишком большой ответ.";
    if (!answer.transfer_) {
        if (answer.body_.size() > kMaxBody) {
            throw IntegrationProblem(tooLarge);
        }
        return std::move(answer.body_);
    }
    IntegrationAnswer::Transfer& t = *answer.transfer_;
    // Comes before Run, because for libcurl this transfer merely ended with a write error, which
    // would read below as a lost connection.
    if (t.declaredTooLarge) {
        throw IntegrationProblem(tooLarge);
    }
    t.stop = cancel;
    const IntegrationNetwork network = Network();
    // Nothing counts as enough here, so Run goes on until the transfer ends. The body's time
    // starts now, however long the headers took.
    const bool inTime = t.Run([] { return false; }, Clock::now() + network.bodyLimit);
    if (!inTime) {
        throw IntegrationProblem(service + ": ответ прерван. Повторите попытку позже");
    }
    // Must precede the check of `result`: stopping at the cap also leaves an error code there.
    if (t.bodyTooLarge) {
        throw IntegrationProblem(tooLarge);
    }
    // libcurl reports an error as well when fewer bytes came than Content-Length promised, so half
    // a body is not returned as a whole one.
    if (t.result != CURLE_OK) {
        throw IntegrationProblem("Соединение с " + service + " прервано. Повторите попытку");
    }
    // The body is moved out before the transfer that holds it is destroyed.
    std::string body = std::move(t.body);
    answer.transfer_.reset();
    return body;
}

// The address is checked before `headers` runs, so no key is attached to a request that cannot be
// sent.
JsonValue IntegrationHttp::JsonWithin(const std::string& method, std::string_view address,
                                      const std::string& service,
                                      const IntegrationHeaderAction& headers,
                                      const std::optional<JsonValue>& body, std::stop_token cancel) {
    return JsonOf(MakeRequest(method, Address(address), service, headers, body), std::move(cancel));
}

// Like JsonWithin, but a connection that drops is reported and not silently retried, which matters
// for a request that must not take effect twice.
JsonValue IntegrationHttp::JsonOnceWithin(const std::string& method, std::string_view address,
                                          const std::string& service,
                                          const IntegrationHeaderAction& headers,
                                          const std::optional<JsonValue>& body,
                                          std::stop_token cancel) {
    Request request = MakeRequest(method, Address(address), service, headers, body);
    request.once = true;
    return JsonOf(request, std::move(cancel));
}

JsonValue IntegrationHttp::JsonOf(const Request& request, std::stop_token cancel) {
    const std::string& service = request.service;
    // The inner block frees the raw bytes as soon as they are parsed, so a large answer is not
    // held twice for longer than needed.
    JsonValue node;
    {
        const std::string bytes = Fetch(request, std::move(cancel));
        try {
            node = JsonReader::Parse(bytes, {kJsonDepth});
        } catch (const JsonFormatError&) {
            throw IntegrationProblem(service + ": неверный ответ сервера");
        }
    }
    // A body that is just the JSON word null parses well but gives callers nothing to look into,
    // so it is refused here.
    if (node.IsNull()) {
        throw IntegrationProblem(service + " прислал пустой ответ.");
    }
    return node;
}

Task<JsonValue> IntegrationHttp::Json(std::string method, std::string address, std::string service,
                                      IntegrationHeaderAction headers,
                                      std::optional<JsonValue> body, std::stop_token cancel) {
    // The lambda owns all its arguments, so nothing in it refers to the caller's variables when it
    // runs in the background.
    return Background([method = std::move(method), address = std::move(address),
                       service = std::move(service), headers = std::move(headers),
                       body = std::move(body), cancel = std::move(cancel)] {
        return JsonWithin(method, address, service, headers, body, cancel);
    });
}

IntegrationHttp::Request IntegrationHttp::MakeRequest(const std::string& method, const std::string& address,
                                                     const std::string& service,
                                                     const IntegrationHeaderAction& headers,
                                                     const std::optional<JsonValue>& body) {
    Request request;
    request.method = method;
    request.address = address;
    request.service = service;
    if (headers) {
        // A key pasted with a line break inside (or saved by an older version) would split
        // the request: refused by the header, told as the key's fault, for the service.
        try {
            headers(request.headers);
        } catch (const IntegrationHeaders::HeaderValueRefused&) {
            throw IntegrationProblem(service + ": ключ " + std::string(IntegrationKeys::kControlCharacter));
        }
    }
    // No body and a JSON null are different: the first sends no content, the second sends the text
    // "null".
    if (body) {
        request.body = JsonWriter::Compact(*body);
    }
    return request;
}

// Gives the bytes unparsed, so an empty body is a valid result here. The address is not passed
// through Address first.
std::string IntegrationHttp::SendWithin(const std::string& method, const std::string& address,
                                        const std::string& service,
                                        const IntegrationHeaderAction& headers,
                                        const std::optional<JsonValue>& body,
                                        std::stop_token cancel) {
    return Fetch(MakeRequest(method, address, service, headers, body), std::move(cancel));
}

Task<std::string> IntegrationHttp::Send(std::string method, std::string address,
                                        std::string service, IntegrationHeaderAction headers,
                                        std::optional<JsonValue> body, std::stop_token cancel) {
    return Background([method = std::move(method), address = std::move(address),
                       service = std::move(service), headers = std::move(headers),
                       body = std::move(body), cancel = std::move(cancel)] {
        return SendWithin(method, address, service, headers, body, cancel);
    });
}

// The request carries none of the caller's headers, because such a link may lead to a different
// host, which must not receive the service's key.
std::string IntegrationHttp::DownloadWithin(std::string_view link, const std::string& service,
                                            std::stop_token cancel) {
    std::optional<std::string> address = Absolute(link);
    if (!address) {
        throw IntegrationProblem(service + " прислал неверную ссылку на файл.");
    }
    const IntegrationNetwork network = Network();
    for (int redirects = 0;; ++redirects) {
        // Checked on each round, so a redirect to a plain http address is refused before anything
        // is sent there.
        if (!Https(*address)) {
            throw IntegrationProblem(service + " прислал ссылку на файл без защищённого соединения.");
        }
        Request request;
        request.address = *address;
        request.service = service;
        request.stopAtRedirect = true;
        IntegrationAnswer answer = Open(request, network, cancel);
        if (answer.transfer_->stoppedAtRedirect) {
            // kRedirects redirects are followed and the next one is refused, so at most kRedirects
            // + 1 requests go out.
            if (redirects == kRedirects) {
                throw IntegrationProblem(service + ": ссылка на файл перенаправляет слишком много раз.");
            }
            // A relative Location is resolved against the address that sent it, not against the
            // first link.
            address = Absolute(answer.transfer_->location, *address);
            if (!address) {
                throw IntegrationProblem(service + " прислал неверную ссылку на файл.");
            }
            continue;
        }
        std::string bytes = ReadLimited(answer, service, cancel);
        if (answer.Status() < 200 || answer.Status() > 299) {
            // No mask is passed, since this request held no caller header that the service could
            // echo.
            throw IntegrationProblem(Problem(answer, service, bytes));
        }
        return bytes;
    }
}

Task<std::string> IntegrationHttp::Download(std::string link, std::string service,
                                            std::stop_token cancel) {
    return Background([link = std::move(link), service = std::move(service),
                       cancel = std::move(cancel)] { return DownloadWithin(link, service, cancel); });
}

// Chooses the user's text by status. Callers use it only for answers outside 2xx, and pass a mask
// when the request carried keys.
std::string IntegrationHttp::Problem(const IntegrationAnswer& answer, std::string_view service,
                                     std::string_view body, const Mask& mask) {
    const std::string name(service);
    const std::string message = ServiceMessage(body, mask);
    const std::string detail = message.empty() ? "" : " Ответ сервиса: «" + message + "».";
    const long status = answer.Status();
    if (status == 401) {
        return name + ": ключ не подходит или устарел. Проверьте его в кабинете продавца." + detail;
    }
    if (status == 402) {
        return name + ": доступ к API требует оплаты или принятия условий в кабинете." + detail;
    }
    if (status == 403) {
        // Searches the message after masking and shortening, so the phrase counts only within the
        // first 200 units.
        if (TextForms::LowerAscii(message).find("disabled partners") != std::string::npos) {
            return name + ": доступ по API закрыт — все магазины кабинета отключены площадкой." + detail;
        }
        return name + ": у ключа нет прав на это действие." + detail;
    }
    if (status == 420 || status == 429) {
        std::optional<double> wait;
        // The standard header is preferred; the other one is read only when Retry-After is missing
        // or is not plain seconds.
        if (const auto delta = DeltaSeconds(answer.Header("retry-after"))) {
            wait = static_cast<double>(*delta);
        } else {
            wait = WildberriesRetry(answer);
        }
        std::string when = " чуть позже";
        // 12.2 seconds are rounded up to "через 13 с", zero or a negative wait becomes 1, and 300
        // is still named. From just above 300 the text says only "позже", and without any wait
        // "чуть позже".
        if (wait && *wait > kLongestNamedWait) {
            // A count of hours or years in seconds tells the user nothing to act on.
            when = " позже";
        } else if (wait) {
            const long long n = std::max<long long>(1, static_cast<long long>(std::ceil(*wait)));
            when = " через " + std::to_string(n) + " с";
        }
        return name + ": слишком много запросов. Повторите" + when + ".";
    }
    // Also takes 3xx answers that were not followed. From 500 up the service's own message is left
    // out.
    if (status < 500) {
        return name + " отказал в запросе. Проверьте ключ и его права в кабинете продавца и "
                      "попробуйте ещё раз." + detail;
    }
    return "Сервер " + name + " временно не работает. Повторите через несколько минут.";
}

// Copies the number into `plain` in the form from_chars reads, checking its shape on the way:
// "1,234.5" becomes "1234.5". Any text that is not wholly a number gives none.
std::optional<double> IntegrationHttp::WildberriesRetry(const IntegrationAnswer& answer) {
    const std::optional<std::string> header = answer.Header("x-ratelimit-retry");
    if (!header) {
        return std::nullopt;
    }
    // Invariant number rules: white space around, a sign, digits with thousands commas,
    // a decimal point, an exponent.
    const std::string text = Trimmed(*header);
    std::string plain;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        plain += text[i++];
    }
    bool digits = false;
    // A comma counts only after a digit and is then dropped wherever it stands: "1,2" reads as 12,
    // while ",5" stops here and gives none.
    for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == ',' && digits)); ++i) {
        if (text[i] != ',') {
            plain += text[i];
            digits = true;
        }
    }
    if (i < text.size() && text[i] == '.') {
        plain += text[i++];
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            plain += text[i];
            digits = true;
        }
    }
    // A sign or a point alone is no number, while ".5" and "5." both are. Past this check `plain`
    // is not empty, which plain[0] below relies on.
    if (!digits) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            plain += text[i++];
        }
        const size_t start = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            plain += text[i];
        }
        // An "e" must have digits after it: "1e" is refused, "2e1" is 20.
        if (i == start) {
            return std::nullopt;
        }
    }
    // Anything left over, such as the unit in "5s", makes the whole value unusable.
    if (i != text.size()) {
        return std::nullopt;
    }
    // from_chars accepts a leading minus but no plus, so a plus is skipped.
    const char* begin = plain.data() + (plain[0] == '+' ? 1 : 0);
    double seconds = 0;
    const auto [end, error] = std::from_chars(begin, plain.data() + plain.size(), seconds);
    // Beyond what a span of time can hold (about 29,000 years) is no wait at all.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(seconds) ||
        std::fabs(seconds) > 922'337'203'685.0) {
        return std::nullopt;
    }
    return seconds;
}

std::string IntegrationHttp::ServiceMessage(std::string_view body, const Mask& mask) {
    try {
        const JsonValue root = JsonReader::Parse(body, {kMessageDepth});
        if (!root.IsObject()) {
            return {};
        }
        const JsonValue* value = nullptr;
        // The order is the preference: the first key with a value that is not null wins. An empty
        // string counts as found too, and then ends the search without a message.
        for (const char* key : {"message", "detail", "errorText", "error_message", "description"}) {
            if ((value = Found(root, key))) {
                break;
            }
        }
        if (!value) {
            // Lists of errors are consulted only when no top-level key gave a value, and
            // "globalErrors" only when "errors" gave none.
            if (const JsonValue* errors = Found(root, "errors")) {
                value = FirstErrorField(*errors, "message");
            }
        }
        if (!value) {
            if (const JsonValue* errors = Found(root, "globalErrors")) {
                value = FirstErrorField(*errors, "error");
            }
        }
        // `value` points into `root`, so the text is made before `root` goes out of scope.
        return value ? MessageText(*value, mask) : std::string();
    } catch (const JsonFormatError&) {
    } catch (const NoMessage&) {
    }
    return {};
}

// A missing node, null, an array and an object all give an empty string, so callers can pass the
// result of a lookup without checking it.
std::string IntegrationHttp::Text(const JsonValue* node) {
    if (!node) {
        return {};
    }
    switch (node->Kind()) {
        case JsonKind::String:
            return node->AsString();
        case JsonKind::Number:
            return std::string(node->NumberText());
        case JsonKind::Bool:
            return node->AsBool() ? "true" : "false";
        default:
            return {};
    }
}

// Gives a shared empty array for a missing node or one of another kind, so callers can loop
// without a check. Otherwise the reference points into `node` and lasts no longer than it.
const JsonValue::Array& IntegrationHttp::Array(const JsonValue* node) {
    static const JsonValue::Array kEmpty;
    return node && node->IsArray() ? node->Items() : kEmpty;
}

// An empty result has a meaning: the computer has no network, and TransportProblem puts the
// offline text in its place. The socket error matters only for Connect.
std::string IntegrationHttp::TransportText(std::string_view service,
                                           const TransportFailure& failure,
                                           std::chrono::milliseconds requestTimeout) {
    const std::string name(service);
    const std::string interrupted = "Соединение с сервером " + name +
                                    " прервалось. Повторите. Если ошибка повторится, проверьте "
                                    "работу VPN или прокси.";
    using Kind = TransportFailure::Kind;
    switch (failure.kind) {
        case Kind::NameResolution:
            return "Не удалось найти сервер " + name +
                   ". Проверьте подключение к интернету. Если включён VPN, проверьте его работу.";
        case Kind::Connect:
            switch (failure.socketError) {
                case ENETDOWN:
                case ENETUNREACH:
                    return {};
                case ETIMEDOUT:
                case EHOSTUNREACH:
                    return "Сервер " + name +
                           " не ответил. Проверьте подключение к интернету. Если включён VPN, "
                           "проверьте его работу.";
                case ECONNREFUSED:
                    return "Сервер " + name +
                           " не принял подключение. Повторите через несколько минут. Если включён "
                           "VPN или прокси, проверьте его работу.";
                // Also covers a socket error of 0, when the system gave no reason.
                default:
                    return interrupted;
            }
        case Kind::SecureInterrupted:
            return "Соединение с сервером " + name +
                   " прервалось при установке защищённого соединения. Проверьте подключение к "
                   "интернету. Если включён VPN или прокси, проверьте его работу.";
        case Kind::Secure:
            return "Не удалось установить защищённое соединение с сервером " + name +
                   ". Проверьте дату и время на компьютере. Если VPN или антивирус проверяет "
                   "защищённые соединения, отключите эту проверку для " + name + ".";
        case Kind::Proxy:
            return "Прокси-сервер не пропустил подключение к " + name +
                   ". Проверьте настройки прокси или VPN.";
        case Kind::TimedOut:
            return "Сервер " + name + " не ответил за " + Seconds(requestTimeout) +
                   " секунд. Проверьте подключение к интернету и повторите.";
        case Kind::NotSent:
            return "Не удалось отправить запрос серверу " + name +
                   ". Повторите. Если ошибка повторится, обратитесь в поддержку.";
        case Kind::Interrupted:
            break;
    }
    return interrupted;
}

TransportFailure IntegrationHttp::Classify(int curlCode, int osErrno, long proxyConnectCode) {
    using Kind = TransportFailure::Kind;
    // A proxy that answered CONNECT with anything but 2xx refused the tunnel, whatever
    // libcurl calls the failure.
    if (proxyConnectCode != 0 && (proxyConnectCode < 200 || proxyConnectCode > 299)) {
        return {Kind::Proxy, osErrno};
    }
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return {Kind::NameResolution, osErrno};
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {Kind::Proxy, osErrno};
        case CURLE_COULDNT_CONNECT:
            return {Kind::Connect, osErrno};
        // A limit of libcurl's own. When the request's deadline passes, Open reports TimedOut
        // itself without coming here.
        case CURLE_OPERATION_TIMEDOUT:
            return {Kind::TimedOut, osErrno};
        case CURLE_SSL_CONNECT_ERROR:
            // A connection reset during the handshake points to the network or a VPN, so it gets
            // other advice than a certificate or protocol failure, where the computer's clock may
            // be to blame.
            return {osErrno == ECONNRESET || osErrno == EPIPE ? Kind::SecureInterrupted : Kind::Secure,
                    osErrno};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CLIENTCERT:
            return {Kind::Secure, osErrno};
        // These arise in setting up the request, before anything reaches the service, so the text
        // speaks of a request that could not be sent.
        case CURLE_FAILED_INIT:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_NOT_BUILT_IN:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_UNKNOWN_OPTION:
            return {Kind::NotSent, osErrno};
        // All other codes, among them failures while sending or receiving, count as a broken
        // connection.
        default:
            return {Kind::Interrupted, osErrno};
    }
}

}  // namespace daduz
