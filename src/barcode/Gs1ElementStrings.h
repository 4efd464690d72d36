#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// One GS1 element: its application identifier and its data without separators.
struct Gs1Element {
    std::string Ai;
    std::string Data;

    bool operator==(const Gs1Element& other) const = default;
};

// Reads and checks GS1 element strings, in the bracket form "(01)...(21)..." or as the
// raw message a scanner delivers (identifiers back to back, variable fields ended by GS),
// against a fixed table of application identifiers. Every failure is a PraloError
// "BARCODE_ENCODING" whose field is the Russian message.
class Gs1ElementStrings {
  public:
    enum class CheckKind { None = 0, GtinCheckDigit = 1, Date = 2 };

    struct Rule {
        std::string Ai;
        std::string Title;
        bool Numeric = false;
        int Fixed = 0;
        int Max = 0;
        bool Predefined = false;
        CheckKind Check = CheckKind::None;
        std::vector<std::string> Requires;
        std::vector<std::string> Excludes;

        bool operator==(const Rule& other) const = default;
    };

    static std::vector<Gs1Element> Parse(std::string_view value);
    // The engine's GS1 input: "[" Ai "]" Data for each element.
    static std::string ZintInput(std::string_view value);
    // "(Ai) Data" for each element, joined with " · ".
    static std::string Readable(std::string_view value);
    // The raw message: a GS after every element but the last unless its AI is predefined.
    static std::string Message(const std::vector<Gs1Element>& elements);
    static std::optional<std::string> LostSeparatorHint(std::string_view value);
    static bool CheckDigitValid(std::string_view digits);
    static const Rule& Known(std::string_view ai);
    // The whole table in its order.
    static const std::vector<Rule>& Rules();

    static constexpr int kMaxLength = 2048;
};

}  // namespace daduz
