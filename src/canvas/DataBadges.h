#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "canvas/CanvasView.h"
#include "core/base/MmRect.h"
#include "render/geometry/VectorPath.h"

namespace daduz {

// Where the data badges, the variable marks, the overflow markers and the frame-mode chip
// go on the canvas, and their tips; canvas pixels throughout. The widget draws them.
class DataBadges {
  public:
    enum class Role {
        BadgeFill, BadgeInk, BadFill, BadInk, VariableFill, VariableOutline, VariableInk,
        DataTipBorder, BadTipBorder, FixedInk, FixedFill, FixedBorder, AutoInk, AutoFill, AutoBorder
    };
    // 0xAARRGGBB of the role in the light or the dark theme.
    static uint32_t Color(Role role, bool dark);

    struct Badge {
        std::string Kind;  // "variable", "source-honest", "source-market", a source icon name
        std::string Text;
        bool Bad = false;
    };
    struct Tip {
        std::string Text;
        std::string Kind;  // "var", "data" or "bad"
        MmRect Rect;
    };
    struct Mark {
        enum class Type { Circle, Variable, Expanded };
        Type Shape = Type::Circle;
        std::string Kind;
        bool Bad = false;
        double Cx = 0, Cy = 0;  // circles and variable marks
        MmRect Box;             // the circle's square, or the expanded badge
        bool Above = true;      // expanded: above the frame (its bottom-left corner square)
        std::string Text;
    };
    struct Item {
        MmRect Frame;  // the element's selection frame on the canvas
        Badge Value;
    };

    // The badges of one frame, placed top to bottom, then left to right. `single` is the
    // index of the only selected element's item, if it has a badge. `textWidth` measures
    // text at size 11 (the expanded badge is at most 220 px of it).
    std::vector<Mark> Layout(std::vector<Item> items, std::optional<size_t> single,
                             const std::function<double(const std::string&)>& textWidth,
                             bool rulersShown, double scrollY);
    const std::vector<Tip>& Tips() const { return tips_; }
    // A frame begins with no tips and nothing placed.
    void Clear();
    // The first tip whose rectangle grown by 2 px holds the point.
    const Tip* TipAt(double x, double y) const;
    // The circle's centre beside a frame's top-left corner, moved down past badges already
    // placed; records it as placed.
    CanvasView::Point BadgeCentre(double x, double y, double radius, double offset);
    static constexpr const char* kOverflow =
        "Текст не помещается в рамку — сократите текст или увеличьте рамку";
    // Adds the tip of an overflow marker drawn for a frame and returns the marker's centre.
    CanvasView::Point OverflowMarker(const MmRect& frame, const std::string& message);

    // The badge glyph for a kind, stroked at 1.2 px: shield, bag or sheet.
    static VectorPath Glyph(const std::string& kind, double cx, double cy);
    // Drawn text that reaches more than 0.3 mm past any side of its frame (millimetres).
    static bool Overflows(const MmRect& frameMM, const MmRect& inkMM);
    // The "фикс"/"авто" chip: right-aligned with the frame, above it when there is room.
    static MmRect Chip(const MmRect& frame, double textWidth);

  private:
    std::vector<MmRect> placed_;
    std::vector<Tip> tips_;
};

}  // namespace daduz
