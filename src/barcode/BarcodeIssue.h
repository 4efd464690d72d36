#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The rules of the barcode issue check, numbered from 0 in this order.
enum class BarcodeRuleKind : int32_t {
    UnsupportedOPC,
    EmptyValue,
    NumericOnly,
    Code128CEvenDigits,
    Code128ACharacters,
    Code128BCharacters,
    EncodingUnavailable,
    TooLong,
    BadChecksum,
    InvalidValue,
    EncoderWarning,
    ModuleTooSmall,
    ModuleSmall,
    RetailMagnification,
    BarsTooLow,
    LeftEdge,
    RightEdge,
    TopEdge,
    BottomEdge,
    MissingGS1Identifiers,
    SsccLength,
    PostnetLength,
    PlanetLength,
    IntelligentMailLength,
    JapanPostLength,
    PznLength,
    IsbnLength,
    GeometryUnavailable,
    Overlap,
    Code128Characters,
    Gs1SeparatorLost,
};

inline constexpr int32_t kBarcodeRuleKindCount = 31;

// The rule's name as written above.
std::string_view BarcodeRuleName(BarcodeRuleKind rule);

// One problem found by the issue check.
struct BarcodeIssue {
    std::string ElementId;
    std::string Level;  // "error" or "warning"
    std::string Code;
    std::string Message;
    BarcodeRuleKind Rule = BarcodeRuleKind::UnsupportedOPC;
    std::optional<double> PhysicalValue;

    // The rule's name with a lower-case first letter; UnsupportedOPC has its own code.
    static std::string CodeFor(BarcodeRuleKind rule);

    bool operator==(const BarcodeIssue& other) const;
    std::string DebugText() const;
};

}  // namespace daduz

template <>
struct std::hash<daduz::BarcodeIssue> {
    size_t operator()(const daduz::BarcodeIssue& issue) const;
};
