/*
 * Builds the text of the index file from the records in memory, and derives the category a symbol
 * is shown under. The text serves as more than storage: the store compares it to find out whether
 * anything changed and reads it back to get a working copy.
 */
#include "templates/SymbolRecords.h"

#include "core/json/Json.h"
#include "core/json/JsonWriter.h"

namespace daduz {

namespace {

// An absent value is written as null rather than left out, so an entry has the same members
// whatever is set.
JsonValue Text(const std::optional<std::string>& text) {
    return text ? JsonValue::String(*text) : JsonValue::Null();
}

}  // namespace

Guid EmptyGuid() {
    // Parsed once, on the first call, so default member values can use it however early a record
    // is built.
    static const Guid empty = *Guid::ParseHyphenated("00000000-0000-0000-0000-000000000000");
    return empty;
}

std::string SymbolAsset::Category() const {
    if (BuiltinCategoryID)
        return *BuiltinCategoryID;
    if (CategoryID)
        return CategoryID->Hyphenated();
    return kUncategorized;
}

std::string SymbolIndex::Serialize() const {
    // Lists keep the order of the vectors and members the order of the Set calls, so equal indexes
    // give equal text.
    JsonValue categories = JsonValue::MakeArray();
    for (const SymbolCategory& category : Categories) {
        JsonValue entry = JsonValue::MakeObject();
        entry.Set("id", JsonValue::String(category.Id.Hyphenated()));
        entry.Set("name", JsonValue::String(category.Name));
        categories.Push(std::move(entry));
    }
    JsonValue images = JsonValue::MakeArray();
    for (const SymbolAsset& asset : Images) {
        JsonValue entry = JsonValue::MakeObject();
        entry.Set("id", JsonValue::String(asset.Id.Hyphenated()));
        entry.Set("name", JsonValue::String(asset.Name));
        entry.Set("fileName", JsonValue::String(asset.FileName));
        entry.Set("mime", JsonValue::String(asset.Mime));
        entry.Set("categoryID", asset.CategoryID ? JsonValue::String(asset.CategoryID->Hyphenated())
                                                 : JsonValue::Null());
        entry.Set("builtinCategoryID", Text(asset.BuiltinCategoryID));
        entry.Set("page", JsonValue::Integer(asset.Page));
        entry.Set("hash", Text(asset.Hash));
        images.Push(std::move(entry));
    }
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(Version));
    root.Set("generation", JsonValue::String(Generation.Hyphenated()));
    root.Set("categories", std::move(categories));
    root.Set("images", std::move(images));
    return JsonWriter::Indented(root);
}

}  // namespace daduz
