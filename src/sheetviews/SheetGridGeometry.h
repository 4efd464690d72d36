#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Where a sheet sits in a grid control and which cell a pixel is in: the page fitted into
// the control less an inset and centred, millimetres mapped to pixels as origin + mm × scale.
struct SheetGridGeometry {
    struct Rect {
        double X = 0, Y = 0, Width = 0, Height = 0;
        bool operator==(const Rect&) const = default;
    };

    double Scale = 1;
    double OriginX = 12;
    double OriginY = 12;

    // Inset 12 px for the compact grid, 8 for the interactive one.
    static SheetGridGeometry Fit(double width, double height, const JsonValue& sheet, bool compact);
    // The compact grid's height for a width: the page fills the width less the insets.
    static double CompactHeight(double width, const JsonValue& sheet);

    Rect Paper(const JsonValue& sheet) const;
    Rect Cell(const JsonValue& sheet, int32_t index) const;

    // The cells of a sheet in pixels, measured once: cell i sits in column i % Columns and
    // row i / Columns, so a paint finds the cells it shows by their columns and rows
    // instead of walking every cell.
    struct Lattice {
        int32_t Columns = 0;
        int32_t Rows = 0;
        std::vector<double> Left;  // per column
        std::vector<double> Top;   // per row
        double Width = 0;
        double Height = 0;
        Rect Cell(int32_t index) const;
        // The half-open ranges [first, last) of the columns and rows whose cells meet the
        // rectangle; empty when none does.
        std::pair<int32_t, int32_t> ColumnsIn(double x, double width) const;
        std::pair<int32_t, int32_t> RowsIn(double y, double height) const;
    };
    Lattice Cells(const JsonValue& sheet) const;
    // The rotation badge of the interactive grid's cell.
    static Rect Badge(const Rect& cell);
    // A press at (x, y) on the badge of a placed label in `cell` (edges included): whether
    // that label has a manual rotation; none off the badge or on a cell without a label.
    std::optional<bool> BadgeAt(const JsonValue& sheet, int32_t cell, double x, double y) const;
    // Whether a placed label turns by itself (no manual quarter turns, or null).
    static bool Automatic(const JsonValue& placement);
    static bool Contains(const Rect& r, double x, double y);
    // The lowest cell whose rectangle holds the point, edges included; none in margins and
    // gaps.
    std::optional<int32_t> CellAt(const JsonValue& sheet, double x, double y) const;
};

// The grid's arrow keys move the anchor in linear order, held to the sheet's cells.
class SheetGridKeys {
  public:
    enum class Arrow { Left, Right, Up, Down };
    static int32_t Move(Arrow arrow, int32_t anchor, int32_t columns, int32_t cells);
};

// A left press on the grid and what its release does: a placed, unblocked label dragged
// more than 3 px (Manhattan) onto a cell moves there, unless the composition changed since
// the press.
class SheetGridGesture {
  public:
    struct Move {
        int32_t From = 0;
        int32_t To = 0;
        int64_t Revision = 0;
        bool operator==(const Move&) const = default;
    };

    void Press(double x, double y, int32_t cell, bool movable, int64_t revision);
    void Pointer(double x, double y);
    // Ends the gesture; the move to make, if any. A different revision moves nothing.
    std::optional<Move> Release(std::optional<int32_t> target, int64_t revision);
    // True when a gesture was in progress.
    bool Cancel();
    bool Active() const { return active_; }
    bool Dragged() const { return dragged_; }

  private:
    bool active_ = false;
    bool movable_ = false;
    bool dragged_ = false;
    double x_ = 0, y_ = 0;
    int32_t cell_ = 0;
    int64_t revision_ = 0;
};

// The resolution of the preview picture: sharp enough for the device pixels the page
// covers on screen, at most 2048 px on the longest side, never below the budget's base.
class SheetPreviewDpi {
  public:
    // `base` is the drawing's preview resolution for the grid's pixel budget.
    static double Sharp(double sceneWidthPt, double sceneHeightPt, double base,
                        double pageWidthMM, double scale, double renderScaling);
    // Whether a shown picture deserves a sharper render: the page is more than 1.15 × the
    // picture's width in device pixels and the picture is below 2047 px both ways.
    static bool Sharpen(double pageWidthMM, double scale, double renderScaling,
                        int32_t pictureWidth, int32_t pictureHeight);
};

}  // namespace daduz
