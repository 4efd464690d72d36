#include "integrations/base/IntegrationLoads.h"

#include <exception>
#include <mutex>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

struct TooLong : std::exception {};

std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

// "products" and "shipments" are off only when they hold the literal false.
bool On(const JsonValue& member, std::string_view key) {
    const JsonValue* value = member.Find(key);
    return !(value && value->IsBool() && !value->AsBool());
}

}  // namespace

JsonValue IntegrationLoads::Root() {
    try {
        // The limit is exclusive: a file of exactly kMaxBytes is already too long.
        const std::optional<std::string> bytes = Paths::ReadBounded(
            Paths::At(kFile), kMaxBytes - 1, [] { return std::make_exception_ptr(TooLong()); },
            [] { return std::make_exception_ptr(TooLong()); }, {}, true);
        if (bytes) {
            JsonValue root = JsonReader::Parse(*bytes);
            if (root.IsObject()) {
                return root;
            }
        }
    } catch (const TooLong&) {
    } catch (const JsonFormatError&) {
    } catch (const PraloError&) {
    } catch (const IoError&) {
    }
    return JsonValue::MakeObject();
}

IntegrationLoad IntegrationLoads::Read(const std::string& key) {
    const JsonValue root = Root();
    const JsonValue* member = root.Find(key);
    if (!member || !member->IsObject()) {
        return {};
    }
    return {On(*member, "products"), On(*member, "shipments")};
}

void IntegrationLoads::Write(const std::string& key, const IntegrationLoad& load) {
    const std::lock_guard<std::mutex> hold(WriteLock());
    JsonValue root = Root();
    JsonValue member = JsonValue::MakeObject();
    member.Set("products", JsonValue::Bool(load.Products));
    member.Set("shipments", JsonValue::Bool(load.Shipments));
    root.Set(key, std::move(member));
    try {
        const std::string path = Paths::At(kFile);
        SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
        Paths::Atomic(path, JsonWriter::Compact(root), kMaxBytes);
    } catch (const PraloError&) {
    } catch (const IoError&) {
    }
}

}  // namespace daduz
