#pragma once

#include <functional>
#include <memory>

namespace daduz {

class PraloShell;
class PrintDialogs;
class PrintMode;
class ShipScreen;
class UiWindow;

// The marketplace shipments of print mode over the main window: the shipment screen with
// its dialogs, the integrations window it opens and the reprint of a sent shipment.
class ShellShipments {
  public:
    // The screen, with print mode's hooks filled; `showCodes` opens the marking codes.
    static std::unique_ptr<ShipScreen> Install(PraloShell& shell, PrintMode& mode,
                                               PrintDialogs& dialogs,
                                               std::function<void(UiWindow& owner)> showCodes);
    // Print mode's hooks emptied before the screen goes.
    static void Remove(PrintMode& mode);
};

}  // namespace daduz
