#pragma once

#include "app/window/PraloShell.h"

namespace daduz {

// Fills the main window's extension steps with the editor's arrangement (layout file,
// adaptive layout, toolbar), the settings window and the update notices.
class EditorSettings {
  public:
    static void Install(PraloShell::Extensions& extensions);
    // The hints on the label turned on or off, saved, and shown by an open settings window.
    static void SetHints(PraloShell& shell, bool on);
};

}  // namespace daduz
