#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Printing counter numbers again: the range the user asks for, checked against what was
// really printed, and the numbers it names. Nothing here touches the counter store.
class ReprintNumbers {
  public:
    static constexpr int64_t kLargest = 999'999'999'999;
    static constexpr int32_t kRouteLimit = 10'000;
    static constexpr int32_t kSheetLimit = 1'000;
    static constexpr std::string_view kNotNumber = "Номер: целое число от 0";

    // With a label-printer route for the label's size, or without one.
    static int32_t Limit(bool route) { return route ? kRouteLimit : kSheetLimit; }
    // The last printed number: the counter's next number less its step, not below start.
    static int64_t Suggested(int64_t start, int64_t next, int64_t step);
    // A form entry: decimal digits only, at most kLargest.
    static std::optional<int64_t> Read(std::string_view text);

    struct Range {
        int64_t First = 0;
        int64_t Last = 0;  // as typed: the last number printed may lie below it
        int64_t Step = 1;
        int32_t Count = 0;
        std::vector<int64_t> Numbers() const;
    };
    struct Checked {
        std::optional<Range> Value;
        std::string Error;  // the form's error when there is no value
    };
    // `next` is the number the counter hands out next: numbers from it on were never
    // printed, so a range reaching them would print a number the counter gives again.
    static Checked Check(std::string_view first, std::string_view last, const JsonValue& counter,
                         int64_t next, int32_t limit);

    // "Напечатать ещё раз N шт., номера a–b?\nНа «…». Счётчик не изменится."
    static std::string Confirm(const Range& range, const JsonValue& counter,
                               std::string_view printer);
    static std::string Title(const JsonValue& counter);
    static constexpr std::string_view kSeveral =
        "На этикетке несколько счётчиков. Для повторной печати с теми же номерами откройте "
        "задание печати и укажите, с какого номера начать.";
};

}  // namespace daduz
