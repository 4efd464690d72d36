#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace daduz {

struct LanguageChoice {
    std::string Code;
    std::string NativeName;
    bool operator==(const LanguageChoice&) const = default;
};

// The interface languages on offer and the culture that formats numbers and dates
// for each.
class LanguageRules {
public:
    static std::vector<LanguageChoice> CreateChoices();
    static bool IsSupported(std::string_view code, const std::vector<LanguageChoice>& choices);
    static std::string DisplayCulture(std::string_view code);
};

}  // namespace daduz
