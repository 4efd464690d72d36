/*
 * Loads and saves a small JSON cache in which any trouble with the file amounts to having no
 * cache. WriteRaw stores each entry under a section as an object with "savedAt" and the value
 * under `valueKey`, and ReadRaw expects that same shape. Callers see neither I/O nor format
 * errors, so an empty result can mean a missing, oversized or damaged file.
 */
#include "integrations/base/IntegrationDiskCache.h"

#include <exception>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationStatusStore.h"

namespace daduz {

namespace {

// Thrown through ReadBounded's callbacks, both for a file over the limit and for one that changed
// while being read; ReadRaw treats the two alike.
struct TooLong : std::exception {};

}  // namespace

IntegrationDiskCache::RawEntries IntegrationDiskCache::ReadRaw(const std::string& path,
                                                               size_t limit,
                                                               const std::string& section,
                                                               const std::string& valueKey) {
    RawEntries entries;
    try {
        const std::optional<std::string> bytes = Paths::ReadBounded(
            path, limit, [] { return std::make_exception_ptr(TooLong()); },
            [] { return std::make_exception_ptr(TooLong()); }, {}, true);
        if (!bytes) {
            return {};
        }
        const JsonValue root = JsonReader::Parse(*bytes);
        const JsonValue* members = root.IsObject() ? root.Find(section) : nullptr;
        if (!members || !members->IsObject()) {
            return {};
        }
        for (const auto& [key, entry] : members->Members()) {
            const JsonValue* value = entry.IsObject() ? entry.Find(valueKey) : nullptr;
            // One malformed entry is skipped and the rest are kept. A value that is not an object
            // is dropped here even though WriteRaw would store it.
            if (!value || !value->IsObject()) {
                continue;
            }
            const std::string saved = IntegrationHttp::Text(entry.Find("savedAt"));
            std::optional<DateTimeOffset> at =
                saved.empty() ? std::nullopt : DateTimeOffset::Parse(saved);
            // A missing or unreadable "savedAt" does not lose the entry: it gets the Zero time
            // instead.
            entries.emplace_back(*key, Raw{*value, at.value_or(IntegrationStatus::Zero())});
        }
    } catch (const TooLong&) {
        // Returns a fresh empty list, so entries gathered before an exception are not passed on as
        // if they were the whole cache.
        return {};
    } catch (const JsonFormatError&) {
        return {};
    } catch (const PraloError&) {
        return {};
    } catch (const IoError&) {
        return {};
    }
    return entries;
}

void IntegrationDiskCache::WriteRaw(const std::string& path, size_t limit,
                                    const std::string& section, const std::string& valueKey,
                                    const RawEntries& entries) {
    JsonValue members = JsonValue::MakeObject();
    for (const auto& [key, raw] : entries) {
        JsonValue entry = JsonValue::MakeObject();
        entry.Set("savedAt", JsonValue::String(raw.SavedAt.Text()));
        entry.Set(valueKey, raw.Value);
        // Appended straight to the member list, which keeps the order of `entries`; a key given
        // twice is written twice.
        members.Members().emplace_back(std::make_shared<const std::string>(key), std::move(entry));
    }
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set(section, std::move(members));
    try {
        // The folder must exist before the file can be put in it, and a failure to create it also
        // skips the write.
        SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
        // Past the reading limit the cache would only read as empty: not written at all.
        Paths::Atomic(path, JsonWriter::Compact(root), limit);
    } catch (const PraloError&) {
    } catch (const IoError&) {
    }
}

}  // namespace daduz
