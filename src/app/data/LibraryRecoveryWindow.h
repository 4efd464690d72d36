#pragma once

#include <functional>

#include "core/base/Task.h"

class QWidget;

namespace daduz {

struct DataWindowsHost;
class UiWindow;

// A damaged data library, told to the user: the question after start-up and the row of
// the data panel, both going back to the library's previous generation.
class LibraryRecoveryWindow {
  public:
    static constexpr const char* kId = "data-recover";

    // The question over `over`; true when the previous list was restored.
    static Task<bool> RecoverLibrary(DataWindowsHost& host, UiWindow& over);
    // Asks about a second after the main window opened, once, never while `mayPrompt`
    // says another action or offer runs. Returns at once; the loop runs on the interface
    // thread.
    static void AskLibraryRecovery(DataWindowsHost& host, std::function<bool()> mayPrompt);
    // The data panel's row for a damaged library (the panel places it); null while the
    // library is healthy.
    static QWidget* LibraryDamagedRow(DataWindowsHost& host);
};

}  // namespace daduz
