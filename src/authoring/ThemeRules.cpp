/*
 * Resolves theme names: "System" follows the system variant and "Gray" becomes "Light", while
 * other names pass through unchanged.
 */
#include "authoring/ThemeRules.h"

namespace daduz {

std::string ThemeRules::EffectiveTheme(std::string_view requested, int systemVariant) {
    if (requested == "System")
        return systemVariant == kSystemDark ? "Dark" : "Light";
    if (requested == "Gray")
        return "Light";
    return std::string(requested);
}

std::string ThemeRules::Requested(std::string_view saved) {
    return saved == "Gray" ? "Light" : std::string(saved);
}

bool ThemeRules::FollowsSystem(std::string_view requested) {
    return requested == "System";
}

// Expects an effective theme: "System" would give "Dark" even when the system is already dark.
std::string ThemeRules::Cycled(std::string_view activeTheme) {
    return activeTheme == "Dark" ? "Light" : "Dark";
}

}  // namespace daduz
