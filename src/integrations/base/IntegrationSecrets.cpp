#include "integrations/base/IntegrationSecrets.h"

#include <map>

#include "codes/CodeVault.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/DeviceSecrets.h"
#include "core/storage/Paths.h"
#include "core/base/TextForms.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationProblem.h"

namespace daduz {

namespace {

// A sealed image is the JSON text and its header.
constexpr size_t kMaxFile = IntegrationSecrets::kMaxJson + CodeVault::kHeaderSize;

std::string Profile() { return Paths::At("runtime/profile"); }

}  // namespace

std::string IntegrationSecrets::MacFile(std::string_view connectionKey) {
    return "integration-" + Sha256::Hex(connectionKey).substr(0, 32) + ".json";
}

void IntegrationSecrets::SaveNow(const std::string& connectionKey, const IntegrationKeys& keys) {
    JsonValue object = JsonValue::MakeObject();
    for (const auto& [field, value] : keys.Values()) {
        if (IntegrationKeys::HasControlCharacter(value)) {
            throw IntegrationProblem("Ключ " + std::string(IntegrationKeys::kControlCharacter));
        }
        object.Set(field, JsonValue::String(IntegrationKeys::Trimmed(value)));
    }
    const std::string json = JsonWriter::Compact(object);
    if (json.size() > kMaxJson) {
        throw IntegrationProblem(std::string(kTooLong));
    }
    DeviceSecrets::Write(Profile(), MacFile(connectionKey), CodeVault::Seal(json), kMaxFile);
}

std::optional<IntegrationKeys> IntegrationSecrets::LoadNow(const std::string& connectionKey) {
    const std::string name = MacFile(connectionKey);
    const std::optional<std::string> sealed = DeviceSecrets::Read(Profile(), name, kMaxFile);
    if (!sealed || sealed->substr(0, CodeVault::kMagic.size()) != CodeVault::kMagic) {
        return std::nullopt;  // nothing, a tombstone, or nothing we sealed
    }
    std::string json;
    try {
        json = CodeVault::Open(*sealed, name);
    } catch (const InvalidDataError&) {
        return std::nullopt;  // another device's key, no key, or damaged
    }
    JsonValue root;
    try {
        root = JsonReader::Parse(json);
    } catch (const JsonFormatError&) {
        return std::nullopt;
    }
    if (!root.IsObject()) {
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    for (const auto& [field, value] : root.Members()) {
        values[*field] = IntegrationHttp::Text(&value);
    }
    return IntegrationKeys(std::move(values));
}

void IntegrationSecrets::DeleteNow(const std::string& connectionKey) {
    DeviceSecrets::Write(Profile(), MacFile(connectionKey), "", 0);
}

Task<void> IntegrationSecrets::Save(std::string connectionKey, IntegrationKeys keys) {
    return Background([connectionKey = std::move(connectionKey), keys = std::move(keys)] {
        SaveNow(connectionKey, keys);
    });
}

Task<std::optional<IntegrationKeys>> IntegrationSecrets::Load(std::string connectionKey) {
    return Background([connectionKey = std::move(connectionKey)] { return LoadNow(connectionKey); });
}

Task<void> IntegrationSecrets::Delete(std::string connectionKey) {
    return Background([connectionKey = std::move(connectionKey)] { DeleteNow(connectionKey); });
}

}  // namespace daduz
