#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace daduz {

class UiWindow;

// What every window rule reads from a builder context: the windows it registered that have
// not closed yet (in registration order), how many native panels run through it, and the
// element picker's state. The builder context is one; the window registry sees it as this.
class WindowSet {
  public:
    WindowSet() = default;
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;
    virtual ~WindowSet();

    const std::vector<UiWindow*>& OpenWindows() const { return openWindows_; }
    int32_t NativePanelCount() const { return nativePanelCount_; }

    // The appearance system's element picker: whether a session runs, and ending it with a
    // reason ("owner-closing", "escape", "native-panel", ...). None installed: no picker.
    bool PickerActive() const { return pickerActive_ && pickerActive_(); }
    void EndPicker(std::string_view reason) const {
        if (endPicker_)
            endPicker_(reason);
    }
    void SetPicker(std::function<bool()> active, std::function<void(std::string_view)> end) {
        pickerActive_ = std::move(active);
        endPicker_ = std::move(end);
    }

  protected:
    void Add(UiWindow& window);
    void Remove(UiWindow* window);
    int32_t nativePanelCount_ = 0;

  private:
    std::vector<UiWindow*> openWindows_;
    std::function<bool()> pickerActive_;
    std::function<void(std::string_view)> endPicker_;
};

}  // namespace daduz
