#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// Standard Base64 (RFC 4648 §4, alphabet A-Z a-z 0-9 + /) as stored in label documents.
class Base64 {
  public:
    // The decoded bytes, or none when the text is not valid Base64. Spaces, tabs, CR and LF
    // are skipped anywhere; the rest must come in groups of four, with at most two "=" pads
    // at the very end. Unused low bits of the last group are ignored.
    static std::optional<std::vector<uint8_t>> Decode(std::string_view text);
    // Padded, without line breaks.
    static std::string Encode(std::span<const uint8_t> bytes);
};

}  // namespace daduz
