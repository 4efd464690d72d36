#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// Which command a toolbar or home button runs, and whose caption it shows as its tip.
struct ButtonCommands {
    static std::optional<std::string> ButtonCommand(std::string_view elementId);
    static std::optional<std::string> TipCommand(std::string_view elementId);
    // The button keeps its own action: its id is mapped for the tooltip only.
    static bool RunsOwnAction(std::string_view elementId) {
        return elementId == "editor.toolbar.settings";
    }
};

}  // namespace daduz
