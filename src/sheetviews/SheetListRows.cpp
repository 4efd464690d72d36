/*
 * Stateless rules: a call takes the present text or sets and returns the new value, leaving
 * storage to the caller. One group turns typed text, stepper moves and measured text into
 * quantities and field widths, the other turns a click into a new set of ids. The two click rules
 * differ: a range of sources replaces the marks, while a range of sheets adds to the selection.
 */
#include "sheetviews/SheetListRows.h"

#include <algorithm>
#include <cmath>

#include "core/base/Utf8.h"

namespace daduz {

SheetListRows::Quantity SheetListRows::Read(std::string_view text) {
    if (text.empty()) {
        return {Typed::Empty, 0};
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return {Typed::Refused, 0};
        }
        // The limit is tested after each digit, so a long run of digits is refused before it can
        // overflow: "0012" stores 12, and "1000000" is refused at its seventh digit.
        value = value * 10 + (c - '0');
        if (value > kMaxQuantity) {
            return {Typed::Refused, 0};
        }
    }
    return {Typed::Stored, static_cast<int32_t>(value)};
}

int32_t SheetListRows::Step(int32_t stored, int32_t delta) {
    // Widened to 64 bits before adding, so an extreme delta clamps instead of overflowing.
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{stored} + delta, 0, kMaxQuantity));
}

int32_t SheetListRows::Width(double measuredZeros) {
    return std::max(43, static_cast<int32_t>(std::ceil(measuredZeros + 10)));
}

size_t SheetListRows::ZeroCount(std::string_view text) {
    // Characters as the field counts them: UTF-16 units.
    return std::max<size_t>(1, Utf8::Utf16Length(text));
}

SheetListRows::Marks SheetListRows::ClickSource(const std::vector<std::string>& order,
                                                const std::set<std::string>& marked,
                                                const std::optional<std::string>& focused,
                                                const std::string& clicked, bool range,
                                                bool toggle) {
    Marks out;
    out.Marked = marked;
    const auto position = [&](const std::string& id) {
        return std::find(order.begin(), order.end(), id);
    };
    // Without a focused source a range click falls through to the toggle or plain rule. If either
    // end is missing from the list, the marks stay cleared.
    if (range && focused) {
        out.Marked.clear();
        auto from = position(*focused);
        auto to = position(clicked);
        if (from != order.end() && to != order.end()) {
            if (from > to) {
                std::swap(from, to);
            }
            for (auto it = from; it <= to; ++it) {
                out.Marked.insert(*it);
            }
        }
    } else if (toggle) {
        if (!out.Marked.erase(clicked)) {
            out.Marked.insert(clicked);
        }
    } else {
        out.Marked = {clicked};
    }
    for (const std::string& id : order) {
        if (out.Marked.count(id)) {
            out.Focused = id;
            break;
        }
    }
    return out;
}

std::set<std::string> SheetListRows::ClickSheet(const std::vector<std::string>& pageIds,
                                                const std::set<std::string>& selected,
                                                int32_t anchor, int32_t index, bool range,
                                                bool toggle) {
    std::set<std::string> out = selected;
    const int32_t count = static_cast<int32_t>(pageIds.size());
    if (index < 0 || index >= count) {
        return out;
    }
    if (range) {
        // Clamping pulls an anchor outside the list back in: with five pages, anchor 7 and index 2
        // add positions 2 to 4.
        const int32_t from = std::clamp(std::min(anchor, index), 0, count - 1);
        const int32_t to = std::clamp(std::max(anchor, index), 0, count - 1);
        for (int32_t i = from; i <= to; ++i) {
            out.insert(pageIds[i]);
        }
    } else if (toggle) {
        if (!out.erase(pageIds[index])) {
            out.insert(pageIds[index]);
        }
    }
    return out;
}

}  // namespace daduz
