#pragma once

#include "app/window/PraloShell.h"

namespace daduz {

class IGuideFlowsOwner;

// The main window's side of the guides: the toolbar's guide action, the guide commands and
// the canvas's guide menu, run by the guide flows over the window's view for them.
class ShellGuides {
  public:
    static void Install(PraloShell::Extensions& extensions);
    // The guide flows' view of `shell`, made once and kept with the window.
    static IGuideFlowsOwner& Owner(PraloShell& shell);
};

}  // namespace daduz
