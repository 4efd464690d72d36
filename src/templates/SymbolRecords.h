#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Guid.h"

namespace daduz {

// The all-zero id: an index whose files lie straight in "Assets" has it as its generation.
Guid EmptyGuid();

// An own category of the user's symbols.
struct SymbolCategory {
    Guid Id = EmptyGuid();
    std::string Name;
    bool operator==(const SymbolCategory&) const = default;
};

// One personal symbol: a picture, or one page of a PDF, kept as a managed file of the
// generation folder. Records are compared as a whole, the hash included: a stored record
// that differs in any field is another symbol.
struct SymbolAsset {
    static constexpr const char* kUncategorized = "uncategorized";

    Guid Id = EmptyGuid();
    std::string Name;
    // The id in lower-case hyphenated form, a dot and "png", "jpg" or "pdf".
    std::string FileName;
    std::string Mime;
    std::optional<Guid> CategoryID;
    std::optional<std::string> BuiltinCategoryID;
    int32_t Page = 1;
    // Lower-case hexadecimal SHA-256 of the file.
    std::optional<std::string> Hash;

    // The built-in category when set, else the own category's id, else "uncategorized".
    std::string Category() const;
    bool operator==(const SymbolAsset&) const = default;
};

// The whole personal library as one index file holds it.
struct SymbolIndex {
    int32_t Version = 1;
    Guid Generation = EmptyGuid();
    std::vector<SymbolCategory> Categories;
    std::vector<SymbolAsset> Images;

    // The index file's text: two-space indentation, camel-case names in their fixed order,
    // absent values as null.
    std::string Serialize() const;
    bool operator==(const SymbolIndex&) const = default;
};

// One symbol of the catalogue shipped with the program; its picture is
// "Resources/Symbols/Prepared/" + Id + ".png".
struct BuiltinSymbol {
    std::string Id;
    std::string Category;
    std::optional<std::string> Title;
    // The source artwork it was drawn from; carried only.
    std::optional<std::string> Pdf;
    // The sign the search finds it by ("₽").
    std::optional<std::string> Sign;

    bool operator==(const BuiltinSymbol&) const = default;
};

}  // namespace daduz
