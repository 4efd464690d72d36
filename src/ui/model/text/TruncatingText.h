#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The rule of a text block that cuts its text with an ellipsis where it does not fit, and
// the tooltip that then shows the whole text.
class TruncatingText {
  public:
    // The width of a piece of one line, in the units of the available width.
    using Measure = std::function<double(std::u16string_view)>;

    static constexpr char16_t kEllipsis = u'\u2026';

    struct Shown {
        std::u16string Text;
        // Some line was collapsed with the ellipsis.
        bool Cut = false;
        bool operator==(const Shown&) const = default;
    };

    // Each line (lines end at line feeds) wider than `width` keeps the longest start that
    // fits with "…" after it, cut between graphemes only, so no surrogate pair, combining
    // mark or emoji sequence is split; "…" alone when nothing fits. An unknown width (NaN)
    // or an unbounded one cuts nothing; one of 0 or below cuts every line that is not empty.
    static Shown Cut(std::u16string_view text, double width, const Measure& measure);

    // The tooltip for the block: none when nothing is cut, else the tip text when there is
    // one, else the text itself.
    static std::optional<std::u16string> Tip(bool cut, std::u16string_view text,
                                             const std::optional<std::u16string>& tipText);
};

}  // namespace daduz
