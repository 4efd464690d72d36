#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Task.h"
#include "integrations/base/IntegrationKeys.h"

namespace daduz {

// The field values of each connection, kept on this device only: one file per connection
// in runtime/profile/device-secrets (0700, files 0600, links and other owners refused),
// named "integration-" + 32 hex digits of the key's SHA-256 + ".json" so the connection key
// does not show, holding the compact JSON object {field: trimmed value} in the fields'
// byte order, sealed under the device key: no key text lies anywhere in the data root.
// An empty file is a tombstone: the connection was forgotten. The work runs on the worker
// pool; the …Now forms on the calling thread.
class IntegrationSecrets {
  public:
    static constexpr size_t kMaxJson = 2048;  // the JSON text, before sealing
    static constexpr std::string_view kTooLong = "Ключ слишком длинный.";

    static std::string MacFile(std::string_view connectionKey);

    // IntegrationProblem kTooLong (nothing written) when the JSON text is longer than
    // kMaxJson; the previous file stays until the new one replaces it whole.
    static void SaveNow(const std::string& connectionKey, const IntegrationKeys& keys);
    // None when nothing is stored, the file is a tombstone, or its content does not open
    // (sealed under another key, damaged, plain) or is not a JSON object. A link is
    // PraloError SYMLINK_REFUSED, another user's file an AccessError, a FIFO an IoError.
    static std::optional<IntegrationKeys> LoadNow(const std::string& connectionKey);
    // Leaves a tombstone.
    static void DeleteNow(const std::string& connectionKey);

    static Task<void> Save(std::string connectionKey, IntegrationKeys keys);
    static Task<std::optional<IntegrationKeys>> Load(std::string connectionKey);
    static Task<void> Delete(std::string connectionKey);
};

}  // namespace daduz
