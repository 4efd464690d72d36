/*
 * Turns records of loaded code files into JSON and back, and compares them with the code store.
 * Read passes the stored bytes through ReadStored, CodeVault and a strict parser to Decode, and
 * folds the expected failures into an "unreadable" flag. EncodeOne writes the same member names
 * that Decode looks up, so the two have to change together. WithEarlier and Counts start from the
 * store instead: one adds an entry for keys that no file lists, the other asks which keys of a
 * file are still free. Nothing is kept here between calls.
 */
#include "codes/HonestFiles.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "codes/CodeVault.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestInn.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

// One bad record ends the decoding of the whole list. Read catches this type and reports the list
// as unreadable, so a half-decoded list never gets out of it.
[[noreturn]] void BadRecord() { throw InvalidDataError("Повреждена запись об источнике кодов"); }

// Used where no load time is known: for stored text that does not parse, and for the entry that
// WithEarlier makes up.
DateTimeOffset MinTime() { return DateTimeOffset{}; }


JsonValue Strings(const std::vector<std::string>& items) {
    JsonValue array = JsonValue::MakeArray();
    for (const std::string& s : items) {
        array.Push(JsonValue::String(s));
    }
    return array;
}

}  // namespace

HonestFile HonestFiles::Source(const std::string& name, const std::string& organisation,
                               const std::string& source) {
    HonestFile file;
    // A new id on each call, so loading one file twice gives two records that Refresh can tell
    // apart.
    file.Id = Guid::New().Hex();
    file.Name = name;
    const DateTimeOffset now = DateTimeOffset::Now();
    file.Loaded = now;
    file.Organisation = organisation;
    file.Source = source;
    // Set to false rather than left unset, because EncodeOne writes an unset value as null.
    file.Test = false;
    // Empty when the organisation text does not end in a valid INN; HonestFile::Owner then falls
    // back to that text.
    file.Inn = ManualInn(organisation);
    return file;
}

bool HonestFiles::ValidInn(std::string_view text) { return HonestInn::Valid(text); }

std::string HonestFiles::ManualInn(std::string_view text) { return HonestInn::Manual(text); }

std::string HonestFiles::ReadStored(const std::string& path) {
    const auto tooLarge = [] {
        return std::make_exception_ptr(InvalidDataError("Список файлов кодов слишком велик"));
    };
    const auto changed = [] {
        return std::make_exception_ptr(IoError("Список файлов кодов изменился"));
    };
    // The bytes are still as stored, so the limit allows for the vault header on top of the JSON.
    // Read applies kMaxListBytes again to the opened text.
    return *Paths::ReadBounded(path, kMaxListBytes + CodeVault::kHeaderSize, tooLarge, changed,
                               changed, false);
}

std::pair<std::vector<HonestFile>, bool> HonestFiles::Read(const std::string& path) {
    try {
        std::error_code error;
        // symlink_status looks at the link itself, not its target. A link that points nowhere
        // therefore counts as present and goes on to ReadStored, instead of passing for a missing
        // list.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
            return {{}, false};
        }
        const std::string plain = CodeVault::Open(ReadStored(path), path);
        // The messages can be this short because the handlers below drop them; only the exception
        // type matters, as it has to be one that is caught here.
        StrictJson::Errors errors;
        errors.tooLarge = [] { return std::make_exception_ptr(InvalidDataError("large")); };
        errors.duplicateKey = [](const std::string&) {
            return std::make_exception_ptr(InvalidDataError("duplicate"));
        };
        errors.notObject = [] { return std::make_exception_ptr(InvalidDataError("root")); };
        const JsonValue root = StrictJson::ParseObject(plain, kMaxListBytes, errors);
        const JsonValue* version = root.Find("version");
        const JsonValue* files = root.Find("files");
        // The number's text is compared as well as its value, so only a plain 1 passes and a
        // spelling such as 1.0 is refused.
        if (version == nullptr || !version->IsNumber() || version->ToInt64() != 1 ||
            version->NumberText() != "1" || files == nullptr || !files->IsArray()) {
            return {{}, true};
        }
        return {Decode(*files), false};
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const JsonFormatError&) {
    } catch (const PraloError&) {
    } catch (const std::logic_error&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    // All the failures caught above end here with an empty list and the flag set. Callers must
    // look at the flag: Refresh stops on it before importing, while an empty list without the flag
    // is a normal state.
    return {{}, true};
}

