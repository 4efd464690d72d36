#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// Who this device is to the maker's workspace service: the identity object sent with every
// session request as it stands (at least "deviceId" and "fingerprint") and the workspace it
// belongs to.
class WorkspaceIdentity {
  public:
    struct Identity {
        std::string Workspace;
        JsonValue Object;
    };

    virtual ~WorkspaceIdentity() = default;
    // None when this device has no identity.
    virtual std::optional<Identity> Get() = 0;

    // The identity of this profile: the sealed device secret "workspace-identity.json", the
    // file {"workspace": id, "identity": {…}} the user was given, kept sealed under the
    // device key. An identity without "fingerprint" gets this computer's (MachineFingerprint).
    // A missing, damaged or foreign secret is no identity.
    static WorkspaceIdentity& Device();

    static constexpr std::string_view kSecret = "workspace-identity.json";
    static constexpr size_t kMaxBytes = 65'536;
    static constexpr std::string_view kTooLarge = "Файл удостоверения больше 64 КБ";

    // The file's text checked: at most kMaxBytes, one JSON object (InvalidDataError), a text
    // "workspace" and an object "identity" with a text "deviceId" (PraloError MISSING_STRING).
    static Identity Parse(std::string_view text);
    // Checks the file and installs it as this profile's identity, replacing an earlier one.
    static Identity Install(const std::string& path);
    // Withdraws this profile's identity: the device leaves the workspace.
    static void Withdraw();
    // The hex SHA-256 of this computer's /etc/machine-id; none when it cannot be read.
    static std::optional<std::string> MachineFingerprint();
};

}  // namespace daduz
