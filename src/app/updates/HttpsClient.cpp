/*
 * Downloads over HTTPS with libcurl, blocking the caller, and streams the body to the receiver.
 * Get follows redirects itself, one fresh curl handle per hop, so that each address is checked and
 * a single deadline covers the whole chain. The curl callbacks share a Hop: the header callback
 * decides whether the response is a success, and the body callback passes data on only then.
 * Exceptions from the receiver are parked in the Hop and rethrown once curl has returned, since
 * they must not pass through its C code.
 */
#include "app/updates/HttpsClient.h"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

#include "core/base/Errors.h"
#include "core/base/Task.h"

namespace daduz {

namespace {

void GlobalInit() {
    static std::once_flag once;
    // Runs once per process; threads that arrive at the same time wait until it has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHttps(const std::string& url) {
    static constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size())
        return false;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != kScheme[i])
            return false;
    }
    return true;
}

// State of one request. The pointers refer to Get's arguments and its curl handle, so a Hop is
// valid only during that request.
struct Hop {
    const HttpsClient::Receiver* receiver = nullptr;
    const std::stop_token* stop = nullptr;
    CURL* curl = nullptr;
    bool headersDone = false;
    bool success = false;
    std::exception_ptr failure;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    const size_t n = size * count;
    // The blank line ends one response's headers (a 100 Continue has its own).
    if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
        long code = 0;
        curl_easy_getinfo(hop->curl, CURLINFO_RESPONSE_CODE, &code);
        // After a 100 Continue the first blank line reports 100 and is passed over; the next one,
        // with 200, marks the success. headersDone keeps the receiver's header callback from
        // running twice.
        if (code >= 200 && code < 300 && !hop->headersDone) {
            hop->headersDone = true;
            hop->success = true;
            // Stays -1 when the server does not state a length.
            curl_off_t length = -1;
            curl_easy_getinfo(hop->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            try {
                if (hop->receiver->headers)
                    hop->receiver->headers(length);
            } catch (...) {
                hop->failure = std::current_exception();
                // Reporting fewer bytes than were delivered makes curl abort the transfer.
                return 0;
            }
        }
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    const size_t n = size * count;
    // Claims the bytes as consumed, so the transfer finishes normally and Get can judge the
    // status.
    if (!hop->success)
        return n;  // a redirect's or an error's own body
    try {
        hop->receiver->body(data, n);
    } catch (...) {
        hop->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* hop = static_cast<Hop*>(user);
    // A nonzero result aborts the transfer. Curl also calls this about once a second while no data
    // flows, so a stalled download can be cancelled too.
    return hop->stop->stop_requested() ? 1 : 0;
}

HttpRequestError Transport(CURLcode code, const char* detail) {
    // `detail` is empty when curl wrote nothing to its error buffer; the colon is then left out.
    const std::string text = std::string(curl_easy_strerror(code)) + (*detail ? ": " : "") + detail;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpRequestError(HttpRequestError::Kind::Timeout, text);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpRequestError(HttpRequestError::Kind::Connect, text);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return HttpRequestError(HttpRequestError::Kind::Secure, text);
        default:
            return HttpRequestError(HttpRequestError::Kind::Transport, text);
    }
}

}  // namespace

void HttpsClient::Get(const std::string& url, const Options& options, const Receiver& receiver) {
    GlobalInit();
    using Clock = std::chrono::steady_clock;
    // Fixed once for all hops: with a limit of 60 seconds and a first hop of 20, the second gets
    // 40.
    const auto deadline = Clock::now() + options.timeout;
    std::string address = url;
    for (int hops = 0;; ++hops) {
        // Inside the loop, so a redirect to another scheme is refused as well.
        if (!IsHttps(address))
            throw InvalidDataError("Адрес загрузки не https: " + address);
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                  &curl_easy_cleanup);
        if (!curl)
            throw std::bad_alloc();
        Hop hop;
        hop.receiver = &receiver;
        hop.stop = &options.stop;
        hop.curl = curl.get();
        // Curl writes to this buffer during the transfer. It starts zeroed so that it reads as
        // empty if nothing is written.
        char detail[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, address.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        // Redirects are left to the loop below, which checks and counts them.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps curl from using signals for its timeouts, which would not suit a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
        if (!options.trustFile.empty()) {
            curl_easy_setopt(c, CURLOPT_CAINFO, options.trustFile.c_str());
            curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
        }
        // A timeout of zero or less means no overall limit; the 30-second limit for connecting
        // still applies.
        if (options.timeout.count() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Clock::now());
            // Curl takes a timeout of 0 as no limit at all, so used-up time has to end here
            // instead of being passed on.
            if (left.count() <= 0)
                throw HttpRequestError(HttpRequestError::Kind::Timeout, "time limit reached");
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        }
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);
        // Progress reporting is off by default, and without this line OnProgress would never be
        // called.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &hop);
        const CURLcode code = curl_easy_perform(c);
        // Comes first, because curl's own code would only say that a callback failed and hide the
        // receiver's exception.
        if (hop.failure)
            std::rethrow_exception(hop.failure);
        if (code == CURLE_ABORTED_BY_CALLBACK && options.stop.stop_requested())
            throw OperationCancelled();
        if (code != CURLE_OK)
            throw Transport(code, detail);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300)
            return;
        if (status >= 300 && status < 400) {
            char* next = nullptr;
            // Curl gives the target as an absolute address, or null if the response named none.
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
            if (next && hops < kRedirects) {
                // Copied into the string before this pass ends, since `next` belongs to the handle
                // that is then released.
                address = next;
                continue;
            }
            if (next)
                throw InvalidDataError("Слишком много перенаправлений: " + url);
        }
        // Reached by statuses outside 2xx, including a 3xx that names no target.
        throw HttpRequestError(HttpRequestError::Kind::Status,
                               "HTTP " + std::to_string(status) + ": " + address, status);
    }
}

// Gives the host alone, without port or path, or an empty string if the address cannot be parsed.
std::string HttpsClient::Host(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
        return {};
    std::string result = host;
    // The host was allocated by curl and must be released by it, after the copy has been made.
    curl_free(host);
    return result;
}

}  // namespace daduz
