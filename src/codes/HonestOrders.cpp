#include "codes/HonestOrders.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

std::optional<std::string> Text(const JsonValue& order, std::string_view key) {
    const JsonValue* value = order.Find(key);
    return value != nullptr && value->IsString() ? std::optional(value->AsString()) : std::nullopt;
}

}  // namespace

std::pair<std::vector<HonestOrders::Order>, bool> HonestOrders::Read(const std::string& path) {
    try {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
            return {{}, true};
        }
        const auto unreadable = [] { return std::make_exception_ptr(InvalidDataError("orders")); };
        const std::optional<std::string> bytes =
            Paths::ReadBounded(path, kMaxBytes, unreadable, unreadable, unreadable, true);
        if (!bytes) {
            return {{}, true};
        }
        const JsonValue root = JsonReader::Parse(*bytes);
        if (!root.IsArray()) {
            return {{}, false};
        }
        std::vector<Order> orders;
        for (const JsonValue& item : root.Items()) {
            if (!item.IsObject()) {
                return {{}, false};
            }
            Order order;
            order.Id = Text(item, "id").value_or("");
            order.File = Text(item, "file").value_or("");
            order.Stand = Text(item, "stand");
            order.Inn = Text(item, "inn");
            if (const JsonValue* at = item.Find("at"); at != nullptr && at->IsNumber()) {
                order.At = at->ToInt64().value_or(0);
            }
            orders.push_back(std::move(order));
        }
        return {std::move(orders), true};
    } catch (const std::exception&) {
        return {{}, false};
    }
}

std::string HonestOrders::FileName(const Order& order) {
    const auto utc = std::chrono::sys_seconds(std::chrono::seconds(order.At / 1000));
    const PrintMoment local = PrintClock::LocalAt(utc);
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.Day, local.Month, local.Year);
    return "Заказ " + order.Id.substr(0, 8) + " от " + date;
}

}  // namespace daduz
