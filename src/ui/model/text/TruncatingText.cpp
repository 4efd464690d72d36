#include "ui/model/text/TruncatingText.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <vector>

namespace daduz {

namespace {

// Offsets (UTF-16) where a line may be cut: grapheme boundaries after the start.
std::vector<size_t> Boundaries(std::u16string_view line) {
    std::vector<size_t> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // Without ICU's data: code point boundaries, still never inside a surrogate pair.
        for (size_t i = 1; i <= line.size(); ++i) {
            if (i == line.size() || !(line[i] >= 0xDC00 && line[i] <= 0xDFFF))
                out.push_back(i);
        }
        return out;
    }
    const icu::UnicodeString text(false, line.data(), static_cast<int32_t>(line.size()));
    it->setText(text);
    it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next())
        out.push_back(static_cast<size_t>(end));
    return out;
}

std::u16string CutLine(std::u16string_view line, double width,
                       const TruncatingText::Measure& measure, bool& cut) {
    if (line.empty())
        return std::u16string(line);
    // Only as much of a long line is measured as may fit: a start four times longer than the
    // last one that fitted, until one does not. A name of millions of characters is cut
    // from its first few hundred, not shaped whole at every step.
    std::u16string_view start = line;
    for (size_t probe = 256;; probe *= 4) {
        if (probe >= line.size()) {
            if (measure(line) <= width)
                return std::u16string(line);
            break;
        }
        if (measure(line.substr(0, probe)) > width) {
            start = line.substr(0, probe);
            break;
        }
    }
    cut = true;
    // The longest start of whole graphemes that fits with the ellipsis, by bisection over
    // the boundaries (wider starts never measure narrower). The measured start's own end,
    // which may fall inside a grapheme of the line, does not fit even without the ellipsis.
    const std::vector<size_t> ends = Boundaries(start);
    size_t keep = 0;
    size_t low = 0;
    size_t high = ends.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        std::u16string candidate(line.substr(0, ends[mid]));
        candidate += TruncatingText::kEllipsis;
        if (measure(candidate) <= width) {
            keep = ends[mid];
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    std::u16string out(line.substr(0, keep));
    out += TruncatingText::kEllipsis;
    return out;
}

}  // namespace

TruncatingText::Shown TruncatingText::Cut(std::u16string_view text, double width,
                                          const Measure& measure) {
    if (std::isnan(width) || (std::isinf(width) && width > 0))
        return {std::u16string(text), false};
    Shown shown;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\n', start);
        const std::u16string_view line = text.substr(
            start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
        shown.Text += CutLine(line, width, measure, shown.Cut);
        if (end == std::u16string_view::npos)
            break;
        shown.Text += u'\n';
        start = end + 1;
    }
    return shown;
}

std::optional<std::u16string> TruncatingText::Tip(bool cut, std::u16string_view text,
                                                  const std::optional<std::u16string>& tipText) {
    if (!cut)
        return std::nullopt;
    return tipText ? *tipText : std::u16string(text);
}

}  // namespace daduz
