#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace daduz {

// Checks detached Ed25519 signatures (RFC 8032, pure: over the exact bytes, no prehash)
// with one public key. Strict: a missing, empty or malformed signature never verifies.
class Ed25519Verifier {
  public:
    using Key = std::array<uint8_t, 32>;

    explicit Ed25519Verifier(const Key& key) : key_(key) {}

    // A key as the settings carry it: exactly 44 base64 characters decoding to 32 bytes.
    static std::optional<Key> ParseKey(std::string_view base64);

    // `signature` is the 64-byte signature in standard base64.
    bool Verify(std::string_view bytes, std::string_view signature) const;

  private:
    Key key_;
};

}  // namespace daduz
