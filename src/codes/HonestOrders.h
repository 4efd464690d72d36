#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daduz {

// The order journal honest-orders.json, read only: which code file each order of marking
// codes produced, on which stand and for which organisation.
class HonestOrders {
  public:
    static constexpr size_t kMaxBytes = 4 * 1024 * 1024;
    static constexpr std::string_view kFileName = "honest-orders.json";

    struct Order {
        std::string Id;
        int64_t At = 0;  // Unix milliseconds, UTC
        std::string File;
        std::optional<std::string> Stand;
        std::optional<std::string> Inn;
        bool operator==(const Order&) const = default;
    };

    // (orders, readable): a missing file has no orders and is readable; one over 4 MiB or
    // not a JSON array of objects is not.
    static std::pair<std::vector<Order>, bool> Read(const std::string& path);
    // "Заказ " + the id's first 8 characters + " от " + the local date "dd.MM.yyyy".
    static std::string FileName(const Order& order);
};

}  // namespace daduz
