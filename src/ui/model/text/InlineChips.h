#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace daduz {

// References to data fields written as {name} inside a text: which of them name a known
// field (shown as chips), and how a caret or selection is moved out of them so that a chip
// is skipped and selected whole. Positions are UTF-16 indexes.
class InlineChips {
  public:
    struct Range {
        size_t Start = 0;  // the "{"
        size_t End = 0;    // after the "}"
        bool operator==(const Range&) const = default;
    };
    // Which names are known; `Longest` bounds their length, so that a text of many "{" is
    // scanned once without trying names that cannot be known.
    struct Names {
        std::function<bool(std::u16string_view)> Known;
        size_t Longest = SIZE_MAX;
    };

    // The known references in text order; in "{x{name}" the inner one is found.
    static std::vector<Range> Ranges(std::u16string_view text, const Names& names);
    // The position moved out of the chip that holds it strictly inside: to the nearer edge
    // (the start on a tie), or with a direction to the start when it is above the chip's
    // start and to the end otherwise.
    static size_t Outside(const std::vector<Range>& chips, size_t position,
                          std::optional<int64_t> direction = std::nullopt);

    struct Selection {
        size_t Start = 0;
        size_t End = 0;  // the caret
        bool operator==(const Selection&) const = default;
    };
    // A caret moves out of a chip; a selection grows outwards to whole chips in its
    // direction. Ends are clamped to the text first.
    static Selection Snap(std::u16string_view text, const Names& names, int64_t start, int64_t end);
    // A chip is drawn selected when the selection covers it whole.
    static bool Covers(const Selection& selection, const Range& chip);
};

}  // namespace daduz
