#pragma once

#include "app/window/PraloShell.h"

namespace daduz {

class IObjectFlowsOwner;

// The main window's side of the objects: the barcode tool, the clipboard commands, the
// object menu on the canvas and the samples made ahead, run by the object flows over the
// window's view for them.
class ShellObjects {
  public:
    static void Install(PraloShell::Extensions& extensions);
    // The object flows' view of `shell`, made once and kept with the window.
    static IObjectFlowsOwner& Owner(PraloShell& shell);
};

}  // namespace daduz
