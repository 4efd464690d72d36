#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace daduz {

// A request that did not bring a success response: no connection, no secure connection,
// the time limit, or an HTTP error status.
class HttpRequestError : public std::runtime_error {
  public:
    enum class Kind { Connect, Secure, Timeout, Status, Transport };
    HttpRequestError(Kind kind, std::string message, long status = 0)
        : std::runtime_error(std::move(message)), kind_(kind), status_(status) {}
    Kind What() const noexcept { return kind_; }
    long Status() const noexcept { return status_; }

  private:
    Kind kind_;
    long status_;
};

// GET over https only, certificates always checked, no cookies. Redirects are followed
// by hand: only to https addresses and at most five times; any other redirect is an
// InvalidDataError, as a malformed download is.
class HttpsClient {
  public:
    struct Options {
        // A PEM file of extra trust anchors, beside the system's; empty for none.
        std::string trustFile;
        // The whole request, redirects and body included; zero for no limit.
        std::chrono::milliseconds timeout{0};
        std::stop_token stop;
    };
    struct Receiver {
        // Once, when a success response's headers are in: its Content-Length or -1.
        std::function<void(int64_t contentLength)> headers;
        // Body bytes in order; an exception thrown here ends the request and passes on.
        std::function<void(const char* data, size_t size)> body;
    };

    static constexpr int kRedirects = 5;

    // HttpRequestError for transport failures and error statuses; OperationCancelled when
    // `stop` fired; InvalidDataError for a refused redirect.
    static void Get(const std::string& url, const Options& options, const Receiver& receiver);

    // The host of an absolute address; empty when it does not parse.
    static std::string Host(const std::string& url);
};

}  // namespace daduz
