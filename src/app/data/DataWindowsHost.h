#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/base/Task.h"
#include "data/DataWindowState.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// What the table windows need of the main window that opens them: its builder, the window
// they open over, its data state and the system file panel (tests put a path in its place).
struct DataWindowsHost {
    using PickFile = std::function<Task<std::optional<std::string>>(std::string title)>;

    UiBuilder& builder;
    UiWindow& owner;
    DataWindowState& state;
    PickFile pickFile;

    // The file panel of the toolkit with the table files' filter.
    static PickFile SystemPicker(UiBuilder& builder, UiWindow& owner);
};

}  // namespace daduz
