#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codes/ReprintJob.h"
#include "core/base/Task.h"
#include "output/ReprintEntries.h"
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
    // The pool's view of the history, asked while the window opens; none without a pool.
    using PoolFetch = std::function<Task<ReprintPoolView>()>;
    // One window: a second opening brings the open one forward, and an opening while
    // another waits for the pool does nothing.
    static Task<void> Show(UiBuilder& builder, UiWindow& owner, ReprintOutput::Context output,
                           PoolFetch pool = {});

    struct State;
    // The open window, none while none is open.
    static QtDialogWindow* Open();
    // True while a search of a window (open or closed since) is still on the pool.
    static bool Searching();
};

}  // namespace daduz
