#pragma once

#include "app/window/PraloShell.h"

namespace daduz {

class IPictureFlowsOwner;

// The main window's side of the pictures: the image and background tools and the file
// drops on the window, run by the picture flows over the window's view for them.
class ShellPictures {
  public:
    static void Install(PraloShell::Extensions& extensions);
    // The picture flows' view of `shell`, made once and kept with the window.
    static IPictureFlowsOwner& Owner(PraloShell& shell);
};

}  // namespace daduz
