#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/model/appearance/UiDescriptor.h"

namespace daduz {

// The drag handle between two columns or rows of a grid: a 6-pixel grab strip with a
// 1-pixel line in its middle, styled as a separator.
class UResize {
  public:
    static constexpr const char* kFamily = "separator";
    static constexpr double kStrip = 6;

    // Orientation 1: a vertical strip between two columns; anything else between rows.
    static std::string_view Name(int orientation) {
        return orientation == 1 ? "Граница ширины панели" : "Граница высоты панели";
    }

    // A borderless separator with the empty role.
    static UiDescriptor Describe(std::string_view id, int orientation);

    struct Rect {
        double X = 0;
        double Y = 0;
        double Width = 0;
        double Height = 0;
        bool operator==(const Rect&) const = default;
    };
    // The line across the strip's middle, on a whole pixel; none when the line is off.
    static std::optional<Rect> Line(int orientation, double width, double height, bool showLine);

    // The line takes the dark-theme colour of `darkToken` when one is set and the theme is
    // "Dark"; otherwise the styled "backing" colour.
    static std::optional<std::string> ColourToken(const std::optional<std::string>& darkToken,
                                                  std::string_view theme);
};

}  // namespace daduz
