#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/base/Task.h"

namespace daduz {

// The desktop's light or dark preference, read from the colour-scheme setting of the
// freedesktop settings portal on the session bus ("org.freedesktop.appearance",
// "color-scheme": 1 prefers dark, 2 light, 0 no preference). Anything short of a clear
// dark answer — no session bus, no portal, an error, an answer of another shape, or no
// answer within the time-out — means "Light".
class ColorSchemePortal {
  public:
    static constexpr std::chrono::milliseconds kTimeOut{500};

    // "Dark" or "Light". Awaited on the interface thread; the flow resumes on its executor.
    static Task<std::string> Read(std::chrono::milliseconds timeOut = kTimeOut);

    // The theme for a portal answer (the setting's number), or none.
    static std::string ThemeFor(std::optional<uint32_t> colorScheme);
};

}  // namespace daduz
