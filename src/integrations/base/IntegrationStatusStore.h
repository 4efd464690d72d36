#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/culture/DateTimeOffset.h"

namespace daduz {

// What the last successful key check said about one connection.
struct IntegrationStatus {
    std::string Shop;
    std::optional<DateTimeOffset> ExpiresAt;
    bool Test = false;
    DateTimeOffset CheckedAt = Zero();
    std::string Inn;

    // 0001-01-01T00:00:00+00:00: the time of an entry whose time does not read.
    static DateTimeOffset Zero() { return DateTimeOffset{PrintMoment{}, 0}; }

    bool operator==(const IntegrationStatus&) const = default;
};

// The saved connections: a connection exists while it has a status entry. Service keys
// live in integrations.json, cabinet keys in integration-cabinets.json beside it, both
// {"version":1,"services":{key:{"shop","inn","expiresAt","test","checkedAt"}}} in the
// keys' byte order. No key or other secret is ever written here.
//
// A file that cannot be read as a whole (too long, not JSON, another version, a value of
// the wrong kind) reads as empty; entries under keys that are not valid for the file are
// skipped. Before a write replaces such a file it is kept beside as
// "<name>.damaged-<32 hex>", so one damaged file never silently loses the other
// connections. Writes in this process are serialised: two connections saved at once both
// stay (one copy of the program runs per data root).
class IntegrationStatusStore {
  public:
    static constexpr std::string_view kFile = "runtime/profile/integrations.json";
    static constexpr std::string_view kCabinetsName = "integration-cabinets.json";
    static constexpr size_t kMaxBytes = 262'144;
    static constexpr int kMaxDepth = 8;
    // The services' keys, in the order of the services list; the registry's table holds
    // exactly these.
    static constexpr std::array<std::string_view, 4> kServices = {"ozon", "wildberries",
                                                                  "yandex-market", "honest-sign"};

    explicit IntegrationStatusStore(std::string path) : path_(std::move(path)) {}
    // The store of this data root.
    static IntegrationStatusStore Default();

    const std::string& Path() const { return path_; }
    std::string CabinetsPath() const;

    // Both files; a cabinet entry replaces a service entry of the same key. A link on the
    // way is PraloError SYMLINK_REFUSED; other I/O failures propagate.
    std::map<std::string, IntegrationStatus> Read() const;
    static std::map<std::string, IntegrationStatus> ReadFile(const std::string& path,
                                                             bool cabinets);
    // Stores the status of one connection (the cabinets' file for a key with "~"), or
    // removes its entry for none. More than kMaxBytes: OUTPUT_LIMIT, nothing written.
    void Write(const std::string& key, const std::optional<IntegrationStatus>& status) const;

    // A service key, or a service key, "~" and 1 to 20 ASCII digits.
    static bool Known(std::string_view key);

    // The file's bytes for these entries.
    static std::string Text(const std::map<std::string, IntegrationStatus>& entries);

  private:
    std::string path_;
};

}  // namespace daduz
