/*
 * Joins the read-only catalogue, the user's own templates and the favourites behind one object.
 * The catalogue is read once at construction and then serves as the reference for which ids are
 * built in. Put and CopyMany validate records before they enter the store's Mutate, while checks
 * that depend on the stored rows run inside its callback, ahead of the first change to the rows.
 * Favourites live in a file and in a set in memory, and a toggle saves the file before it replaces
 * the set.
 */
#include "templates/TemplateLibrary.h"

#include <unicode/unistr.h>

#include <set>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/Guid.h"
#include "core/base/ProgramFolder.h"
#include "core/base/Utf8.h"
#include "core/document/DocumentText.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/PlainJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/SafeFiles.h"
#include "sheets/SheetLayout.h"

namespace daduz {

namespace {

constexpr size_t kCatalogueBytes = 64 * 1024 * 1024;

[[noreturn]] void Refuse(const char* message) {
    throw InvalidDataError(message);
}

// An explicit null counts as an absent member, so optional members may be written either way.
const JsonValue* Given(const JsonValue& record, std::string_view key) {
    const JsonValue* v = record.Find(key);
    return v && !v->IsNull() ? v : nullptr;
}

// Names of ready templates are told apart regardless of letter case, as Russian readers
// see them (full case folding).
std::string Folded(const std::string& text) {
    // The folded text serves comparison only: "Ценник" and "ЦЕННИК" become equal, while the stored
    // name keeps its case.
    std::string out;
    icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(out);
    return out;
}

const std::string& IdOf(const JsonValue& row) {
    return ValueRules::S(row, "id");
}

}  // namespace

TemplateLibrary::TemplateLibrary(const std::string& profileFolder)
    : TemplateLibrary(profileFolder, CataloguePath()) {}

// Members are initialised in the order the class declares them. The favourites' validator reads
// catalogue_ through IsCatalogueId, so catalogue_ must stay declared before favoritesFile_.
TemplateLibrary::TemplateLibrary(const std::string& profileFolder,
                                 const std::filesystem::path& catalogue)
    : catalogue_(ReadCatalogue(catalogue)),
      categories_(SafeFiles::Join(profileFolder, kCategoriesFolder), kCategoryRows,
                  &TemplateLibrary::ValidateCategory, kIndexBytes),
      store_(SafeFiles::Join(profileFolder, kStoreFolder), kStoreRows,
             [](const JsonValue& row) { Validate(row); }, kIndexBytes),
      favoritesFile_(SafeFiles::Join(profileFolder, kFavoritesFile), kFavoritesBytes,
                     [this](const JsonValue& tree) { ValidateFavorites(tree); },
                     &TemplateLibrary::ReadFavorites, &TemplateLibrary::WriteFavorites) {
    // After a load error the set stays empty, and ToggleFavorite refuses to save over the file.
    // "ids" is used without a check here because ValidateFavorites demands it.
    if (!favoritesFile_.LoadError()) {
        if (const std::optional<JsonValue> current = favoritesFile_.Current()) {
            for (const JsonValue& id : current->Find("ids")->Items())
                favorites_.insert(id.AsString());
        }
    }
}

std::filesystem::path TemplateLibrary::CataloguePath() {
    return ProgramFolder::Resources() / kCatalogueFile;
}

std::vector<JsonValue> TemplateLibrary::ReadCatalogue(const std::filesystem::path& file) {
    // One byte more than the maximum is asked for, so that the next check can tell a file that is
    // too large from one of exactly 67,108,864 bytes, which passes.
    const std::string bytes = FileBytes::ReadAll(file, kCatalogueBytes + 1);
    if (bytes.size() > kCatalogueBytes)
        throw InvalidDataError("Каталог шаблонов больше 64 МБ");
    const JsonValue root = JsonReader::Parse(bytes);
    if (!root.IsArray())
        throw InvalidDataError("Каталог шаблонов должен быть массивом JSON");
    std::vector<JsonValue> records;
    // Elements that are not objects are skipped without an error, and the records are not
    // validated here.
    for (const JsonValue& item : root.Items())
        if (item.IsObject())
            records.push_back(item);
    return records;
}

std::vector<JsonValue> TemplateLibrary::Builtins() const {
    return catalogue_;
}

std::vector<JsonValue> TemplateLibrary::All() const {
    std::vector<JsonValue> all = catalogue_;
    for (JsonValue& row : ManagedStore::SnapshotRows(store_.Index()))
        all.push_back(std::move(row));
    return all;
}

// Catalogue records without a text id never match.
bool TemplateLibrary::IsCatalogueId(const std::string& id) const {
    for (const JsonValue& record : catalogue_) {
        const JsonValue* own = record.Find("id");
        if (own && own->IsString() && own->AsString() == id)
            return true;
    }
    return false;
}

bool TemplateLibrary::HyphenatedGuid(const JsonValue& value) {
    return value.IsString() && Guid::ParseHyphenated(value.AsString()).has_value();
}

// The checks run from the record's form to its contents, and the first failure decides the message
// the user sees.
void TemplateLibrary::Validate(const JsonValue& record, const DocumentValidator& validateDocument) {
    if (!record.IsObject())
        Refuse(kBadRecord);
    static const std::set<std::string, std::less<>> kKeys{
        "id", "name", "type", "builtin", "document", "sheet", "kind", "categoryIDs"};
    // One unknown member refuses the whole record, so a new member must be added to kKeys before
    // records may carry it.
    for (const JsonMember& member : record.Members())
        if (!kKeys.contains(*member.first))
            Refuse(kBadRecord);
    const std::string& type = ValueRules::S(record, "type");
    if (type != "thermal" && type != "sheet")
        Refuse(kBadRecord);
    // A value that is not a flag is refused like a wrong one: the record came from a file.
    const JsonValue* builtin = Given(record, "builtin");
    // The flag must be present and false; a record without it is refused too.
    if (!builtin || !builtin->IsBool() || builtin->AsBool())
        Refuse(kBadRecord);
    const JsonValue* sheet = Given(record, "sheet");
    // A "sheet" record needs a layout object, and a "thermal" one must have none or null. Past
    // this line, a non-null `sheet` therefore means a sheet template.
    if (type == "sheet" ? !(sheet && sheet->IsObject()) : sheet != nullptr)
        Refuse(kBadRecord);
    if (const JsonValue* kind = Given(record, "kind")) {
        if (!kind->IsString() || (kind->AsString() != "format" && kind->AsString() != "document"))
            Refuse(kBadMetadata);
    }
    if (const JsonValue* ids = Given(record, "categoryIDs")) {
        if (!ids->IsArray() || ids->Size() > kCategoryIdsMax)
            Refuse(kBadMetadata);
        for (const JsonValue& id : ids->Items())
            if (!HyphenatedGuid(id))
                Refuse(kBadMetadata);
    }
    if (DocumentText::IsBlank(ValueRules::S(record, "name")))
        Refuse(kNameMissing);
    const JsonValue* document = record.Find("document");
    if (!document || !document->IsObject())
        throw InvalidDataError("В шаблоне нет документа этикетки");
    // An empty std::function tests false, which selects the installed validation.
    if (validateDocument)
        validateDocument(*document);
    else
        DocumentsHost::ValidateDocument(*document);
    if (sheet)
        SheetLayout::Validate(*sheet);
}

void TemplateLibrary::ValidateFavorites(const JsonValue& tree) const {
    // The tree must hold "ids" and no other member.
    const JsonValue* ids = tree.IsObject() && tree.Size() == 1 ? tree.Find("ids") : nullptr;
    if (!ids || !ids->IsArray() || ids->Size() > kFavoritesMax)
        Refuse(kBadFavorites);
    std::set<std::string, std::less<>> seen;
    for (const JsonValue& id : ids->Items()) {
        // insert reports false for an id already seen, so a repeated favourite refuses the whole
        // list.
        if (!id.IsString() || !seen.insert(id.AsString()).second)
            Refuse(kBadFavorites);
        // Catalogue ids may have any form; other ids only need to look like a GUID. Whether such a
        // template still exists is not checked, so a favourite may outlive its template.
        if (!IsCatalogueId(id.AsString()) && !HyphenatedGuid(id))
            Refuse(kBadFavorites);
    }
}

void TemplateLibrary::ValidateCategory(const JsonValue& row) {
    // With exactly two members, "id" here and "name" below, there is no room for a third.
    if (!row.IsObject() || row.Size() != 2 || !row.Contains("id"))
        Refuse(kBadCategory);
    const JsonValue* name = row.Find("name");
    // The limit counts UTF-16 units, so a character outside the basic plane takes two of the 120.
    if (!name || !name->IsString() || DocumentText::IsBlank(name->AsString()) ||
        Utf8::Utf16Length(name->AsString()) > kCategoryNameMax)
        Refuse(kBadCategory);
}

JsonValue TemplateLibrary::ReadFavorites(std::string_view bytes) {
    const std::optional<std::vector<std::string>> ids = PlainJson::StringArray::ReadNullable(bytes);
    if (!ids)
        Refuse(kBadFavorites);
    JsonValue list = JsonValue::MakeArray();
    for (const std::string& id : *ids)
        list.Push(JsonValue::String(id));
    JsonValue tree = JsonValue::MakeObject();
    tree.Set("ids", std::move(list));
    return tree;
}

// Relies on a tree with an "ids" array of strings, the shape ValidateFavorites accepts, and keeps
// the order of the ids.
std::string TemplateLibrary::WriteFavorites(const JsonValue& tree) {
    std::vector<std::string> ids;
    for (const JsonValue& id : tree.Find("ids")->Items())
        ids.push_back(id.AsString());
    return PlainJson::StringArray::Write(ids);
}

void TemplateLibrary::Put(const JsonValue& record, const JsonValue* baseline) {
    Validate(record);
    const std::string id = IdOf(record);
    if (IsCatalogueId(id))
        Refuse(kBuiltinCopyOnly);
    const JsonValue* kind = Given(record, "kind");
    // Validate has already ensured that a given kind is a string, so its text is read directly.
    const bool ready = kind && kind->AsString() == "document";
    const std::string& name = ValueRules::S(record, "name");
    store_.Mutate([&](JsonValue::Array& rows) {
        JsonValue* existing = nullptr;
        for (JsonValue& row : rows)
            if (IdOf(row) == id)
                existing = &row;
        // An edit that began from a stored version is refused both when that row has since changed
        // and when it is gone, so a newer version is not overwritten.
        if (baseline && (!existing || !JsonValue::DeepEquals(*existing, *baseline)))
            Refuse(kBaselineChanged);
        // Names are compared only for a new or renamed ready template; saving one under its stored
        // name skips the search. Changing "Ценник" to "ценник" does search, but the template's own
        // row is left out by id.
        if (ready && (!existing || ValueRules::S(*existing, "name") != name)) {
            const std::string folded = Folded(name);
            for (const JsonValue& row : rows) {
                const JsonValue* k = Given(row, "kind");
                if (IdOf(row) != id && k && k->IsString() && k->AsString() == "document" &&
                    Folded(ValueRules::S(row, "name")) == folded)
                    Refuse(kNameTaken);
            }
        }
        // Replacing keeps the row's place in store order. The limit applies to additions only, so
        // a store with 512 rows still accepts edits.
        if (existing) {
            *existing = record;
        } else {
            if (rows.size() >= static_cast<size_t>(kStoreRows))
                Refuse(kStoreFull);
            rows.push_back(record);
        }
    });
}

// A copy of a built-in template becomes a "format", whereas a copy of an own template keeps its
// kind. Each copy adds the suffix again, so copying a copy ends in " копия копия".
JsonValue TemplateLibrary::CopyOf(const JsonValue& source, const std::string& newId) {
    JsonValue copy = source;
    const bool builtin = [&] {
        const JsonValue* b = source.Find("builtin");
        return b && b->IsBool() && b->AsBool();
    }();
    const std::string name = ValueRules::S(source, "name") + kCopySuffix;
    copy.Set("id", JsonValue::String(newId));
    copy.Set("name", JsonValue::String(name));
    copy.Set("builtin", JsonValue::Bool(false));
    if (builtin)
        copy.Set("kind", JsonValue::String("format"));
    // The layout repeats the record's id, name and built-in flag, so they are changed together
    // with it. Manufacturer and number are emptied in the copy.
    if (JsonValue* sheet = copy.Find("sheet"); sheet && sheet->IsObject()) {
        sheet->Set("id", JsonValue::String(newId));
        sheet->Set("isBuiltIn", JsonValue::Bool(false));
        sheet->Set("name", JsonValue::String(name));
        sheet->Set("manufacturer", JsonValue::String(""));
        sheet->Set("number", JsonValue::String(""));
    }
    return copy;
}

// All copies are made and validated before the store is touched, so one bad record means that none
// is stored.
std::vector<JsonValue> TemplateLibrary::CopyMany(const std::vector<JsonValue>& records) {
    std::vector<JsonValue> copies;
    uint64_t total = 0;
    for (const JsonValue& record : records) {
        if (copies.size() >= kCopiesMax)
            Refuse(kTooManyCopies);
        // Each byte of compact text is counted as four. The limit of 134,217,728 is thus reached
        // at 33,554,432 bytes of text, and the total is checked before the record is copied.
        total += 4 * static_cast<uint64_t>(JsonWriter::Compact(record).size());
        if (total > kCopyBytesMax)
            Refuse(kTooMuchData);
        JsonValue copy = CopyOf(record, Guid::New().Hyphenated());
        Validate(copy);
        copies.push_back(std::move(copy));
    }
    if (copies.empty())
        return copies;
    store_.Mutate([&](JsonValue::Array& rows) {
        // The batch fits as a whole or not at all: 500 rows and 13 copies make 513 and are
        // refused.
        if (rows.size() + copies.size() > static_cast<size_t>(kStoreRows))
            Refuse(kStoreFull);
        for (const JsonValue& copy : copies)
            rows.push_back(copy);
    });
    return copies;
}

void TemplateLibrary::RemoveMany(const std::vector<std::string>& ids) {
    // The set merges repeated ids; otherwise a repeated id would make the count below differ from
    // the number asked for.
    const std::set<std::string> wanted(ids.begin(), ids.end());
    if (wanted.empty())
        return;
    store_.Mutate([&](JsonValue::Array& rows) {
        size_t found = 0;
        for (const JsonValue& row : rows)
            found += wanted.contains(IdOf(row)) ? 1 : 0;
        // All wanted rows must be present before any is erased, so one missing id leaves the
        // others in place.
        if (found != wanted.size())
            Refuse(kGone);
        std::erase_if(rows, [&](const JsonValue& row) { return wanted.contains(IdOf(row)); });
    });
}

void TemplateLibrary::ToggleFavorite(const std::string& id) {
    // When the file could not be loaded, the set in memory does not reflect it, and saving would
    // replace contents that were never read.
    if (const std::optional<std::string>& error = favoritesFile_.LoadError())
        throw InvalidDataError(kFavoritesKept + *error);
    std::set<std::string> next = favorites_;
    // erase returns 0 when the id was absent, and then it is added.
    if (!next.erase(id))
        next.insert(id);
    JsonValue list = JsonValue::MakeArray();
    // The set iterates in sorted order, so the file lists ids by value and not by when they were
    // added.
    for (const std::string& each : next)
        list.Push(JsonValue::String(each));
    JsonValue tree = JsonValue::MakeObject();
    tree.Set("ids", std::move(list));
    // Saving comes first: if it throws, favorites_ keeps its former contents.
    favoritesFile_.Save(tree);
    favorites_ = std::move(next);
}

}  // namespace daduz
