#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// A request to the maker's server that did not complete: no connection, a refused
// certificate, the time-out, a cancellation, an answer over the buffer cap.
class SupportRequestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The HTTP client of reports and feedback: HTTPS only, peer and host always verified, TLS
// 1.2 at least, no redirects followed, no cookies, no user agent or other default header,
// at most 262,144 bytes of answer. One easy handle per request, so overlapping requests
// share nothing but the settings.
class SupportClient {
  public:
    static constexpr size_t kMaxAnswerBytes = 262'144;

    struct Options {
        std::chrono::milliseconds Timeout{20'000};
        // A PEM file of trust anchors; empty: the system's store.
        std::string TrustFile;
    };
    struct Answer {
        long Status = 0;
        std::string Body;
        bool Success() const { return Status >= 200 && Status <= 299; }
    };

    explicit SupportClient(Options options) : options_(std::move(options)) {}

    const Options& Settings() const { return options_; }

    // Posts `body` as it stands; `headers` are whole header lines. Blocks until the answer
    // or a failure (SupportRequestError); `stop` cancels it.
    Answer Post(const std::string& url, const std::vector<std::string>& headers,
                std::string_view body, const std::stop_token& stop = {}) const;

  private:
    Options options_;
};

}  // namespace daduz
