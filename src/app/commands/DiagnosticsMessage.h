#pragma once

#include <string>

#include "authoring/Diagnostics.h"
#include "core/base/Task.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// "Диагностика": runs the self-checks and shows their lines in a one-button message over
// the owner; ends when it is closed by any means.
class DiagnosticsMessage {
  public:
    static constexpr const char* kId = "diagnostics";
    static constexpr const char* kTitle = "Диагностика";

    static std::string Text(const Diagnostics::Setup& setup);
    static Task<void> Show(UiBuilder& builder, UiWindow& owner, Diagnostics::Setup setup);
};

}  // namespace daduz
