#pragma once

#include <string>

#include "app/authoring/GuideDialog.h"
#include "app/window/PraloShell.h"
#include "core/base/Task.h"

class QMenu;
class QPoint;

namespace daduz {

// The main window's guides: the toolbar's guide menu, the menu bar's guide commands, the
// menu of a guide on the canvas and the guide dialogs. Each dialog's result is one edit,
// made only when the label is still the one (and as it was) when the dialog opened.
class GuideFlows {
  public:
    // The toolbar action, the guide commands and the canvas's guide menu.
    static void Install(PraloShell::Extensions& extensions);

    // One guide action: "new", "edit", "layout", "visible", "locked", "delete", "clear",
    // "smart", "color", "grid-step"; nothing without an open label or for another id.
    static Task<void> Execute(PraloShell& shell, std::string action);
    // Adds a guide, or edits the canvas's selected guide (nothing while guides are locked).
    static Task<void> GuideDialog(PraloShell& shell, bool edit);
    static Task<void> LayoutDialog(PraloShell& shell);

    // The guide menu under the toolbar button; null without a label or the button.
    static QMenu* OpenMenu(PraloShell& shell);
    // The menu of the guide at a canvas point (which it selects); null when no guide is
    // there, so the object menu opens instead.
    static QMenu* OpenGuideMenu(PraloShell& shell, double x, double y);
    // Whether the canvas has a selected guide.
    static bool GuideSelected(PraloShell& shell);

    // The colour popup over the window, with the saved colours.
    static GuideColorEditor Colors(PraloShell& shell);
};

}  // namespace daduz
