/*
 * Works out where the badges of one frame go and remembers their rectangles for hover tips. Layout
 * starts afresh, walks the items from top to bottom and gives each a mark; circles and variable
 * marks go through BadgeCentre, which steps down past the squares in placed_. Tips gather in tips_
 * during Layout and OverflowMarker, and TipAt then searches them. Colours, glyphs, the overflow
 * test and the chip depend on their arguments alone.
 */
#include "canvas/DataBadges.h"

#include <algorithm>
#include <array>

namespace daduz {

namespace {

// Strict comparisons: rectangles that merely touch do not meet.
bool Meet(const MmRect& a, const MmRect& b) {
    return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
}

MmRect Square(double cx, double cy, double r) {
    return {cx - r, cy - r, 2 * r, 2 * r};
}

}  // namespace

uint32_t DataBadges::Color(Role role, bool dark) {
    // Rows follow the order of Role, light colour first and dark second; a role added or moved
    // needs its row at the same position.
    static constexpr std::array<std::array<uint32_t, 2>, 15> kPairs{{
        {0xFFE6F0FB, 0xFF22374F}, {0xFF0F5FB3, 0xFFA8D4FF}, {0xFFFDE3E3, 0xFF4A2526},
        {0xFFC62828, 0xFFFF8A80}, {0xFFFFE7A3, 0xFF4A3A1C}, {0xFFE7C35A, 0xFF8A6A2A},
        {0xFF6B4800, 0xFFF5CE85}, {0xFFB9D2F5, 0xFF3E5D8A}, {0xFFF0B4B4, 0xFF8A3A3A},
        {0xFF5D6B7E, 0xFFB4C0CF}, {0xFFEEF1F5, 0xFF2A3442}, {0xFFC9D2DE, 0xFF46526A},
        {0xFF2F6FD6, 0xFF9CC2FF}, {0xFFE3EEFC, 0xFF25374F}, {0xFFB9D2F5, 0xFF3E5D8A},
    }};
    return kPairs[static_cast<size_t>(role)][dark ? 1 : 0];
}

CanvasView::Point DataBadges::BadgeCentre(double x, double y, double radius, double offset) {
    const double cx = x - offset;
    double cy = y + 8.5;
    // After each move the search restarts, since the lower place may meet a square already
    // checked. Every move adds at least 0.5, so the search goes one way and cannot cycle.
    for (bool moved = true; moved;) {
        moved = false;
        const MmRect box = Square(cx, cy, radius + 1.9);
        for (const MmRect& p : placed_) {
            if (Meet(p, box)) {
                // The gap of 2 just exceeds the 1.9 margin of the test, so the moved badge clears
                // this square. With radius 8.5 and both centres at 100, the placed square ends at
                // 108.5 and the new centre becomes 119.
                cy = std::max(cy + 0.5, p.Y + p.Height + 2 + radius);
                moved = true;
                break;
            }
        }
    }
    placed_.push_back(Square(cx, cy, radius));
    return {cx, cy};
}

std::vector<DataBadges::Mark> DataBadges::Layout(
    std::vector<Item> items, std::optional<size_t> single,
    const std::function<double(const std::string&)>& textWidth, bool rulersShown, double scrollY) {
    // Wipes earlier tips too, so OverflowMarker has to be called after Layout within a frame.
    tips_.clear();
    placed_.clear();
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Indices are sorted instead of the items, because `single` refers to the caller's order. The
    // marks come out in the sorted order; items with the same corner keep their given order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const MmRect& fa = items[a].Frame;
        const MmRect& fb = items[b].Frame;
        return fa.Y != fb.Y ? fa.Y < fb.Y : fa.X < fb.X;
    });
    std::vector<Mark> marks;
    for (size_t i : order) {
        const MmRect& f = items[i].Frame;
        const Badge& b = items[i].Value;
        Mark m;
        m.Kind = b.Kind;
        m.Bad = b.Bad;
        m.Text = b.Text;
        if (b.Kind == "variable") {
            const auto c = BadgeCentre(f.X, f.Y, 7.5, 10.5);
            m.Shape = Mark::Type::Variable;
            m.Cx = c.X, m.Cy = c.Y;
            m.Box = Square(c.X, c.Y, 7.5);
            tips_.push_back({b.Text, "var", m.Box});
        } else if (single && *single == i) {
            // Reached for a selected item that is not a variable; a variable keeps its small mark
            // even when selected. The expanded badge shows its text itself, so it adds no tip, and
            // it takes no place in placed_.
            m.Shape = Mark::Type::Expanded;
            const double width = std::min(textWidth ? textWidth(b.Text) : 0.0, 220.0) + 12 + 14;
            double top = f.Y - 19;
            // Above needs 19 px, the height of 17 and a gap of 2, clear of the scrolled edge and
            // the ruler. With no scroll and rulers shown, a frame at y = 45 gives 26, less than
            // 30, so the badge goes below.
            m.Above = top >= scrollY + (rulersShown ? CanvasView::kRulerBand : 0);
            if (!m.Above) {
                top = f.Y + f.Height + 2;
            }
            m.Box = {f.X - 1, top, width, 17};
        } else {
            const auto c = BadgeCentre(f.X, f.Y, 8.5, 11.5);
            m.Cx = c.X, m.Cy = c.Y;
            m.Box = Square(c.X, c.Y, 8.5);
            tips_.push_back({b.Text, b.Bad ? "bad" : "data", m.Box});
        }
        marks.push_back(std::move(m));
    }
    return marks;
}