std::vector<HonestFile> HonestFiles::Decode(const JsonValue& array) {
    std::vector<HonestFile> out;
    for (const JsonValue& node : array.Items()) {
        if (!node.IsObject()) {
            BadRecord();
        }
        HonestFile f;
        f.Id = ValueRules::S(node, "id");
        f.Name = ValueRules::S(node, "name");
        // A load time that does not parse is replaced and the record kept, unlike a value of the
        // wrong JSON type below, which fails the list.
        f.Loaded = DateTimeOffset::Parse(ValueRules::S(node, "loaded")).value_or(MinTime());
        f.Organisation = ValueRules::S(node, "organisation");
        const JsonValue* keys = node.Find("keys");
        if (keys == nullptr || !keys->IsObject()) {
            BadRecord();
        }
        for (const auto& [gtin, list] : keys->Members()) {
            if (!list.IsArray()) {
                BadRecord();
            }
            // The slot is made before its keys are read, so a GTIN with an empty array still
            // appears in the map.
            auto& slot = f.Keys[*gtin];
            for (const JsonValue& key : list.Items()) {
                if (!key.IsString()) {
                    BadRecord();
                }
                slot.push_back(key.AsString());
            }
        }
        f.Source = ValueRules::S(node, "source");
        // A missing member and an explicit null both read as an empty string; only another type is
        // an error.
        const auto optionalString = [&](std::string_view key) {
            const JsonValue* v = node.Find(key);
            if (v == nullptr || v->IsNull()) {
                return std::string();
            }
            if (!v->IsString()) {
                BadRecord();
            }
            return v->AsString();
        };
        const auto optionalBool = [&](std::string_view key) -> std::optional<bool> {
            const JsonValue* v = node.Find(key);
            if (v == nullptr || v->IsNull()) {
                return std::nullopt;
            }
            if (!v->IsBool()) {
                BadRecord();
            }
            return v->AsBool();
        };
        // Test keeps three states (true, false, unset), while Remark below treats unset as false.
        f.Test = optionalBool("test");
        f.Order = optionalString("order");
        f.Station = optionalString("station");
        f.Group = optionalString("group");
        f.Inn = optionalString("inn");
        f.Remark = optionalBool("remark").value_or(false);
        if (const JsonValue* count = node.Find("pageCount"); count && !count->IsNull()) {
            const auto n = count->IsNumber() ? count->ToInt64() : std::nullopt;
            // The range is checked before the cast to 32 bits: 2147483648 is refused here rather
            // than turned into another number.
            if (!n || *n < INT32_MIN || *n > INT32_MAX) {
                BadRecord();
            }
            f.PageCount = static_cast<int32_t>(*n);
        }
        // Missing or null leaves Pages unset, while an empty object gives an empty map. The
        // difference counts in Refresh, which compares pages only when the record has a map.
        if (const JsonValue* pages = node.Find("pages"); pages && !pages->IsNull()) {
            if (!pages->IsObject()) {
                BadRecord();
            }
            std::map<std::string, std::vector<int32_t>> map;
            for (const auto& [key, list] : pages->Members()) {
                if (!list.IsArray()) {
                    BadRecord();
                }
                auto& slot = map[*key];
                for (const JsonValue& page : list.Items()) {
                    const auto n = page.IsNumber() ? page.ToInt64() : std::nullopt;
                    if (!n || *n < INT32_MIN || *n > INT32_MAX) {
                        BadRecord();
                    }
                    slot.push_back(static_cast<int32_t>(*n));
                }
            }
            f.Pages = std::move(map);
        }
        out.push_back(std::move(f));
    }
    return out;
}

