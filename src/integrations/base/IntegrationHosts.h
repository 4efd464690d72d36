#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// The services' hosts, as they publish them: Resources/integration-hosts.json, an object
// of exactly these string members, each a plain https base (or empty: that service is not
// reached), and "trust", the name of a PEM file of extra trust anchors beside it (empty as
// shipped: the system's store alone). "signingTools" lists the folders where the signing
// provider's command-line tools are looked for, in order, each a full path. Addresses only,
// never a secret.
struct IntegrationHosts {
    static constexpr const char* kFile = "integration-hosts.json";
    static constexpr size_t kMaxBytes = 65'536;

    std::string Ozon;
    std::string WildberriesContent;
    std::string WildberriesMarketplace;
    std::string WildberriesContentSandbox;
    std::string WildberriesMarketplaceSandbox;
    std::string WildberriesCommon;
    std::string YandexMarket;
    std::string TrueApi;
    std::string TrueApiTest;
    std::string OrderStation;
    std::string OrderStationTest;
    std::string Trust;  // full path of the trust file, or empty
    std::vector<std::string> SigningTools;

    // InvalidDataError naming what is wrong: not one object, a member missing, unknown or
    // repeated, a value that is not a string, a base that is not plain https, a trust
    // file that is not a plain name of a regular file in `folder`.
    static IntegrationHosts Parse(std::string_view bytes, const std::filesystem::path& folder);
    static IntegrationHosts Read(const std::filesystem::path& file);
    // The hosts the connectors use: those given to Use, else the program's, read once from
    // its Resources folder (a missing or refused file leaves one fault record and no host
    // at all).
    static IntegrationHosts Current();
    // The hosts every connector reads from now on (the command-line tool's own settings
    // file, tests); none: the program's again.
    static void Use(std::optional<IntegrationHosts> hosts);

    bool operator==(const IntegrationHosts&) const = default;
};

}  // namespace daduz
