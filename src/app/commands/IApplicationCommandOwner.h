#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "ui/model/commands/AppCommand.h"

class QWidget;

namespace daduz {

// What the command router asks of the main window that owns the command table.
class IApplicationCommandOwner {
  public:
    struct Figures {
        int64_t Session = 0;
        int64_t Selected = 0;
    };

    virtual ~IApplicationCommandOwner() = default;
    virtual std::vector<AppCommand> DefineCommands() = 0;
    virtual bool CanCommand(const AppCommand& command, QWidget* window, bool fromKey) = 0;
    virtual Task<void> ExecuteCommand(const AppCommand& command, QWidget* window) = 0;
    // Escape: true when the owner consumed it (ended a gesture, closed a panel).
    virtual bool CancelCommand(QWidget* window, const std::string& source) = 0;
    virtual bool ConsumeUnavailableRecordShortcut(const std::string&, QWidget*) { return false; }
    // A command runs for this window: a key of a command refused meanwhile is dropped, not
    // handed to the focused control (an arrow pressed under a long nudge scrolled the canvas).
    virtual bool CommandsBusy(QWidget*) { return false; }
    virtual Figures CommandContext() { return {}; }
    virtual void ReturnFromBackground() {}
    // (path, title) of the recent documents, newest first.
    virtual std::vector<std::pair<std::string, std::string>> MenuRecentEntries() { return {}; }
    virtual Task<void> ExecuteRecentMenu(std::string path) = 0;
    virtual bool MenuHidden136(const std::string&) { return false; }
    // None for an item that is not a check item; otherwise whether it is checked.
    virtual std::optional<bool> MenuChecked136(const std::string&) { return std::nullopt; }
    // The folder shortcuts.json lives in.
    virtual std::string ProfileFolder() = 0;
    virtual bool InBackground() { return false; }
    // Space held pans the canvas; the router ends it when keys stop reaching us.
    virtual void StopPanning() {}
    virtual void CancelGesture() {}
    virtual void CancelInputMode() {}
};

}  // namespace daduz