CanvasView::Point DataBadges::OverflowMarker(const MmRect& f, const std::string& message) {
    const CanvasView::Point c{f.X + f.Width + 9, f.Y + 1};
    tips_.push_back({message, "bad", Square(c.X, c.Y, 7)});
    return c;
}

void DataBadges::Clear() {
    tips_.clear();
    placed_.clear();
}

const DataBadges::Tip* DataBadges::TipAt(double x, double y) const {
    // Where tips overlap, the one added first wins.
    for (const Tip& t : tips_) {
        if (x >= t.Rect.X - 2 && x <= t.Rect.X + t.Rect.Width + 2 && y >= t.Rect.Y - 2 &&
            y <= t.Rect.Y + t.Rect.Height + 2) {
            return &t;
        }
    }
    return nullptr;
}

VectorPath DataBadges::Glyph(const std::string& kind, double cx, double cy) {
    VectorPath p;
    const auto move = [&](double dx, double dy) { p.MoveTo(float(cx + dx), float(cy + dy)); };
    const auto line = [&](double dx, double dy) { p.LineTo(float(cx + dx), float(cy + dy)); };
    const auto quad = [&](double ax, double ay, double dx, double dy) {
        p.QuadTo(float(cx + ax), float(cy + ay), float(cx + dx), float(cy + dy));
    };
    // Offsets are from the centre. A kind other than the two named here gets the sheet with two
    // lines.
    if (kind == "source-honest") {
        move(0, -4.6);
        line(3.8, -3.2);
        line(3.8, 0.2);
        quad(3.6, 3.4, 0, 4.8);
        quad(-3.6, 3.4, -3.8, 0.2);
        line(-3.8, -3.2);
        p.Close();
    } else if (kind == "source-market") {
        move(-4, -1.6);
        line(4, -1.6);
        line(3.4, 4.6);
        line(-3.4, 4.6);
        p.Close();
        // A new open contour for the handle; the bag's body was closed before it.
        move(-2, -1.6);
        line(-2, -3);
        quad(0, -5.4, 2, -3);
        line(2, -1.6);
    } else {
        p.AddRect({float(cx - 3.5), float(cy - 4.5), float(cx + 3.5), float(cy + 4.5)});
        move(-1.8, -1.2);
        line(1.8, -1.2);
        move(-1.8, 1.6);
        line(1.8, 1.6);
    }
    return p;
}

bool DataBadges::Overflows(const MmRect& f, const MmRect& ink) {
    constexpr double kSlack = 0.3;
    return ink.X < f.X - kSlack || ink.Y < f.Y - kSlack ||
           ink.X + ink.Width > f.X + f.Width + kSlack || ink.Y + ink.Height > f.Y + f.Height + kSlack;
}

MmRect DataBadges::Chip(const MmRect& f, double textWidth) {
    const double w = textWidth + 10;
    // Above the frame while the chip stays on the canvas: y = 20 gives 2, but y = 10 would give
    // -8, so the chip goes 3 px below the frame.
    const double top = f.Y - 18 >= 0 ? f.Y - 18 : f.Y + f.Height + 3;
    return {f.X + f.Width - w, top, w, 15};
}

}  // namespace daduz
