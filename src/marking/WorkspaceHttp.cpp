#include "marking/WorkspaceHttp.h"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "codes/WorkspaceFailure.h"
#include "core/base/Task.h"

namespace daduz {

namespace {

struct Transfer {
    std::string body;
    bool overflow = false;
    const std::stop_token* stop = nullptr;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (transfer->body.size() + n > WorkspaceHttp::kMaxAnswer) {
        transfer->overflow = true;
        return 0;  // fails the transfer: memory stays bounded whatever the server sends
    }
    transfer->body.append(data, n);
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return transfer->stop->stop_requested() ? 1 : 0;
}

// One share for the process: the locks libcurl asks for, one per kind of shared data.
class Share {
  public:
    Share() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        share_ = curl_share_init();
        if (share_ == nullptr) {
            return;
        }
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Share::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Share::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    CURLSH* Handle() const { return share_; }

  private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Share*>(user)->locks_[Index(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Share*>(user)->locks_[Index(data)].unlock();
    }
    static size_t Index(curl_lock_data data) {
        const auto i = static_cast<size_t>(data);
        return i < kLocks ? i : 0;
    }
    static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
    std::array<std::mutex, kLocks> locks_;
    CURLSH* share_ = nullptr;  // kept for the life of the process
};

Share& TheShare() {
    static Share* const share = new Share;  // used by worker threads until the process ends
    return *share;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool HeaderSafe(std::string_view value) {
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string WorkspaceHttp::Address(std::string_view api, std::string_view path) {
    while (!api.empty() && api.back() == '/') {
        api.remove_suffix(1);
    }
    std::string address(api);
    address += "/workspace/";
    address += path;
    return address;
}

WorkspaceHttp::Exchange WorkspaceHttp::Send(const WorkspaceService& service, std::string_view path,
                                            const std::optional<std::string>& body,
                                            const std::optional<std::string>& token,
                                            std::stop_token cancellation) {
    if (token && !HeaderSafe(*token)) {
        throw std::invalid_argument("a session token with a control character");
    }
    if (cancellation.stop_requested()) {
        throw OperationCancelled();
    }
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        throw WorkspaceFailure("UNAVAILABLE");
    }
    std::unique_ptr<curl_slist, ListDeleter> list;
    bool listed = true;
    const auto add = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (next == nullptr) {
            listed = false;
            return;
        }
        (void)list.release();
        list.reset(next);
    };
    add("X-Client: desktop");
    if (token) {
        add("Authorization: Device " + *token);
    }
    if (body) {
        add("Content-Type: application/json");
    }
    add("Expect:");  // no 100-continue round trip for a small body

    const std::string url = Address(service.Api, path);
    Transfer transfer;
    transfer.stop = &cancellation;
    CURL* h = easy.get();
    bool set = listed;
    set = set && curl_easy_setopt(h, CURLOPT_SHARE, TheShare().Handle()) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK;
    if (!service.Trust.empty()) {
        set = set && curl_easy_setopt(h, CURLOPT_CAINFO, service.Trust.c_str()) == CURLE_OK;
    }
    set = set && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(kTimeout.count())) == CURLE_OK;
    if (body) {
        set = set && curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                                      curl_off_t(body->size())) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data()) == CURLE_OK;
    } else {
        set = set && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    set = set && curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    if (!set) {
        throw WorkspaceFailure("UNAVAILABLE");
    }
    const CURLcode code = curl_easy_perform(h);
    if (cancellation.stop_requested()) {
        throw OperationCancelled();
    }
    if (code != CURLE_OK || transfer.overflow) {
        throw WorkspaceFailure("UNAVAILABLE");
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return Exchange{status, std::move(transfer.body)};
}

}  // namespace daduz
