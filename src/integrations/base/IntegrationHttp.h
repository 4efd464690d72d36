#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "integrations/base/IntegrationNetwork.h"

namespace daduz {

// The headers a caller adds to its request (authorization keys). A name that is not an
// HTTP token, or a value holding CR, LF or NUL, is std::invalid_argument: a pasted key
// never adds a header line of its own.
class IntegrationHeaders {
  public:
    // A value with a line break or NUL, which would split the request, or with another
    // character no key has (`IntegrationKeys::HasControlCharacter`), which the service
    // would answer as a wrong key.
    class HeaderValueRefused : public std::invalid_argument {
      public:
        using std::invalid_argument::invalid_argument;
    };

    void Add(std::string_view name, std::string_view value);
    const std::vector<std::pair<std::string, std::string>>& All() const { return headers_; }

  private:
    std::vector<std::pair<std::string, std::string>> headers_;
};

using IntegrationHeaderAction = std::function<void(IntegrationHeaders&)>;

// A transport's own failure, with libcurl's English text: the inner failure of the
// user's message, for logs and reports.
class HttpRequestFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What a failed request phase was, read from libcurl's result, the socket's errno and the
// proxy's answer to CONNECT.
struct TransportFailure {
    enum class Kind {
        NameResolution,  // the service's host name did not resolve
        Connect,         // no connection; `socketError` says why
        Secure,          // the TLS handshake or the certificate failed
        SecureInterrupted,  // the connection broke during the TLS handshake
        Proxy,           // the proxy did not resolve or refused the tunnel
        TimedOut,        // no answer's headers within the request time-out
        Interrupted,     // the connection broke, or any other transport failure
        NotSent,         // the request could not be made at all
    };
    Kind kind = Kind::Interrupted;
    int socketError = 0;  // errno of the socket, 0 when none

    bool operator==(const TransportFailure&) const = default;
};

// An answer whose headers have arrived; its body is still to be read (ReadLimited).
class IntegrationAnswer {
  public:
    // A finished answer with its body.
    IntegrationAnswer(long status, std::vector<std::pair<std::string, std::string>> headers,
                      std::string body = {});
    IntegrationAnswer(IntegrationAnswer&&) noexcept;
    IntegrationAnswer& operator=(IntegrationAnswer&&) noexcept;
    ~IntegrationAnswer();

    long Status() const { return status_; }
    // The first value of a header, its name compared without regard to case.
    std::optional<std::string> Header(std::string_view name) const;
    std::optional<uint64_t> ContentLength() const;

  private:
    friend class IntegrationHttp;
    struct Transfer;
    IntegrationAnswer();

    long status_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    std::unique_ptr<Transfer> transfer_;
};

// The one way to the seller services and the marking system: one shared HTTPS client
// (libcurl: pooled connections recycled after 5 minutes, no cookies, no automatic
// redirects, the environment's https_proxy and no_proxy), answers capped at 32 MiB and
// read within their own time limit, and every failure an IntegrationProblem whose message
// names the service (`service`, the title the caller passes). The caller's own
// cancellation ends as OperationCancelled, never as a message.
//
// The …Within forms block the calling thread; the others run them on the worker pool.
class IntegrationHttp {
  public:
    static constexpr size_t kMaxBody = 33'554'432;
    static constexpr size_t kChunk = 81'920;
    static constexpr int kJsonDepth = 64;
    static constexpr int kMessageDepth = 16;
    static constexpr int kRedirects = 5;
    static constexpr std::string_view kUserAgent = "DaduzPexton/1.0";
    static constexpr std::string_view kOffline =
        "Нет подключения к интернету. Подключитесь и повторите.";
    static constexpr std::string_view kNotHttps = "Адрес сервиса должен начинаться с https.";

    // The network every request uses from now on (tests, the command-line tool).
    static void UseNetwork(IntegrationNetwork network);
    static IntegrationNetwork Network();