// Unset optional values are written as null, not left out, and Decode reads null back as unset, so
// that state survives a round trip.
JsonValue HonestFiles::EncodeOne(const HonestFile& f) {
    JsonValue node = JsonValue::MakeObject();
    node.Set("id", JsonValue::String(f.Id));
    node.Set("name", JsonValue::String(f.Name));
    node.Set("loaded", JsonValue::String(f.Loaded.Text()));
    node.Set("organisation", JsonValue::String(f.Organisation));
    node.Set("remark", JsonValue::Bool(f.Remark));
    node.Set("inn", JsonValue::String(f.Inn));
    if (f.Pages) {
        JsonValue pages = JsonValue::MakeObject();
        for (const auto& [key, list] : *f.Pages) {
            JsonValue numbers = JsonValue::MakeArray();
            for (int32_t n : list) {
                numbers.Push(JsonValue::Integer(n));
            }
            pages.Set(key, std::move(numbers));
        }
        node.Set("pages", std::move(pages));
    } else {
        node.Set("pages", JsonValue::Null());
    }
    node.Set("pageCount", f.PageCount ? JsonValue::Integer(*f.PageCount) : JsonValue::Null());
    node.Set("source", JsonValue::String(f.Source));
    node.Set("test", f.Test ? JsonValue::Bool(*f.Test) : JsonValue::Null());
    node.Set("order", JsonValue::String(f.Order));
    node.Set("station", JsonValue::String(f.Station));
    node.Set("group", JsonValue::String(f.Group));
    JsonValue keys = JsonValue::MakeObject();
    for (const auto& [gtin, list] : f.Keys) {
        keys.Set(gtin, Strings(list));
    }
    node.Set("keys", std::move(keys));
    return node;
}

JsonValue HonestFiles::Encode(const std::vector<HonestFile>& files) {
    JsonValue array = JsonValue::MakeArray();
    for (const HonestFile& f : files) {
        array.Push(EncodeOne(f));
    }
    return array;
}

std::vector<HonestFile> HonestFiles::WithEarlier(const HonestCodeStore& store) {
    std::vector<HonestFile> files = store.AllFiles();
    // One set over all files and GTINs: a key counts as listed even when a file has it under a
    // different GTIN than the store does.
    std::set<std::string, std::less<>> listed;
    for (const HonestFile& f : files) {
        for (const auto& [gtin, keys] : f.Keys) {
            listed.insert(keys.begin(), keys.end());
        }
    }
    std::map<std::string, std::vector<std::string>> byProduct;
    // If the store cannot give its keys, byProduct stays empty and the files come back without the
    // extra entry. AllFiles stands outside the try, so its errors reach the caller.
    try {
        byProduct = store.KeysByProduct();
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    }
    HonestFile earlier;
    earlier.Id = std::string(kEarlierId);
    earlier.Name = std::string(kEarlierName);
    earlier.Loaded = MinTime();
    earlier.Test = false;
    for (auto& [gtin, keys] : byProduct) {
        std::vector<std::string> unlisted;
        for (std::string& key : keys) {
            // With A, B and C in the store and A and C listed by files, only B is kept. Moving the
            // key is fine because byProduct is a local map that is not read again.
            if (!listed.contains(key)) {
                unlisted.push_back(std::move(key));
            }
        }
        if (!unlisted.empty()) {
            earlier.Keys[gtin] = std::move(unlisted);
        }
    }
    if (!earlier.Keys.empty()) {
        // The made-up entry goes first, and only when it has keys, so callers cannot count on
        // finding it.
        files.insert(files.begin(), std::move(earlier));
    }
    return files;
}

std::vector<std::tuple<std::string, int32_t, int32_t>> HonestFiles::Counts(
    const HonestFile& file, const HonestCodeStore& store,
    std::map<std::string, std::vector<bool>>* flags) {
    std::vector<std::tuple<std::string, int32_t, int32_t>> out;
    for (const auto& [gtin, keys] : file.Keys) {
        int32_t free = 0;
        std::vector<bool> each(keys.size(), false);
        try {
            const auto freeKeys = store.FreeKeys(gtin, file.Remark);
            for (size_t i = 0; i < keys.size(); ++i) {
                // For keys K1, K2, K3 with K1 and K3 free, each becomes true, false, true and free
                // becomes 2. A key that the file lists twice is counted twice.
                each[i] = freeKeys.contains(keys[i]);
                free += each[i] ? 1 : 0;
            }
        } catch (const IoError&) {
            // A GTIN the store cannot answer for is still reported, with nothing free and its full
            // total, such as (GTIN, 0, 5), and the loop goes on to the next one.
            free = 0;
            each.assign(keys.size(), false);
        } catch (const InvalidDataError&) {
            free = 0;
            each.assign(keys.size(), false);
        } catch (const PraloError&) {
            free = 0;
            each.assign(keys.size(), false);
        }
        if (flags) {
            (*flags)[gtin] = std::move(each);
        }
        out.emplace_back(gtin, free, static_cast<int32_t>(keys.size()));
    }
    return out;
}

}  // namespace daduz
