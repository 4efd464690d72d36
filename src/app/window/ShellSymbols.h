#pragma once

#include <QObject>

#include <memory>

#include "app/symbols/ISymbolWindowOwner.h"
#include "app/window/PraloShell.h"

namespace daduz {

class SymbolWindow;

// The main window's side of the symbol window: one window per main window, raised while it
// is visible, made anew once closed; the "symbols" tool, the search key of the window, and
// the thumbnails made ahead once the main window is open.
class ShellSymbols final : public QObject {
  public:
    static void Install(PraloShell::Extensions& extensions);
    static ShellSymbols& Of(PraloShell& shell);
    // Opens the window, or brings the visible one to the front.
    static void Show(PraloShell& shell);

    // The open window; null when none.
    SymbolWindow* Window() const { return window_.get(); }

  private:
    explicit ShellSymbols(PraloShell& shell);

    // The window's view of the main window; declared first, so it outlives the window.
    std::unique_ptr<ISymbolWindowOwner> owner_;
    std::shared_ptr<SymbolWindow> window_;
};

}  // namespace daduz
