/*
 * Keeps the sealed identity that ties this profile to a workspace. Install reads a file, has Parse
 * check it and writes the sealed text; Get reads that secret back, opens it and runs Parse again,
 * so both ways in obey the same rules. The device secret is the state they share: Withdraw
 * overwrites it, and Get reads it afresh on each call instead of caching it.
 */
#include "marking/WorkspaceIdentity.h"

#include "codes/CodeVault.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/Sha256.h"
#include "core/base/TextForms.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "core/storage/DeviceSecrets.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

// Room for the vault header on top of the longest text Parse accepts; reading and writing the
// secret use the same bound.
constexpr size_t kMaxSealed = WorkspaceIdentity::kMaxBytes + CodeVault::kHeaderSize;

std::string Profile() { return Paths::At("runtime/profile"); }

class DeviceIdentity final : public WorkspaceIdentity {
  public:
    std::optional<Identity> Get() override {
        const std::optional<std::string> sealed =
            DeviceSecrets::Read(Profile(), kSecret, kMaxSealed);
        // substr clamps to the string's length, so a secret shorter than the magic compares
        // unequal here instead of throwing.
        if (!sealed || sealed->substr(0, CodeVault::kMagic.size()) != CodeVault::kMagic) {
            return std::nullopt;
        }
        Identity identity;
        try {
            identity = Parse(CodeVault::Open(*sealed, kSecret));
        } catch (const InvalidDataError&) {
            return std::nullopt;  // another device's key, or damaged
        } catch (const PraloError&) {
            return std::nullopt;
        }
        // Added to the returned object only: the stored secret stays as installed, and a
        // fingerprint the file already carries is kept.
        if (!identity.Object.Contains("fingerprint")) {
            if (const std::optional<std::string> own = MachineFingerprint()) {
                identity.Object.Set("fingerprint", JsonValue::String(*own));
            }
        }
        return identity;
    }
};

}  // namespace

WorkspaceIdentity& WorkspaceIdentity::Device() {
    // Created on first use and never deleted, so the reference stays valid even while static
    // objects are being destroyed.
    static DeviceIdentity* const device = new DeviceIdentity;
    return *device;
}

WorkspaceIdentity::Identity WorkspaceIdentity::Parse(std::string_view text) {
    if (text.size() > kMaxBytes) {
        throw InvalidDataError(std::string(kTooLarge));
    }
    JsonValue root;
    try {
        root = JsonReader::Parse(text);
    } catch (const JsonFormatError& error) {
        throw InvalidDataError(std::string("Файл удостоверения не в формате JSON: ") + error.what());
    }
    if (!root.IsObject()) {
        throw InvalidDataError("Файл удостоверения должен быть объектом JSON");
    }
    Identity identity;
    identity.Workspace = ValueRules::S(root, "workspace");
    const JsonValue* object = root.Find("identity");
    if (object == nullptr || !object->IsObject()) {
        throw PraloError("MISSING_OBJECT", "identity");
    }
    (void)ValueRules::S(*object, "deviceId");
    identity.Object = *object;
    return identity;
}

WorkspaceIdentity::Identity WorkspaceIdentity::Install(const std::string& path) {
    const std::optional<std::string> text = FileBytes::ReadAtMost(path, kMaxBytes);
    if (!text) {
        throw InvalidDataError(std::string(kTooLarge));
    }
    // Parse throws before the write, so a rejected file leaves the earlier identity in place.
    Identity identity = Parse(*text);
    // Kept as the user was given it: every key of the identity goes to the service as it stands.
    DeviceSecrets::Write(Profile(), kSecret, CodeVault::Seal(*text), kMaxSealed);
    return identity;
}

void WorkspaceIdentity::Withdraw() {
    // An empty secret is no identity.
    DeviceSecrets::Write(Profile(), kSecret, "", kMaxSealed);
}

std::optional<std::string> WorkspaceIdentity::MachineFingerprint() {
    try {
        const std::optional<std::string> id = FileBytes::ReadAtMost("/etc/machine-id", 256);
        // Trimmed so that a line break at the end of the file does not change the hash.
        const std::string trimmed = id ? TextForms::TrimWhiteSpace(*id) : std::string();
        if (trimmed.empty()) {
            return std::nullopt;
        }
        return Sha256::Hex(trimmed);
    } catch (const IoError&) {
        return std::nullopt;
    }
}

}  // namespace daduz
