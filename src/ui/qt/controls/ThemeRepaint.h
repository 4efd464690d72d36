#pragma once

#include <cstdint>
#include <functional>

namespace daduz {

class InterfaceStyles;

// A control's repaint on every change of the appearance context (theme, profile or
// catalogue) while the control is on the screen: attached when shown, detached when
// hidden or gone, so a control off the screen holds no subscription and one shown again
// repaints once per change, never twice.
class ThemeRepaint {
  public:
    ThemeRepaint(InterfaceStyles& styles, std::function<void()> repaint);
    ~ThemeRepaint();
    ThemeRepaint(const ThemeRepaint&) = delete;
    ThemeRepaint& operator=(const ThemeRepaint&) = delete;

    void Attach();
    void Detach();
    bool Attached() const { return subscription_ != 0; }
    // How many appearance changes repainted the control.
    int Repaints() const { return repaints_; }

  private:
    InterfaceStyles& styles_;
    std::function<void()> repaint_;
    uint64_t subscription_ = 0;
    int repaints_ = 0;
};

}  // namespace daduz
