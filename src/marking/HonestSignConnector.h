#pragma once

#include <chrono>
#include <compare>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/base/IntegrationConnector.h"

namespace daduz {

// The national marking system as one connection: which stand, the OMS ID, the connection
// id and the signing certificate. It signs in with the user's electronic signature (a
// signed challenge exchanged for a token, kept in memory for 10 hours less 5 minutes),
// checks a connection end to end against the order station, and gives the code orders the
// stand's two service bases and a valid token. It offers no products, shipments or labels.
//
// The tasks run their work on the worker pool; the …Now forms block the calling thread.
class HonestSignConnector final : public IntegrationConnector {
  public:
    static constexpr std::string_view kKey = "honest-sign";
    static constexpr std::string_view kService = "Честный знак";
    static constexpr std::chrono::minutes kTokenLife{10 * 60 - 5};
    static constexpr size_t kMaxChallenge = 4096;  // UTF-16 code units

    // One sign-in identity: the key of the token cache. The identifiers are upper-cased,
    // so settings that differ only in their case share a token.
    struct Station {
        std::string Stand;
        std::string Connection;
        std::string Oms;
        std::string Certificate;
        auto operator<=>(const Station&) const = default;
    };

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    std::string Key() const override;
    std::string Title() const override;
    std::string Abilities() const override;
    std::vector<IntegrationField> Fields() const override;
    std::vector<IntegrationDaduzSize> DaduzSizes() const override;
    std::string KeyHelp() const override;
    bool HasShipments() const override;

    Task<IntegrationAccount> Check(IntegrationKeys keys, std::stop_token cancel) override;
    // "certificate" → the thumbprint when exactly one certificate has a key and is valid.
    Task<std::map<std::string, std::string>> Suggestions(std::stop_token cancel) override;
    // A cached token for the station of `keys`, or a fresh sign-in.
    Task<std::string> Token(IntegrationKeys keys, std::stop_token cancel);
    Task<std::string> SignIn(IntegrationKeys keys, std::stop_token cancel);

    IntegrationAccount CheckNow(const IntegrationKeys& keys, std::stop_token cancel);
    std::map<std::string, std::string> SuggestionsNow(std::stop_token cancel);
    std::string TokenNow(const IntegrationKeys& keys, std::stop_token cancel);
    std::string SignInNow(const IntegrationKeys& keys, std::stop_token cancel);

    // "Заполните: …", then the OMS ID, the connection id and the thumbprint, in this order.
    void Validate(const IntegrationKeys& keys) const;

    // The stand's True API base (host + "/api/v3/true-api") and order station (host only):
    // the production stand for "work", the test stand for anything else.
    static std::string TrueApi(const IntegrationKeys& keys);
    static std::string Suz(const IntegrationKeys& keys);
    static bool Work(const IntegrationKeys& keys);
    static Station StationOf(const IntegrationKeys& keys);
    static void RememberPass(const IntegrationKeys& keys, const std::string& token);

    // 8-4-4-4-12 hexadecimal digits; 40 hexadecimal digits.
    static bool Identifier(std::string_view text);
    static bool Thumbprint(std::string_view text);
    // Every byte outside A-Z a-z 0-9 "-._~" percent-encoded: a value put into an address
    // stays one value.
    static std::string Escaped(std::string_view text);

    // The HTTP layer's text for a refusal it cannot place (a status below 500 other than
    // 401, 402, 403 and 429) sends the user to a key and its rights in a seller's cabinet:
    // a marking-system connection has no such key. That text becomes the refusal with the
    // service's own answer, followed by `advice`; any other message is kept as it is.
    static std::string Refusal(std::string_view message, std::string_view service, std::string_view advice);
    static constexpr std::string_view kSignInAdvice =
        "Проверьте OMS ID, ID соединения и сертификат подписи и повторите.";

    static std::chrono::system_clock::time_point Now();
    // Tests move time by hand and start from an empty cache; none: the system clock.
    static void SetClockForTesting(Clock clock);
    static void ForgetTokensForTesting();
};

}  // namespace daduz
