#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/culture/DateTimeOffset.h"

namespace daduz {

// A loaded code file: which codes (by key) it brought, for which organisation, from
// where, and for PDFs on which pages each code stood.
struct HonestFile {
    using KeyMap = std::map<std::string, std::vector<std::string>>;  // GTIN -> keys

    std::string Id;  // 32 lower-case hex digits; "earlier"; connection/order for orders
    std::string Name;
    DateTimeOffset Loaded;
    std::string Organisation;
    KeyMap Keys;
    std::string Source;
    std::optional<bool> Test;
    std::string Order;
    std::string Station;
    std::string Group;
    std::string Inn;
    std::optional<std::map<std::string, std::vector<int32_t>>> Pages;
    bool Remark = false;
    std::optional<int32_t> PageCount;

    // The explicit INN, else the INN at the end of Organisation, else Organisation.
    std::string Owner() const;
    bool Refreshable() const { return Id != "earlier" && Order.empty(); }
    size_t Total() const;

    bool operator==(const HonestFile&) const = default;
};

}  // namespace daduz
