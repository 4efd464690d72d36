/*
 * Reads the built-in symbol list and its prepared pictures from disk and refuses a list that
 * departs from the expected shape. Read loads the file and passes the bytes to Parse, which
 * returns either the full list or throws, never a part of it. Image fetches one picture for an
 * entry of that list, and CheckResources runs both over the whole set. Nothing is cached, so each
 * call goes to the disk again.
 */
#include "templates/SymbolCatalog.h"

#include <utility>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/base/TextForms.h"
#include "core/document/MediaRules.h"
#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"

namespace daduz {

namespace {

// These ids are compared with the catalogue's Category values and stored in imported records by
// SymbolImport::Record, so changing one cuts off whatever already carries it.
constexpr std::array<SymbolCatalog::Category, 5> kCategories{{
    {"currency", "Валюты"},
    {"crypto", "Криптовалюты"},
    {"handling", "Обращение с грузом"},
    {"product-marking", "Маркировка продукции"},
    {"general-pictograms", "Общие пиктограммы"},
}};

[[noreturn]] void Damaged() {
    throw InvalidDataError(SymbolCatalog::kDamaged);
}

// A string property, or none when absent or null; another kind is a damaged catalogue.
std::optional<std::string> Member(const JsonValue& entry, std::string_view name) {
    // The loop runs through all members instead of stopping at the first hit, or a second spelling
    // such as "ID" after "Id" would go unnoticed.
    const JsonValue* found = nullptr;
    for (const auto& [key, value] : entry.Members()) {
        if (!TextForms::EqualsIgnoreCase(*key, name))
            continue;
        // Two spellings of one name would leave it open which one counts.
        if (found)
            Damaged();
        found = &value;
    }
    if (!found || found->IsNull())
        return std::nullopt;
    if (!found->IsString())
        Damaged();
    return found->AsString();
}

}  // namespace

const std::array<SymbolCatalog::Category, 5>& SymbolCatalog::Categories() {
    return kCategories;
}

// Compared exactly, case included, unlike the property names in Member.
bool SymbolCatalog::BuiltinCategory(std::string_view id) {
    for (const Category& category : kCategories)
        if (id == category.Id)
            return true;
    return false;
}

std::filesystem::path SymbolCatalog::Folder() {
    return ProgramFolder::Resources() / "Symbols";
}

std::vector<BuiltinSymbol> SymbolCatalog::Read(const std::filesystem::path& folder) {
    // The bound is one byte above the limit so that an oversized file shows itself: Parse can then
    // see more than kFileLimit bytes and refuse them, where a read cut at the limit would look
    // like a file that just fits.
    return Parse(FileBytes::ReadAll(folder / "catalog.json", kFileLimit + 1));
}

std::vector<BuiltinSymbol> SymbolCatalog::Parse(std::string_view bytes) {
    if (bytes.size() > kFileLimit)
        Damaged();
    const JsonValue root = JsonReader::Parse(bytes);
    // Null is tested before the array check, which would otherwise report it as damaged rather
    // than missing.
    if (root.IsNull())
        throw InvalidDataError(kMissing);
    if (!root.IsArray())
        Damaged();
    StrictJson::RejectDuplicateKeys(root, [](const std::string&) {
        return std::make_exception_ptr(InvalidDataError(kDamaged));
    });
    // The count is checked ahead of the entries, so a list of 49 or 51 fails whatever it holds.
    if (root.Size() != kCount)
        Damaged();
    std::vector<BuiltinSymbol> symbols;
    symbols.reserve(kCount);
    for (const JsonValue& entry : root.Items()) {
        if (!entry.IsObject())
            Damaged();
        std::optional<std::string> id = Member(entry, "Id");
        std::optional<std::string> category = Member(entry, "Category");
        // Only the id and a known category are required; title, PDF and sign may be absent and
        // stay empty optionals.
        if (!id || !category || !BuiltinCategory(*category))
            Damaged();
        // Compares with every entry taken so far, which is cheap for 50 symbols.
        for (const BuiltinSymbol& before : symbols)
            if (before.Id == *id)
                Damaged();
        symbols.push_back(BuiltinSymbol{std::move(*id), std::move(*category),
                                        Member(entry, "Title"), Member(entry, "Pdf"),
                                        Member(entry, "Sign")});
    }
    return symbols;
}

std::vector<uint8_t> SymbolCatalog::Image(const BuiltinSymbol& symbol,
                                          const std::filesystem::path& folder) {
    // The id names a file: nothing that leaves the folder.
    if (symbol.Id.empty() || symbol.Id.find('/') != std::string::npos || symbol.Id == "." ||
        symbol.Id == "..")
        Damaged();
    // The id "euro" would lead to "Prepared/euro.png". The extra byte serves the size check below
    // as it does in Read.
    const std::string bytes =
        FileBytes::ReadAll(folder / "Prepared" / (symbol.Id + ".png"), kPictureLimit + 1);
    if (bytes.size() > kPictureLimit)
        Damaged();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Stops at the first fault. Only header failures are reworded with the picture's name; what Read
// and Image throw passes through unchanged.
void SymbolCatalog::CheckResources(const std::filesystem::path& folder) {
    for (const BuiltinSymbol& symbol : Read(folder)) {
        const std::vector<uint8_t> png = Image(symbol, folder);
        // ValidateHeader takes a picture as JSON fields, so the bytes are wrapped in that form
        // just for the check.
        JsonValue fields = JsonValue::MakeObject();
        fields.Set("imageBase64", JsonValue::String(Base64::Encode(png)));
        fields.Set("imageMime", JsonValue::String("image/png"));
        try {
            MediaRules::ValidateHeader(fields);
        } catch (const std::exception& e) {
            throw InvalidDataError(std::string(kDamaged) + " " + symbol.Id + ".png: " + e.what());
        }
    }
}

}  // namespace daduz
