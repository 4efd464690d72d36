#pragma once

#include <string>

namespace daduz {

// Carries the key of the sealed marking-code files ("device-secrets/honest-codes.key" of a
// profile folder, exactly 32 bytes) into another profile during the data-folder move.
class DeviceKeyCarry {
  public:
    static constexpr const char* kKeyFile = "device-secrets/honest-codes.key";

    // Nothing when the target has a key already or the source has none of 32 bytes;
    // otherwise writes it (folder 0700, file 0600), reads it back, and raises
    // InvalidDataError "Ключ для кодов «Честного знака» не перенесён." when they differ.
    static void CopyKey(const std::string& source, const std::string& final,
                        const std::string& target);
};

}  // namespace daduz
