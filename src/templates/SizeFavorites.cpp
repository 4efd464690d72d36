/*
 * Keeps the starred size keys in one small JSON file of the profile folder. Read gives back the
 * stored set or, when nothing lies at the path yet, builds one from the library's favourite
 * templates with Seed and hands it to Save. Both directions open the file through PrivateValueFile
 * with the same limit and Validate. Nothing is held between calls, and the exception types listed
 * in the catch clauses end as an empty set or a silent return.
 */
#include "templates/SizeFavorites.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "core/storage/PrivateValueFile.h"
#include "core/storage/SafeFiles.h"
#include "templates/NewLabelWizard.h"
#include "templates/TemplateLibrary.h"

namespace daduz {

namespace {

std::string PathIn(const std::string& profileFolder) {
    return SafeFiles::Join(profileFolder, SizeFavorites::kFile);
}

// A link or a FIFO on the path counts as a file: the value file refuses it, and no seeding
// writes past it.
bool Exists(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a dangling symlink still counts as present. With stat it
    // would look absent, and Read would go on to seed over it.
    return ::lstat(path.c_str(), &info) == 0;
}

// An absent property and one of another kind both give an empty string, so Seed can compare ids
// and types without further checks.
std::string Text(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value && value->IsString() ? value->AsString() : std::string();
}

}  // namespace

void SizeFavorites::Validate(const JsonValue& value) {
    if (!value.IsObject())
        throw InvalidDataError(kUnknown);
    // Unknown members are refused rather than ignored: Save rebuilds the object from these two
    // names, so anything else in the file would be lost at the next star change.
    for (const auto& member : value.Members())
        if (*member.first != "version" && *member.first != "keys")
            throw InvalidDataError(kUnknown);
    const JsonValue* version = value.Find("version");
    const JsonValue* keys = value.Find("keys");
    // A number that does not convert gives an empty optional, which never equals 1. So 2 and 1.5
    // are refused alike.
    if (!version || !version->IsNumber() || version->ToInt64() != std::optional<int64_t>(1) ||
        version->ToDouble() != std::optional<double>(1.0))
        throw InvalidDataError(kUnknown);
    // Exactly 4096 keys pass and 4097 do not. An empty array is valid: it is how a profile with
    // every star removed is stored.
    if (!keys || !keys->IsArray() || keys->Size() > kKeysMax)
        throw InvalidDataError(kUnknown);
    for (const JsonValue& key : keys->Items())
        if (!key.IsString())
            throw InvalidDataError(kUnknown);
}

// Each favourite gives at most one key, whose form depends on its origin: "roll|own:ID" or
// "sheet|own:ID" for the user's templates, "sheet|sheet:ID" for built-in sheets, "roll|size:WxH"
// for built-in rolls.
std::set<std::string> SizeFavorites::Seed(const TemplateLibrary& library) {
    std::set<std::string> keys;
    const std::set<std::string>& favorites = library.Favorites();
    for (const JsonValue& t : library.All()) {
        const std::string id = Text(t, "id");
        if (!favorites.count(id))
            continue;
        const JsonValue* builtin = t.Find("builtin");
        const bool isBuiltin = builtin && builtin->IsBool() && builtin->AsBool();
        const std::string type = Text(t, "type");
        if (!isBuiltin) {
            // Any type but "sheet", even a missing one, counts as a roll here.
            keys.insert((type == "sheet" ? "sheet" : "roll") + std::string("|own:") + id);
        } else if (type == "sheet") {
            keys.insert("sheet|sheet:" + id);
        } else if (const JsonValue* daduz = NewLabelWizard::Daduz(t)) {
            // Built-in rolls are keyed by their dimensions, not their id, so two favourites of the
            // same size fall together into one key. One without both numbers adds nothing.
            const JsonValue* w = daduz->Find("widthMM");
            const JsonValue* h = daduz->Find("heightMM");
            if (w && h && w->IsNumber() && h->IsNumber())
                keys.insert("roll|size:" + NewLabelWizard::Shortest(*w->ToDouble()) + "x" +
                            NewLabelWizard::Shortest(*h->ToDouble()));
        }
    }
    return keys;
}

std::set<std::string> SizeFavorites::Read(const std::string& profileFolder,
                                          const TemplateLibrary& library) {
    const std::string path = PathIn(profileFolder);
    // The presence of the file is what marks a profile as already seeded. A stored empty list
    // therefore stays empty, while a profile where nothing gets written is seeded again at the
    // next Read.
    if (!Exists(path)) {
        std::set<std::string> seeded = Seed(library);
        Save(profileFolder, seeded);
        return seeded;
    }
    try {
        PrivateValueFile file(path, kLimit, &SizeFavorites::Validate);
        const std::optional<JsonValue> current = file.Current();
        // An unreadable file is answered with no keys and without a call to Save, so its content
        // is not replaced from here.
        if (file.LoadError() || !current)
            return {};
        std::set<std::string> keys;
        // Find is dereferenced unchecked because Validate demands a "keys" array of strings.
        // Repeated keys merge in the set.
        for (const JsonValue& key : current->Find("keys")->Items())
            keys.insert(key.AsString());
        return keys;
    } catch (const IoError&) {
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::logic_error&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    // Reached only after one of the exceptions above; a type outside that list still goes to the
    // caller.
    return {};
}

void SizeFavorites::Save(const std::string& profileFolder, const std::set<std::string>& keys) {
    JsonValue::Array list;
    for (const std::string& key : keys)
        list.push_back(JsonValue::String(key));
    JsonValue value = JsonValue::MakeObject();
    value.Set("version", JsonValue::Integer(1));
    value.Set("keys", JsonValue::MakeArray(std::move(list)));
    try {
        PrivateValueFile file(PathIn(profileFolder), kLimit, &SizeFavorites::Validate);
        file.Save(value);
    } catch (const IoError&) {
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::logic_error&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
}

}  // namespace daduz
