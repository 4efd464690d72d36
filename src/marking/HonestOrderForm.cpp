/*
 * Holds the rules of the order dialog and the order list: reading a quantity, polling an order
 * until it settles, and forming the cells of a row. Follow drives the polling through the update
 * and pause functions it is given, with PauseAfter setting the pace and Settled the end. The other
 * methods work on their arguments alone and can be called in whatever order.
 */
#include "marking/HonestOrderForm.h"

#include <cstdio>

#include "core/base/TextForms.h"
#include "core/culture/PrintClock.h"
#include "core/culture/RussianCulture.h"

namespace daduz {

std::string HonestOrderForm::QuantityText() {
    return "Количество: от 1 до " + RussianCulture::Grouped(kMaxQuantity) + ".";
}

std::optional<int32_t> HonestOrderForm::Quantity(std::string_view text) {
    const std::string trimmed = TextForms::TrimWhiteSpace(text);
    // Six digits at most keep value within 999999, so the int32_t sum below cannot overflow.
    // Leading zeros count too: "000100" gives 100, "0000100" is refused.
    if (trimmed.empty() || trimmed.size() > 6) {
        return std::nullopt;
    }
    int32_t value = 0;
    for (const char c : trimmed) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxQuantity) {
        return std::nullopt;
    }
    return value;
}

std::chrono::seconds HonestOrderForm::PauseAfter(int index) {
    return index < kQuickPolls ? kQuickPause : kPause;
}

bool HonestOrderForm::Settled(const Order& order) {
    return HonestOrders::Done(order) || order.State == "REJECTED" || order.State == "CLOSED" ||
           order.State == "EXHAUSTED";
}

Task<HonestOrderForm::Order> HonestOrderForm::Follow(Order order, Update update,
                                                     std::function<void()> changed, Pause pause) {
    // An order that is already done is returned without an update. A run that never settles pauses
    // after all 60 polls: 5 × 2 s + 55 × 5 s = 285 s, besides the time of the updates. An
    // exception from update or pause ends the run and reaches the caller.
    for (int poll = 0; poll < kPolls && !HonestOrders::Done(order); ++poll) {
        order = co_await update(order);
        changed();
        if (Settled(order)) {
            break;
        }
        co_await pause(PauseAfter(poll));
    }
    co_return order;
}

std::vector<HonestOrderForm::Order> HonestOrderForm::OfConnection(const std::vector<Order>& orders,
                                                                  std::string_view key) {
    std::vector<Order> out;
    for (const Order& order : orders) {
        if (order.Connection == key) {
            out.push_back(order);
        }
    }
    return out;
}

std::string HonestOrderForm::GetId(const Order& order) {
    std::string_view id = order.Id;
    // A pending order's id starts with "?", which is dropped before the cut: "?1a2b3c4d5e6f" gives
    // "honest-orders.get.1a2b3c4d". A shorter id is used whole.
    if (!id.empty() && id.front() == '?') {
        id.remove_prefix(1);
    }
    return "honest-orders.get." + std::string(id.substr(0, 8));
}

std::string HonestOrderForm::When(const Order& order) {
    const auto utc = std::chrono::sys_seconds(
        std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds(order.At)));
    PrintMoment local;
    try {
        local = PrintClock::LocalAt(utc);
    } catch (const std::exception&) {
        return "—";  // a journal time outside the calendar
    }
    char text[24];
    std::snprintf(text, sizeof text, "%02d.%02d %02d:%02d", local.Day, local.Month, local.Hour,
                  local.Minute);
    return text;
}

std::optional<std::string> HonestOrderForm::FileCell(const Order& order) {
    // No value and an empty string mean different things to the caller: codes still to fetch,
    // against a complete order without a file name.
    if (!HonestOrders::Done(order)) {
        return std::nullopt;
    }
    if (order.File.empty()) {
        return std::string();
    }
    return "«" + TextForms::PlainLine(order.File, 120) + "»";
}

}  // namespace daduz
