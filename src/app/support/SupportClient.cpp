/*
 * Makes one blocking HTTPS POST with libcurl and returns the status and body. Post builds the
 * header list, sets the options and runs the transfer, during which libcurl calls Collect for
 * incoming bytes and Progress to ask about cancellation. Both reach the same Transfer on Post's
 * stack. Failures of the transfer are thrown as SupportRequestError, while an HTTP error status
 * comes back as an ordinary Answer.
 */
#include "app/support/SupportClient.h"

#include <curl/curl.h>

#include <mutex>

namespace daduz {

namespace {

struct Transfer {
    std::string body;
    bool overflow = false;
    const std::stop_token* stop = nullptr;
};

// libcurl's write callback, called as data arrives. Returning less than it was given makes libcurl
// fail the transfer. An answer of exactly kMaxAnswerBytes still fits; one byte more sets the flag
// that lets Post name the cause.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (transfer->body.size() + n > SupportClient::kMaxAnswerBytes) {
        transfer->overflow = true;
        return 0;  // fails the transfer
    }
    transfer->body.append(data, n);
    return n;
}

// A non-zero result makes libcurl abort, so a stop request takes effect at the next progress call,
// not at once.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return transfer->stop->stop_requested() ? 1 : 0;
}

// The once flag keeps overlapping first requests from running libcurl's global setup twice.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

SupportClient::Answer SupportClient::Post(const std::string& url,
                                          const std::vector<std::string>& headers,
                                          std::string_view body,
                                          const std::stop_token& stop) const {
    GlobalInit();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        throw SupportRequestError("no HTTP handle");
    }
    std::unique_ptr<curl_slist, ListDeleter> list;
    // Appending to a non-empty list returns the same head, so the old pointer is released before
    // reset; otherwise reset would free the list just extended. On failure the old list is
    // untouched and still owned.
    auto add = [&list](const std::string& line) {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (!next) {
            throw SupportRequestError("no memory for a header");
        }
        (void)list.release();
        list.reset(next);
    };
    for (const std::string& line : headers) {
        add(line);
    }
    // libcurl's own defaults that a plain client does not send.
    add("Expect:");
    // With nothing after the colon, libcurl leaves the header out instead of sending it empty.
    add("Accept:");

    Transfer transfer;
    transfer.stop = &stop;
    CURL* h = easy.get();
    char error[CURL_ERROR_SIZE] = {};
    // The chain stops at the first refused option, so a transfer never starts with a security
    // setting missing.
    bool set = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK;
    if (!options_.TrustFile.empty()) {
        set = set && curl_easy_setopt(h, CURLOPT_CAINFO, options_.TrustFile.c_str()) == CURLE_OK;
    }
    // Keeps libcurl from using signals for time-outs, which does not suit a program with several
    // threads.
    set = set && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options_.Timeout.count())) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
    // The explicit size lets the body hold zero bytes, as attachments may. libcurl does not copy
    // the data, so the body must stay alive until the transfer returns.
    set = set && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    // Without this libcurl would not call Progress, and cancelling would have no effect.
    set = set && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error) == CURLE_OK;
    if (!set) {
        throw SupportRequestError("the HTTP settings were refused");
    }
    const CURLcode code = curl_easy_perform(h);
    // Tested before the code, which would report just a generic write error for this case.
    if (transfer.overflow) {
        throw SupportRequestError("the answer is longer than 262144 bytes");
    }
    if (code != CURLE_OK) {
        throw SupportRequestError(std::string(curl_easy_strerror(code)) +
                               (error[0] ? std::string(": ") + error : std::string()));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return Answer{status, std::move(transfer.body)};
}

}  // namespace daduz
