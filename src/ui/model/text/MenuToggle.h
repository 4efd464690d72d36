#pragma once

#include <cstdint>
#include <limits>

namespace daduz {

// One anchor's menu toggle: a click on the anchor while its menu is open closes the menu
// (the toolkit closes it on the press) instead of opening it again. The toolkit layer feeds
// it the anchor's presses and releases (also handled ones) and the menu's closing.
class MenuToggle {
  public:
    // A press this soon after the menu closed still belongs to closing it.
    static constexpr int64_t kClosedRecentlyMs = 250;
    // How long after such a press's release an opening is refused.
    static constexpr int64_t kRefuseMs = 400;

    void Press(bool leftButton, int64_t now);
    void Release(int64_t now);
    // Whether the menu may open now; a refusal is spent by the opening it refuses. When
    // true the menu counts as open until Closed.
    bool TryOpen(int64_t now);
    void Closed(int64_t now);

    bool IsOpen() const { return open_; }

  private:
    int64_t lastClosed_ = std::numeric_limits<int64_t>::min() / 2;
    int64_t refuseUntil_ = 0;
    bool hasRefusal_ = false;
    bool open_ = false;
    bool togglePress_ = false;
};

}  // namespace daduz
