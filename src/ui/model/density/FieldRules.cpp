/*
 * Does the arithmetic behind a text field. Stepping parses the text, adds the step in the given
 * direction, rounds and formats again, and gives nothing when the text or the result is not a
 * usable number. Heights are worked out separately, from role, density, stepper and font size.
 */
#include "ui/model/density/FieldRules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/culture/RussianCulture.h"
#include "ui/model/appearance/UiDefaults.h"

namespace daduz {

namespace {

bool Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::optional<double> FieldRules::ParseNumber(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && Space(text[begin]))
        ++begin;
    while (end > begin && Space(text[end - 1]))
        --end;
    if (begin == end)
        return std::nullopt;
    std::string plain(text.substr(begin, end - begin));
    // A grouped number such as "1,000.5" becomes "1.000.5"; parsing stops at the second point and
    // the end check below rejects it.
    std::replace(plain.begin(), plain.end(), ',', '.');
    const char* first = plain.data();
    const char* last = plain.data() + plain.size();
    if (*first == '+')
        ++first;
    // from_chars takes neither "inf" nor "nan" as the invariant reader would, and a sign
    // after "+" is no number.
    if (first == last || *first == '+' || std::isalpha(static_cast<unsigned char>(*first)) ||
        (*first == '-' && first + 1 < last && std::isalpha(static_cast<unsigned char>(first[1]))))
        return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    return value;
}

double FieldRules::StepSize(std::string_view prefix, std::optional<double> fixed,
                            const std::function<double()>& function) {
    if (function)
        return function();
    if (fixed)
        return *fixed;
    if (prefix.ends_with("lineWidthMM") || prefix.ends_with("barcodeBarWidthMM") ||
        prefix.ends_with("kerningPt"))
        return 0.1;
    return 1;
}

std::optional<std::string> FieldRules::Step(std::string_view text, double step, int direction) {
    const std::optional<double> value = ParseNumber(text);
    if (!value)
        return std::nullopt;
    double v = *value + step * direction;
    if (!std::isfinite(v))
        return std::nullopt;
    // Removes binary noise: 0.1 + 0.2 gives 0.3, not 0.30000000000000004. From 1e16 up doubles are
    // whole numbers already, and scaling 1e305 would overflow.
    if (std::fabs(v) < 1e16)
        v = std::nearbyint(v * 1'000'000) / 1'000'000;
    // True for negative zero as well, which rounding -0.0000001 produces.
    if (v == 0)
        v = 0;  // no "-0"
    return RussianCulture::Number(v, 6, true);
}

FieldRules::Heights FieldRules::HeightsFor(const HeightInputs& in) {
    double m;
    if (!std::isnan(in.MinHeightOverride))
        m = in.MinHeightOverride;
    else if (in.Role == "numericField")
        m = in.Compact || UiDefaults::DesignNumberField(in.Id) || in.HasStepper ? 28 : 24;
    else
        m = std::max(in.InitialMinHeight, in.Compact ? 28.0 : 32.0);
    Heights out;
    // The line of text has to fit, even against an override: font size 18 needs 18 * 1.3 + 5 =
    // 28.4, so at least 29.
    out.MinHeight = std::max(m, std::ceil(in.FontSize * 1.3 + 5));
    // NaN is tested first; otherwise a compact field of automatic height would be fixed at 28 or
    // more.
    out.Height = std::isnan(in.InitialHeight)
                     ? NAN
                     : std::max(in.Compact ? 28.0 : in.InitialHeight, out.MinHeight);
    return out;
}

}  // namespace daduz
