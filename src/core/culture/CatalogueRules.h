#pragma once

#include <map>
#include <string>
#include <string_view>

namespace daduz {

using Catalogue = std::map<std::string, std::string, std::less<>>;
using Catalogues = std::map<std::string, Catalogue, std::less<>>;

// Lookup rules of the message catalogues.
class CatalogueRules {
public:
    // The key itself when the language has no catalogue or the catalogue lacks the key.
    static std::string Text(const Catalogues& catalogues, std::string_view language,
                            std::string_view key);
    // "error." + code, or the fallback; a non-empty detail follows after " · ".
    static std::string Error(const Catalogue& catalogue, std::string_view code,
                             std::string_view fallback, std::string_view detail);
};

}  // namespace daduz
