#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Errors.h"

namespace daduz {

// A sealed image whose tag does not verify: damaged, or sealed under another key.
class SealAuthenticationError : public InvalidDataError {
  public:
    using InvalidDataError::InvalidDataError;
};

// Files that hold marking codes are stored sealed: AES-256-GCM under one random key per
// device. A sealed image is the magic "QXHC-AES1\n" (authenticated, not enciphered), a
// fresh 12-byte nonce, the 16-byte tag and the ciphertext, as long as the plain bytes.
//
// The key is the file "honest-codes.key" (exactly 32 bytes) in the device-secrets folder
// of runtime/profile; it is made by the first seal and cached for the life of the process.
// Beside it, "honest-codes.sealed" records that this device has written sealed files: from
// then on a reader that expects a sealed file (OpenSealed) refuses a plain one in its place.
class CodeVault {
  public:
    using Tag = std::array<uint8_t, 16>;

    static constexpr std::string_view kMagic = "QXHC-AES1\n";
    static constexpr size_t kNonceSize = 12;
    static constexpr size_t kTagSize = 16;
    static constexpr size_t kHeaderSize = 38;  // magic, nonce, tag
    static constexpr size_t kKeySize = 32;
    static constexpr std::string_view kKeyFile = "honest-codes.key";
    static constexpr std::string_view kSealedMark = "honest-codes.sealed";

    // Creates the device key when there is none.
    static std::string Seal(std::string_view plain);
    // Seals `image` where it stands: its first kHeaderSize bytes are room for the header,
    // the rest the plain text, enciphered in place (a large store never needs two copies).
    static void SealInPlace(std::string& image);
    // Bytes without the magic come back unchanged. `name` is the path or title used in
    // messages. InvalidDataError without a key and for an image shorter than its header;
    // SealAuthenticationError when authentication fails.
    static std::string Open(std::string_view bytes, std::string_view name);
    // As Open, but plain bytes are refused once this device has sealed a file: a sealed
    // file is never silently replaced by a plain one.
    static std::string OpenSealed(std::string_view bytes, std::string_view name);
    // Whether this device has written a sealed file (the mark beside the key).
    static bool HasSealed();

    // The file's first 10 bytes are the magic. Missing or unreadable files are not sealed.
    static bool SealedFile(const std::string& path);
    // The tag of an image Seal produced (at least 38 bytes: std::invalid_argument).
    static Tag Generation(std::string_view sealed);
    // The tag of a sealed file's first 38 bytes, none for a plain, short or missing file.
    static std::optional<Tag> FileGeneration(const std::string& path);

    static std::optional<std::string> Key(bool create);
    // The key of this device's profile, none when the file is missing or not 32 bytes.
    static std::optional<std::string> Load();
    // Writes the key only where no key file (with content) is: a key that sealed files
    // depend on is never overwritten, also not by another process creating one at the
    // same moment, nor a damaged one that support may still recover.
    static void Store(const std::string& key);
    // The keychain account name of a profile folder: 16 lower-case hex digits of SHA-256.
    static std::string AccountOf(const std::string& folder);
    // Carries the key (and the sealed mark) from `source` to `target`, the profile folder
    // that will become `final`, while the data folder moves.
    static void CopyKey(const std::string& source, const std::string& final,
                        const std::string& target);

    // For tests only: forget the cached key, as a new process would.
    static void ResetForTesting();
};

}  // namespace daduz
