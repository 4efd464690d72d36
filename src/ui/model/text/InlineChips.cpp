/*
 * Finds known {name} references in a text and moves carets and selections off their insides.
 * Ranges yields ordered chips that do not overlap, an order Outside relies on for its binary
 * search; Snap clamps the ends, collects the chips and passes each end to Outside.
 */
#include "ui/model/text/InlineChips.h"

#include <algorithm>
#include <limits>

namespace daduz {

std::vector<InlineChips::Range> InlineChips::Ranges(std::u16string_view text, const Names& names) {
    std::vector<Range> out;
    // The next "}" only moves forward as the "{" does, so each is found once.
    size_t close = 0;
    size_t a = text.find(u'{');
    while (a != std::u16string_view::npos) {
        if (close <= a)
            close = text.find(u'}', a + 1);
        // With no "}" left, no later "{" can be closed either.
        if (close == std::u16string_view::npos)
            break;
        const size_t length = close - a - 1;
        // The length is tested first, so overlong names never reach the callback; an empty Known
        // yields no chips.
        if (length <= names.Longest && names.Known && names.Known(text.substr(a + 1, length))) {
            out.push_back({a, close + 1});
            a = text.find(u'{', close + 1);
        } else {
            a = text.find(u'{', a + 1);
        }
    }
    return out;
}

size_t InlineChips::Outside(const std::vector<Range>& chips, size_t position,
                            std::optional<int64_t> direction) {
    // Chips do not overlap and come in order: the last one starting before the position is
    // the only one that can hold it.
    auto it = std::lower_bound(chips.begin(), chips.end(), position,
                               [](const Range& r, size_t p) { return r.Start < p; });
    if (it == chips.begin())
        return position;
    const Range& chip = *std::prev(it);
    // Both comparisons are strict, so a caret on either edge of a chip stays where it is.
    if (!(chip.Start < position && position < chip.End))
        return position;
    // In a chip from 4 to 10, position 7 is a tie and goes to 4, while 8 goes to 10.
    if (!direction)
        return position - chip.Start <= chip.End - position ? chip.Start : chip.End;
    return *direction > static_cast<int64_t>(chip.Start) ? chip.Start : chip.End;
}

InlineChips::Selection InlineChips::Snap(std::u16string_view text, const Names& names,
                                         int64_t start, int64_t end) {
    const auto clamp = [&](int64_t v) {
        return static_cast<size_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(text.size())));
    };
    Selection s{clamp(start), clamp(end)};
    const std::vector<Range> chips = Ranges(text, names);
    // Outside compares the direction with the chip's start, so the largest value is above it and
    // picks the start, and the smallest is below it and picks the end.
    constexpr int64_t kToStart = std::numeric_limits<int64_t>::max();
    constexpr int64_t kToEnd = std::numeric_limits<int64_t>::min();
    if (s.Start == s.End) {
        s.Start = s.End = Outside(chips, s.Start);
    } else if (s.Start < s.End) {
        // With a chip from 4 to 10, a selection from 6 to 8 becomes 4 to 10; the backward one from
        // 8 to 6 becomes 10 to 4, keeping the caret at its own side.
        s.Start = Outside(chips, s.Start, kToStart);
        s.End = Outside(chips, s.End, kToEnd);
    } else {
        s.Start = Outside(chips, s.Start, kToEnd);
        s.End = Outside(chips, s.End, kToStart);
    }
    return s;
}

bool InlineChips::Covers(const Selection& selection, const Range& chip) {
    const size_t low = std::min(selection.Start, selection.End);
    const size_t high = std::max(selection.Start, selection.End);
    // An empty selection covers nothing, even at a chip's edge.
    return low != high && low <= chip.Start && high >= chip.End;
}

}  // namespace daduz
