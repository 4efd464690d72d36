#pragma once

#include <optional>
#include <string>

namespace daduz {

// What the sheet window asks of the main window that owns it.
class ISheetWindowOwner {
  public:
    virtual ~ISheetWindowOwner() = default;
    // The caption the main window's command router gives a command of its own list, or none
    // when the list has no command with exactly that id.
    virtual std::optional<std::string> CommandCaption(const std::string& commandId) = 0;
    // Turns the shared-sheets setting over.
    virtual void ToggleSharedSheets() = 0;
};

}  // namespace daduz
