#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codes/HonestOrders.h"
#include "core/base/Task.h"

namespace daduz {

// What the order dialog and the order list decide without a toolkit: the quantity rule,
// how an order is followed until its codes are in, and the list's rows.
class HonestOrderForm {
  public:
    using Order = HonestOrders::Order;

    static constexpr int32_t kMaxQuantity = 150'000;
    static constexpr int kPolls = 60;
    static constexpr int kQuickPolls = 5;
    static constexpr std::chrono::seconds kQuickPause{2};
    static constexpr std::chrono::seconds kPause{5};
    static constexpr std::string_view kDefaultQuantity = "100";
    static constexpr std::string_view kRetryId = "honest-order-retry";
    static constexpr std::string_view kTitle = "Заказ кодов маркировки";
    static constexpr std::string_view kEmptyList = "Заказов пока нет. Нажмите «Заказать коды».";

    // "Количество: от 1 до 150 000." (the group separator a no-break space).
    static std::string QuantityText();
    // The quantity of the trimmed text: ASCII digits only, 1 to kMaxQuantity; none otherwise.
    static std::optional<int32_t> Quantity(std::string_view text);
    // The pause after poll `index` (from 0): 2 s after the first five, 5 s after the rest.
    static std::chrono::seconds PauseAfter(int index);
    // The station has said its last word on the order: it stops being polled.
    static bool Settled(const Order& order);

    // Follows an order: up to kPolls updates, `changed` after each, pausing by the schedule
    // between them; ends early once Settled. `update` and `pause` are the station and the
    // clock (tests give their own). Returns the last order seen.
    using Update = std::function<Task<Order>(Order)>;
    using Pause = std::function<Task<void>(std::chrono::seconds)>;
    static Task<Order> Follow(Order order, Update update, std::function<void()> changed, Pause pause);

    // The orders of one connection, newest first (`orders` as the journal reads them).
    static std::vector<Order> OfConnection(const std::vector<Order>& orders, std::string_view key);
    // "honest-orders.get." + the first 8 characters of the id without its leading "?".
    static std::string GetId(const Order& order);
    // The order's time in local time, "dd.MM HH:mm".
    static std::string When(const Order& order);
    // The sixth cell: "«" + file + "»" for a complete order with a file; empty for a complete
    // one without; none while codes can still be fetched ("Получить").
    static std::optional<std::string> FileCell(const Order& order);
};

}  // namespace daduz
