#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/culture/DateTimeOffset.h"

namespace daduz {

class IntegrationKeys;

// The values the connectors hand to the windows. Immutable records compared by value;
// their list and map members are shared, never copied, and compare by identity (two
// products of one service product share one map of characteristics).

// (key, title): one choice of a field, an extra kind of item, a label size.
using IntegrationOption = std::pair<std::string, std::string>;
using IntegrationOptions = std::shared_ptr<const std::vector<IntegrationOption>>;

inline IntegrationOptions MakeIntegrationOptions(std::vector<IntegrationOption> options) {
    return std::make_shared<const std::vector<IntegrationOption>>(std::move(options));
}

// One field of the connect form.
struct IntegrationField {
    std::string Key;
    std::string Title;
    bool Secret = false;  // masked in the form
    std::string Hint;     // the line under the field, may be empty
    IntegrationOptions Options;  // none: free text; else a choice among these values

    std::string Text() const;
    bool operator==(const IntegrationField&) const = default;
};

// A label size the service can produce: the key sent to it, the title shown.
struct IntegrationDaduzSize {
    std::string Key;
    std::string Title;

    std::string Text() const;
    bool operator==(const IntegrationDaduzSize&) const = default;
};

using IntegrationProperties = std::shared_ptr<const std::map<std::string, std::string>>;

// One product with one barcode.
struct IntegrationProduct {
    std::string Service;  // the title of the connection it came from
    std::string Article;
    std::string Title;
    std::string Size;
    std::string Color;
    std::string Barcode;
    IntegrationProperties Properties;  // characteristic name → value, or none

    // The characteristics, or an empty map when there are none.
    const std::map<std::string, std::string>& All() const;

    std::string Text() const;
    bool operator==(const IntegrationProduct&) const = default;
};

// A shipment (or another item with labels) waiting to be shipped.
struct IntegrationShipment {
    std::string Id;  // what the label operations take back
    std::string Title;
    std::string State;
    std::optional<DateTimeOffset> ShipBy;
    std::string Articles;  // joined for display, may be empty

    // A service's date: ISO 8601 with "T" or a space, an optional fraction and "Z" or
    // ±hh:mm (none: UTC); else "dd-MM-yyyy" or "dd.MM.yyyy" at local midnight, with the
    // offset the system's time zone has on that date. None for anything else. Never the
    // user's locale.
    static std::optional<DateTimeOffset> Date(std::string_view text);

    std::string Text() const;
    bool operator==(const IntegrationShipment&) const = default;
};

// A choice the account offers among its shops: the connection field that holds the
// chosen option, its title and the options.
struct IntegrationChoice {
    std::string Key;
    std::string Title;
    IntegrationOptions Options;

    std::string Text() const;
    bool operator==(const IntegrationChoice&) const = default;
};

using IntegrationLines = std::shared_ptr<const std::vector<std::string>>;

// What a key check says about the account.
struct IntegrationAccount {
    std::string Shop;
    IntegrationLines Lines;  // lines describing the key and the account
    std::optional<DateTimeOffset> ExpiresAt;
    bool Test = false;  // a test or sandbox account
    std::string Inn;
    std::optional<IntegrationChoice> Choice;

    // The title of the chosen option when the account has a choice and the keys hold one
    // of its options; otherwise Shop.
    std::string ShopFor(const IntegrationKeys& keys) const;

    std::string Text() const;
    bool operator==(const IntegrationAccount&) const = default;
};

}  // namespace daduz
