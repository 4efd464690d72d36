/*
 * Looks up messages and always returns some text, so a missing translation shows as its key or the
 * caller's fallback.
 */
#include "core/culture/CatalogueRules.h"

namespace daduz {

std::string CatalogueRules::Text(const Catalogues& catalogues, std::string_view language,
                                 std::string_view key) {
    auto c = catalogues.find(language);
    if (c == catalogues.end()) {
        return std::string(key);
    }
    // No other language is tried when the key is missing.
    auto t = c->second.find(key);
    return t == c->second.end() ? std::string(key) : t->second;
}

std::string CatalogueRules::Error(const Catalogue& catalogue, std::string_view code,
                                  std::string_view fallback, std::string_view detail) {
    std::string key = "error." + std::string(code);
    auto t = catalogue.find(key);
    std::string text = t == catalogue.end() ? std::string(fallback) : t->second;
    // Without an entry, fallback "Failed" and detail "timeout" give "Failed · timeout".
    if (!detail.empty()) {
        text += " · ";
        text += detail;
    }
    return text;
}

}  // namespace daduz
