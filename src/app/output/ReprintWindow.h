#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codes/ReprintJob.h"
#include "core/base/Task.h"
#include "output/ReprintOutput.h"

namespace daduz {

class UiBuilder;
class UiWindow;
class QtDialogWindow;

// "Повторная печать": the jobs of the code store's reprint history, newest first, their
// labels found by code, product, text, position or date and chosen with clicks and
// Shift-clicks, printed again on a saved label printer or through the system print dialog.
class ReprintWindow {
  public:
    // The store's jobs for reprint, newest first; snapshots no record uses are deleted.
    static std::vector<ReprintJob> Entries(const std::string& codeStore);
    // One window: a second opening brings the open one forward.
    static Task<void> Show(UiBuilder& builder, UiWindow& owner, ReprintOutput::Context output);

    struct State;
    // The open window, none while none is open.
    static QtDialogWindow* Open();
};

}  // namespace daduz
