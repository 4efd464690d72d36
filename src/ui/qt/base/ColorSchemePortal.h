#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/base/Task.h"

class QObject;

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

    // Tells `changed` the theme each time the portal announces a new colour scheme, for as
    // long as `owner` lives; false when there is no session bus to listen on. The call
    // comes on the interface thread.
    static bool Watch(QObject* owner, std::function<void(const std::string& theme)> changed);

    // The theme for a portal answer (the setting's number), or none.
    static std::string ThemeFor(std::optional<uint32_t> colorScheme);
};

}  // namespace daduz
