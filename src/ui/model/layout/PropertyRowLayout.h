#pragma once

#include <functional>
#include <optional>

namespace daduz {

// Caption-and-value rows: the value column adapts to the row width and gives way to a long
// caption down to 140; a caption with too little room goes above the value.
class PropertyRowLayout {
  public:
    static constexpr double kUnitColumn = 112;
    static constexpr double kUnboundedColumn = 170;
    static constexpr double kMinColumn = 105;
    static constexpr double kMaxColumn = 260;
    static constexpr double kReserve = 116;
    static constexpr double kGap = 5;
    static constexpr double kTrailing = 30;
    static constexpr double kTrailingMeasure = 25;
    static constexpr double kShrinkFloor = 140;
    static constexpr double kStackThreshold = 40;
    static constexpr double kStackGap = 4;

    struct Size {
        double Width = 0;
        double Height = 0;
        bool operator==(const Size&) const = default;
    };
    struct Rect {
        double X = 0;
        double Y = 0;
        double Width = 0;
        double Height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Input {
        bool WithUnit = false;
        bool Trailing = false;
        std::optional<double> ValueWidth;  // the value control's own width
        double MinHeight = 0;              // 40 with large hits, 32 compact, else 0
    };
    // The caption's desired size within a width (infinity for unbounded).
    using Measure = std::function<Size(double width)>;

    struct Measured {
        double Value = 0;         // the value column's width
        bool Stacked = false;
        double CaptionWidth = 0;  // the width the caption is measured in
        Size Caption;             // its desired size there
        double ValueHeight = 0;
        Size Desired;
    };
    static double MinHeight(bool largeHits, bool compact) {
        return largeHits ? 40 : compact ? 32 : 0;
    }
    // `width` may be infinity. `value` gives the value control's desired height in a width.
    static Measured MeasureRow(double width, const Input& in, const Measure& caption,
                               const std::function<double(double width)>& value);

    struct Arranged {
        Rect Caption;
        Rect Value;
        Rect Trailing;
    };
    static Arranged Arrange(double width, double height, const Input& in, const Measured& m);
};

}  // namespace daduz
