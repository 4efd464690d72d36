#pragma once

#include <exception>
#include <functional>
#include <string>

namespace daduz {

// The main window as the open channel sees it. Every call comes on the interface thread.
class ExternalOpenWindow {
  public:
    virtual ~ExternalOpenWindow() = default;
    // Restores the window when minimised and brings it to the front with the focus.
    virtual void BringToFront() = 0;
    // Opens a label file; `done` gets the failure, or nothing on success, when the opening
    // has ended (at once or later).
    virtual void OpenPath(const std::string& path,
                          std::function<void(std::exception_ptr)> done) = 0;
    // The failure dialog over the main window.
    virtual void ShowFailure(const std::string& message, const std::string& details) = 0;
};

}  // namespace daduz
