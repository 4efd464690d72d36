#pragma once

#include <functional>
#include <string>
#include <vector>

namespace daduz {

// The window of a start-up dialog as its logic drives it: an icon or a progress ring, a
// title, a message (hidden when empty) and a row of buttons, replaced on each Show. The
// toolkit's window implements it; every call comes on the interface thread.
class StartupDialogView {
  public:
    enum class Icon { Progress = 0, Warning = 1, Error = 2 };

    struct Button {
        std::string Text;
        bool Primary = false;
        std::function<void()> Press;
    };

    virtual ~StartupDialogView() = default;
    // The buttons come enabled, left to right.
    virtual void Show(Icon icon, const std::string& title, const std::string& message,
                      const std::vector<Button>& buttons) = 0;
    // Disables every button until the next Show.
    virtual void Disable() = 0;
    // Closes the window; the process ends with it.
    virtual void Close() = 0;
};

}  // namespace daduz
