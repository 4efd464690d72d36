#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace daduz {

class HonestCodesWindow;
class IntegrationsWindow;
class PraloShell;
class UiWindow;

// The main window's integrations and marking-codes windows: at most one of each, the open
// one brought forward instead of a second.
class ShellIntegrations {
  public:
    // "integrations" and "honest-codes" of the command table.
    static void ShowIntegrations(PraloShell& shell, QWidget* over);
    static void ShowHonestCodes(PraloShell& shell, QWidget* over);

    // The window factories the main window fills (the sources dialog's entry points use
    // them too).
    static std::unique_ptr<IntegrationsWindow> MakeIntegrations(PraloShell& shell);
    static std::unique_ptr<HonestCodesWindow> MakeHonestCodes(PraloShell& shell);
};

}  // namespace daduz
