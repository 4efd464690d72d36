#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace daduz {

// Reordering the blocks (bands) of a vertical stack by dragging a header: the press, the
// 4-unit threshold that starts a drag, the insertion index under the pointer, where the
// insertion line goes, and where the band lands. The toolkit layer feeds the pointer
// events and carries out what the answers say.
class BandDrag {
  public:
    static constexpr double kThreshold = 4;
    static constexpr double kLineHeight = 2;
    static constexpr double kLineInset = 8;

    // One child of the stack, in the stack's coordinates.
    struct Band {
        bool Visible = true;
        double Top = 0;
        double Height = 0;
    };
    // The visible children's positions among all children, in order.
    static std::vector<size_t> Shown(const std::vector<Band>& children);
    // The insertion index among the shown children for a vertical position: how many of
    // them have their centre above it.
    static size_t Target(const std::vector<Band>& children, double y);
    // The insertion line's top for an index: the top of the shown child there, else the
    // bottom of the last shown child; none without a shown child.
    static std::optional<double> LineTop(const std::vector<Band>& children, size_t index);
    struct Margin {
        double Left = 0;
        double Top = 0;
        double Right = 0;
        double Bottom = 0;
        bool operator==(const Margin&) const = default;
    };
    static Margin LineMargin(double top);

    // Where the band lands: take the child at From out, then insert it at To (an index
    // into the children without it). None when nothing moves: the band is hidden or not
    // there, the index is negative, or it is the band's own place or the one after it.
    struct Landing {
        size_t From = 0;
        size_t To = 0;
        bool operator==(const Landing&) const = default;
    };
    static std::optional<Landing> MoveTo(const std::vector<Band>& children, size_t band,
                                      int64_t index);
    template <class T>
    static void Apply(std::vector<T>& children, const Landing& move) {
        T item = std::move(children[move.From]);
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(move.From));
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(move.To), std::move(item));
    }

    // The pointer gestures on the handle.
    // A press is remembered only when unhandled, the element picker is not active, it is the
    // left button and the band's parent is a stack; it stays unhandled (the header sees it).
    bool Press(int64_t pointer, bool handled, bool pickerActive, bool leftButton,
               bool parentIsStack, double x, double y);
    struct Moved {
        bool Started = false;   // the drag began now: suppress the handle's press, capture
        bool ShowLine = false;  // show the line at Target(y), and mark the event handled
    };
    Moved Move(int64_t pointer, double x, double y);
    struct Released {
        bool Handled = false;  // a drop: the release is no click on the header
        bool Drop = false;     // move the band to Target(y) after Cancel
    };
    Released Release(int64_t pointer);
    // Ends a press or a drag without moving anything; true when a drag was in progress
    // (then the handle's press suppression is cleared later, unless a new drag started).
    bool Cancel();

    bool Pressed() const { return pointer_.has_value(); }
    bool Dragging() const { return dragging_; }
    // Set by a drop so the release does not also toggle the section; cleared shortly after.
    bool JustDropped() const { return justDropped_; }
    void ClearJustDropped() { justDropped_ = false; }
    // The posted clearing of the press suppression after a cancelled drag.
    bool MayClearSuppression() const { return !dragging_; }

  private:
    std::optional<int64_t> pointer_;
    bool dragging_ = false;
    bool justDropped_ = false;
    double pressX_ = 0;
    double pressY_ = 0;
};

}  // namespace daduz
