#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "templates/SymbolRecords.h"

namespace daduz {

// The fifty symbols shipped with the program: "Resources/Symbols/catalog.json" and one
// prepared picture per symbol in "Resources/Symbols/Prepared".
class SymbolCatalog {
  public:
    static constexpr size_t kCount = 50;
    static constexpr size_t kFileLimit = 1'048'576;
    static constexpr size_t kPictureLimit = 2'097'152;
    static constexpr const char* kMissing = "Нет каталога символов.";
    static constexpr const char* kDamaged = "Повреждён встроенный каталог символов.";

    struct Category {
        const char* Id;
        const char* Title;
    };
    // The five built-in categories in their shown order.
    static const std::array<Category, 5>& Categories();
    static bool BuiltinCategory(std::string_view id);

    // "Resources/Symbols" beside the program.
    static std::filesystem::path Folder();

    // The catalogue in file order: property names matched ignoring case, unknown ones
    // ignored. A JSON null is kMissing; anything but 50 symbols with distinct ids
    // (compared exactly) in the five categories is kDamaged, as is a property of the
    // wrong type. Malformed JSON and a missing file keep their reader's failure.
    static std::vector<BuiltinSymbol> Read(const std::filesystem::path& folder = Folder());
    static std::vector<BuiltinSymbol> Parse(std::string_view bytes);
    // The bytes of the symbol's prepared PNG; a missing file fails as the file system says.
    static std::vector<uint8_t> Image(const BuiltinSymbol& symbol,
                                      const std::filesystem::path& folder = Folder());
    // At start-up: the catalogue reads and every prepared picture is a PNG whose header
    // the picture rules accept; the first fault is thrown as invalid data naming it.
    static void CheckResources(const std::filesystem::path& folder = Folder());
};

}  // namespace daduz
