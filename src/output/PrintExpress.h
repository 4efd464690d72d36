#pragma once

#include <optional>

#include "core/base/Task.h"
#include "output/PrintRun.h"
#include "output/PrintWindowModel.h"

namespace daduz {

// The express print of the open label: its tables brought up to date, the label (or its
// current table row) as the print window's one label, delivered through the print road.
class PrintExpress {
  public:
    // None when no label is open or the table check stopped.
    static Task<std::optional<PrintWindowInput>> Input(PrintRun::Context context);
    // The window's still-current check: the same label state and the same table versions.
    static std::function<Task<bool>()> CurrentPreview(IOutputOwner& owner);
};

}  // namespace daduz
