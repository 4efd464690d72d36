#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// The rules of the sheet layout window's list rows: what a typed quantity does, the
// stepper's bounds, the quantity field's width, and how plain, Shift and Ctrl clicks change
// the marked sources and the selected sheets.
class SheetListRows {
  public:
    static constexpr int32_t kMaxQuantity = 999999;

    enum class Typed { Empty, Refused, Stored };
    struct Quantity {
        Typed Kind = Typed::Refused;
        int32_t Value = 0;
    };
    // Empty: nothing stored; any character but 0–9, or a number above 999999: refused (the
    // last valid text comes back); otherwise stored.
    static Quantity Read(std::string_view text);
    static int32_t Step(int32_t stored, int32_t delta);
    // The field's width: the measured width of as many zeros as the text has characters
    // (at least one), plus 10, up to the next whole number, at least 43.
    static int32_t Width(double measuredZeros);
    static size_t ZeroCount(std::string_view text);

    // A click on source `clicked` of `order`; `focused` is the composition's focused source.
    // The result is the new mark set; the focused source becomes the first marked one in
    // list order.
    struct Marks {
        std::set<std::string> Marked;
        std::optional<std::string> Focused;
    };
    static Marks ClickSource(const std::vector<std::string>& order, const std::set<std::string>& marked,
                             const std::optional<std::string>& focused, const std::string& clicked,
                             bool range, bool toggle);
    // A click on sheet `index`: the selected page ids after it (a plain click keeps them).
    static std::set<std::string> ClickSheet(const std::vector<std::string>& pageIds,
                                            const std::set<std::string>& selected,
                                            int32_t anchor, int32_t index, bool range,
                                            bool toggle);
};

}  // namespace daduz
