#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "print/runs/DirectPrintProgress.h"
#include "render/scene/Scene.h"

namespace daduz {

// Scenes already built, one page each, printed through the system print dialog (a reprint
// whose labels are made beforehand). The caller keeps the scenes and disposes them after.
class PrintScenes {
  public:
    static constexpr double kPointsPerMm = 2.834645669291339;

    // True when the dialog's print went out; `tryDirect` offers the configured label
    // printer first.
    static Task<bool> Run(DirectPrintProgress::Ui ui, std::shared_ptr<const std::vector<Scene>> scenes,
                          std::string purpose, bool tryDirect,
                          std::function<void(int32_t)> progress = {});
};

}  // namespace daduz
