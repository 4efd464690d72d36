#pragma once

#include <string>
#include <string_view>

namespace daduz {

// The requested theme ("System", "Light", "Dark") against the active one.
class ThemeRules {
  public:
    static constexpr int kSystemLight = 0;
    static constexpr int kSystemDark = 1;

    // "System": "Dark" for a dark system (1), else "Light"; "Gray": "Light"; anything else
    // unchanged.
    static std::string EffectiveTheme(std::string_view requested, int systemVariant);
    // A saved theme as the window keeps it: "Gray" is read as "Light".
    static std::string Requested(std::string_view saved);
    // Whether a change of the system's scheme repaints: only while "System" is requested.
    static bool FollowsSystem(std::string_view requested);
    // The requested theme after the theme command: "Light" when "Dark" is active, else "Dark".
    static std::string Cycled(std::string_view activeTheme);
};

}  // namespace daduz
