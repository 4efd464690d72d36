#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace daduz {

// The theme of the start-up windows. They open when the data root may be unusable, so they
// read nothing but the "theme" member of the profile's settings.json, and read it the way a
// hostile root demands: no link on any component, no FIFO or device, no more than 16 KiB.
class StartupTheme {
  public:
    static constexpr size_t kSettingsLimit = 16'384;

    // The saved "theme" text of "runtime/profile/settings.json" under `customerRoot`; none for
    // a missing, linked, special, oversized or damaged file, or a member that is not a string.
    static std::optional<std::string> Saved(const std::string& customerRoot);
    // "Dark" or "Light": exactly "Dark" or "Light" saved wins, else the system's answer.
    static std::string Decide(const std::optional<std::string>& saved, const std::string& system);
    // The saved theme under the data root, else the colour-scheme portal (Light without one).
    // Waits for the portal on a nested loop of the interface thread, at most its time-out.
    static std::string Current();
};

}  // namespace daduz
