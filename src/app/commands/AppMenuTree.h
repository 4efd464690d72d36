#pragma once

#include <optional>
#include <string>
#include <vector>

namespace daduz {

// One entry of the menu bar: a titled item running a command, a submenu or a separator.
struct AppMenuNode {
    static constexpr const char* kRecent = "recent-menu";

    std::string Title;
    std::string Command;
    std::optional<std::vector<AppMenuNode>> Children;
    bool Separator = false;

    bool operator==(const AppMenuNode&) const = default;
};

// The menu bar of the program's windows. Linux has no application menu: its About ends
// "Справка", Settings ends "Правка" and the two quit commands end "Файл".
class AppMenuTree {
  public:
    static std::vector<AppMenuNode> MenuTree();
    // The "Штрихкоды" submenu: one submenu per kind group.
    static std::vector<AppMenuNode> BarcodeMenu();
    // The application-menu commands and their titles, as Linux places them.
    static std::string AboutTitle();
};

}  // namespace daduz
