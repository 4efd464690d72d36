#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace daduz {

// Whether a text is a marking code of the national product-marking system, and which
// product and serial it names. Problems are short Russian phrases starting in lower case,
// returned as values so that callers can put a line number or a file name in front.
// Lengths count UTF-16 code units; AIs and data compare ordinally.
class HonestCodeRules {
  public:
    struct Code {
        std::string Text;    // canonical: no "]d2", no trailing GS
        std::string Gtin;    // 14 digits
        std::string Serial;  // the first (21), or characters 15-21 of a pack code
        std::string Key() const { return Gtin + "/" + Serial; }
        bool operator==(const Code&) const = default;
    };
    // Exactly one of the two is present.
    struct Result {
        std::optional<Code> Value;
        std::optional<std::string> Problem;
        explicit operator bool() const { return Value.has_value(); }
    };

    static constexpr size_t kMaxLength = 512;
    static constexpr char kGs = '\x1D';

    // `lenient` skips the order checks (where codes come from older stores).
    static Result Parse(std::string_view text, bool lenient);
    // 29 characters and no GS: the code of a pack.
    static bool IsPack(std::string_view text);
    static Result Pack(std::string_view text);
    // The marking code a text read back from output carries; none when it is not one;
    // InvalidDataError with the problem when it looks like one but breaks the rules.
    static std::optional<Code> OutputCode(std::string_view text);
    // Whether a code fits the order it came with (its GTIN and product group).
    static std::optional<std::string> OrderProblem(const Code& code, std::string_view gtin,
                                                   std::string_view group);
};

}  // namespace daduz