    // An absolute https address, normalised. IntegrationProblem kNotHttps for another
    // scheme; std::invalid_argument for a text that is not an absolute address.
    static std::string Address(std::string_view text);

    static JsonValue JsonWithin(const std::string& method, std::string_view address,
                                const std::string& service, const IntegrationHeaderAction& headers,
                                const std::optional<JsonValue>& body, std::stop_token cancel);
    static Task<JsonValue> Json(std::string method, std::string address, std::string service,
                                IntegrationHeaderAction headers, std::optional<JsonValue> body,
                                std::stop_token cancel);
    // As JsonWithin, on a new connection of its own: a request that must reach the service
    // at most once (an order). libcurl sends a request again when the reused connection it
    // went out on turns out closed before any answer came.
    static JsonValue JsonOnceWithin(const std::string& method, std::string_view address,
                                    const std::string& service, const IntegrationHeaderAction& headers,
                                    const std::optional<JsonValue>& body, std::stop_token cancel);
    // The body of an answer with a status from 200 to 299.
    static std::string SendWithin(const std::string& method, const std::string& address,
                                  const std::string& service, const IntegrationHeaderAction& headers,
                                  const std::optional<JsonValue>& body, std::stop_token cancel);
    static Task<std::string> Send(std::string method, std::string address, std::string service,
                                  IntegrationHeaderAction headers, std::optional<JsonValue> body,
                                  std::stop_token cancel);
    // A file link a service handed out: only the User-Agent is sent (never the caller's
    // keys), up to five redirects are followed by hand, each to https only.
    static std::string DownloadWithin(std::string_view link, const std::string& service,
                                      std::stop_token cancel);
    static Task<std::string> Download(std::string link, std::string service,
                                      std::stop_token cancel);

    // The answer's body within kMaxBody (checked on the declared length before reading,
    // and while reading) and the body time limit.
    static std::string ReadLimited(IntegrationAnswer& answer, const std::string& service,
                                   std::stop_token cancel);
    // What takes the request's secrets out of a text before it is shown.
    using Mask = std::function<std::string(std::string text)>;
    // The user's text for an answer whose status is not a success; the service's message
    // is masked before it is cut to its length.
    static std::string Problem(const IntegrationAnswer& answer, std::string_view service,
                               std::string_view body, const Mask& mask = nullptr);
    // The seconds "X-Ratelimit-Retry" asks to wait: a decimal number read by the invariant
    // rules (sign, point, thousands commas, exponent); none when absent or not a usable time.
    static std::optional<double> WildberriesRetry(const IntegrationAnswer& answer);
    // The service's own error message in the body, one line, at most 200 characters and
    // "…"; empty when there is none. Never fails.
    static std::string ServiceMessage(std::string_view body, const Mask& mask = nullptr);
    // A string's value; the JSON text of a number or a boolean; empty for anything else.
    static std::string Text(const JsonValue* node);
    // The node when it is an array, else an empty one.
    static const JsonValue::Array& Array(const JsonValue* node);

    // The user's text for a failure of the request phase; empty means offline (kOffline).
    static std::string TransportText(std::string_view service, const TransportFailure& failure,
                                     std::chrono::milliseconds requestTimeout);
    // libcurl's result code, CURLINFO_OS_ERRNO and CURLINFO_HTTP_CONNECTCODE read as one.
    static TransportFailure Classify(int curlCode, int osErrno, long proxyConnectCode);

  private:
    struct Request;
    static Request MakeRequest(const std::string& method, const std::string& address,
                               const std::string& service, const IntegrationHeaderAction& headers,
                               const std::optional<JsonValue>& body);
    static JsonValue JsonOf(const Request& request, std::stop_token cancel);
    static IntegrationAnswer Open(const Request& request, const IntegrationNetwork& network,
                                  std::stop_token stop);
    static std::string Fetch(const Request& request, std::stop_token stop);
};

}  // namespace daduz
