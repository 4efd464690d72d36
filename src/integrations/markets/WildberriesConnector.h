#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/markets/MarketClock.h"

namespace daduz {

// The Wildberries seller interface with one token: the check, the product cards (one
// product per size and barcode), the assembly orders being assembled or delivered, and
// their stickers as PNG pictures. The sections "content" and "marketplace" have hosts of
// their own, and sandbox hosts that a test token is sent to; the shop's name comes from
// the common host. Hosts come from the hosts settings.
//
// The tasks run their work on the worker pool; the …Now forms block the calling thread.
class WildberriesConnector final : public IntegrationConnector {
  public:
    static constexpr std::string_view kService = "Wildberries";
    static constexpr int kCardPages = 1000;
    static constexpr int kOrderPages = 1000;
    static constexpr std::chrono::milliseconds kTestPause{1100};
    static constexpr std::chrono::milliseconds kWorkPause{650};
    static constexpr std::string_view kIncomplete =
        "Wildberries вернул неполный список отправлений. Обновите список.";
    static constexpr std::string_view kIncompleteProducts =
        "Wildberries вернул неполный список товаров. Обновите список.";

    // What the token says of itself.
    struct TokenFacts {
        bool Test = false;
        std::optional<DateTimeOffset> ExpiresAt;

        bool operator==(const TokenFacts&) const = default;
    };

    explicit WildberriesConnector(MarketClock& clock = MarketClock::System());

    std::string Key() const override;
    std::string Title() const override;
    std::string Abilities() const override;
    std::vector<IntegrationField> Fields() const override;
    std::vector<IntegrationDaduzSize> DaduzSizes() const override;
    std::string KeyHelp() const override;
    std::string KeyDetails() const override;

    Task<IntegrationAccount> Check(IntegrationKeys keys, std::stop_token cancel) override;
    Task<std::vector<IntegrationProduct>> Products(IntegrationKeys keys,
                                                   std::stop_token cancel) override;
    Task<std::vector<IntegrationShipment>> Shipments(IntegrationKeys keys,
                                                     std::stop_token cancel) override;
    // Ids: order ids as Shipments gave them; size: "58x40" or "40x30".
    Task<IntegrationDaduzFile> Labels(IntegrationKeys keys, std::vector<std::string> ids,
                                      std::string size, std::stop_token cancel) override;

    IntegrationAccount CheckNow(const IntegrationKeys& keys, std::stop_token cancel);
    std::vector<IntegrationProduct> ProductsNow(const IntegrationKeys& keys,
                                                std::stop_token cancel);
    std::vector<IntegrationShipment> ShipmentsNow(const IntegrationKeys& keys,
                                                  std::stop_token cancel);
    IntegrationDaduzFile LabelsNow(const IntegrationKeys& keys, const std::vector<std::string>& ids,
                                   const std::string& size, std::stop_token cancel);

    // The middle of three dot-separated parts read as base64url JSON: "t" the value true
    // marks a test token, "exp" its expiry in seconds since 1970. Anything else: a working
    // token without expiry.
    static TokenFacts Facts(std::string_view token);
    // "https://" and the host of the section ("content" or "marketplace"), its sandbox
    // host for a test token.
    static std::string Host(std::string_view section, const IntegrationKeys& keys);
    // "Authorization" with the token as it is; a token holding a line break is refused
    // like any header value that would end the line.
    static IntegrationHeaderAction Headers(const IntegrationKeys& keys);
    // Appends the products of one card: one per size and barcode, sharing its characteristics.
    static void AddCard(std::vector<IntegrationProduct>& products, const JsonValue& card);

  private:
    MarketClock& clock_;
};

}  // namespace daduz
