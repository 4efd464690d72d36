#pragma once

#include <functional>

namespace daduz {

// What the field dialogs will give the outputs; left empty it does nothing. Interface
// thread.
struct FieldDialogHooks {
    // Redraws the counters the label shows after a run moved them.
    std::function<void()> RefreshCounterView;

    static FieldDialogHooks& Get() {
        static FieldDialogHooks hooks;
        return hooks;
    }
};

}  // namespace daduz
