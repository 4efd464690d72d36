#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// A 128-bit identifier: file names of staging files, snapshots, generations and
// quarantine copies, and the ids of documents, workspaces and stored items.
class Guid {
  public:
    using Bytes = std::array<uint8_t, 16>;

    // Random (version 4) from the system's cryptographic generator.
    static Guid New();
    // Any of the usual text forms: 32 digits, 8-4-4-4-12 with hyphens, the latter in
    // braces or parentheses; hexadecimal digits of either case, surrounding blanks ignored.
    static std::optional<Guid> Parse(std::string_view text);
    // Only the bare hyphenated form (36 characters).
    static std::optional<Guid> ParseHyphenated(std::string_view text);
    static bool IsGuid(std::string_view text) { return Parse(text).has_value(); }

    // 32 lower-case digits.
    std::string Hex() const;
    // 8-4-4-4-12 lower-case digits.
    std::string Hyphenated() const;
    const Bytes& Value() const { return bytes_; }

    bool operator==(const Guid& other) const = default;

  private:
    explicit Guid(const Bytes& bytes) : bytes_(bytes) {}
    Bytes bytes_{};
};

}  // namespace daduz
