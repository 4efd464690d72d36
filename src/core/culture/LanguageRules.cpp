/*
 * Lists the interface languages a user can pick and maps a language code to a formatting culture.
 * The two tables are separate, so a new language needs a row in both unless en-US suits it.
 */
#include "core/culture/LanguageRules.h"

#include <algorithm>

namespace daduz {

std::vector<LanguageChoice> LanguageRules::CreateChoices() {
    return {
        {"system", "Как в системе"},
        {"ru", "Русский"},
        {"en", "English"},
        {"de", "Deutsch"},
        {"fr", "Français"},
        {"es", "Español"},
        {"pt-BR", "Português (Brasil)"},
        {"zh-Hans", "简体中文"},
        {"ja", "日本語"},
        {"ko", "한국어"},
    };
}

bool LanguageRules::IsSupported(std::string_view code, const std::vector<LanguageChoice>& choices) {
    // An exact, case-sensitive match: "pt-br" is not found. "system" counts as supported when the
    // list contains it.
    return std::any_of(choices.begin(), choices.end(),
                       [&](const LanguageChoice& c) { return c.Code == code; });
}

std::string LanguageRules::DisplayCulture(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> kCultures[] = {
        {"ru", "ru-RU"}, {"de", "de-DE"},      {"fr", "fr-FR"}, {"es", "es-ES"},
        {"pt-BR", "pt-BR"}, {"zh-Hans", "zh-CN"}, {"ja", "ja-JP"}, {"ko", "ko-KR"},
    };
    for (const auto& [c, culture] : kCultures) {
        if (c == code) {
            return std::string(culture);
        }
    }
    // "en" has no row above and ends here, as do "system" and unknown codes.
    return "en-US";
}

}  // namespace daduz
