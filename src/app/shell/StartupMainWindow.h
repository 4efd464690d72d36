#pragma once

#include "app/shell/ExternalOpenWindow.h"

namespace daduz {

// The main window as start-up sees it once it has opened.
class StartupMainWindow : public ExternalOpenWindow {
  public:
    // Offers the documents of an interrupted run, then shows the home window; started
    // without waiting.
    virtual void ShowStart() = 0;
    // Schedules the check of the stored data library.
    virtual void AskLibraryRecovery() = 0;
};

}  // namespace daduz
