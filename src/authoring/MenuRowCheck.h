#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace daduz {

// What a context menu was opened for: the workspace (its tab's identifier, "" when none is
// open) and the version of its document.
struct MenuStamp {
    std::string Workspace;
    int64_t Version = 0;
    bool operator==(const MenuStamp&) const = default;
};

// The check every context-menu row makes before it runs: the workspace and version seen now
// are those the menu was built for. Identifiers and versions, never addresses: a document
// closed and another opened in its place, or the same version of another tab, differ.
class MenuRowCheck {
  public:
    // Takes the stamp now; the answer is true while later stamps equal it. A menu built
    // without a workspace stays valid only while there is still none.
    static std::function<bool()> WhileUnchanged(std::function<MenuStamp()> now);
};

}  // namespace daduz
