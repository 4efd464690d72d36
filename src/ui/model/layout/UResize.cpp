/*
 * Describes the separator between grid columns or rows, places its thin line, and picks a
 * theme-specific colour token when one applies.
 */
#include "ui/model/layout/UResize.h"

#include <cmath>

#include "ui/model/windows/UiContext.h"

namespace daduz {

UiDescriptor UResize::Describe(std::string_view id, int orientation) {
    return UiContext::Describe(id, Name(orientation), kFamily, "", nullptr, false, true, false);
}

std::optional<UResize::Rect> UResize::Line(int orientation, double width, double height,
                                           bool showLine) {
    if (!showLine)
        return std::nullopt;
    // A width of 6 gives floor(2.5) = 2, so the line covers the pixel from 2 to 3; without the
    // floor it would straddle two pixels and blur.
    if (orientation == 1)
        return Rect{std::floor((width - 1) * 0.5), 0, 1, height};
    return Rect{0, std::floor((height - 1) * 0.5), width, 1};
}

std::optional<std::string> UResize::ColourToken(const std::optional<std::string>& darkToken,
                                                std::string_view theme) {
    if (darkToken && theme == "Dark")
        return darkToken;
    return std::nullopt;
}

}  // namespace daduz
