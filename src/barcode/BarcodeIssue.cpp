/*
 * Gives barcode rules their names and codes, and gives an issue its comparison, hash and debug
 * text. The names come from a table indexed by the rule's number, and CodeFor derives a code from
 * the name, so table and enum must stay in step. Equality and hash cover the same six fields,
 * which keeps issues usable as keys of unordered containers.
 */
#include "barcode/BarcodeIssue.h"

#include <array>
#include <stdexcept>

#include "barcode/RecordFields.h"

namespace daduz {

namespace {

// The position is the rule's number: NumericOnly is 2 in the enum and third here. Too many names
// do not compile, but too few do and leave empty names at the end. A new rule therefore needs an
// entry here, in the enum and in kBarcodeRuleKindCount.
constexpr std::array<std::string_view, kBarcodeRuleKindCount> kNames = {"UnsupportedOPC",
                                                                        "EmptyValue",
                                                                        "NumericOnly",
                                                                        "Code128CEvenDigits",
                                                                        "Code128ACharacters",
                                                                        "Code128BCharacters",
                                                                        "EncodingUnavailable",
                                                                        "TooLong",
                                                                        "BadChecksum",
                                                                        "InvalidValue",
                                                                        "EncoderWarning",
                                                                        "ModuleTooSmall",
                                                                        "ModuleSmall",
                                                                        "RetailMagnification",
                                                                        "BarsTooLow",
                                                                        "LeftEdge",
                                                                        "RightEdge",
                                                                        "TopEdge",
                                                                        "BottomEdge",
                                                                        "MissingGS1Identifiers",
                                                                        "SsccLength",
                                                                        "PostnetLength",
                                                                        "PlanetLength",
                                                                        "IntelligentMailLength",
                                                                        "JapanPostLength",
                                                                        "PznLength",
                                                                        "IsbnLength",
                                                                        "GeometryUnavailable",
                                                                        "Overlap",
                                                                        "Code128Characters",
                                                                        "Gs1SeparatorLost"};

}  // namespace

std::string_view BarcodeRuleName(BarcodeRuleKind rule) {
    // The enum has int32_t as its fixed underlying type, so a cast can give it any such number;
    // this keeps one outside 0 to 30 from indexing past the table.
    const auto i = static_cast<int32_t>(rule);
    if (i < 0 || i >= kBarcodeRuleKindCount) {
        throw std::invalid_argument("rule");
    }
    return kNames[static_cast<size_t>(i)];
}

std::string BarcodeIssue::CodeFor(BarcodeRuleKind rule) {
    // This code does not follow from the name, so it is chosen before the general rule.
    if (rule == BarcodeRuleKind::UnsupportedOPC) {
        return "BARCODE_UNSUPPORTED";
    }
    std::string code(BarcodeRuleName(rule));
    // Shifts one ASCII capital to lower case, 'N' to 'n', so NumericOnly becomes "numericOnly". It
    // relies on each name starting with a capital from A to Z.
    code[0] = static_cast<char>(code[0] - 'A' + 'a');
    return code;
}

// The measured value goes through RecordFields::Same because == on doubles would call two NaN
// values different. A new field belongs both here and in the hash below.
bool BarcodeIssue::operator==(const BarcodeIssue& o) const {
    return ElementId == o.ElementId && Level == o.Level && Code == o.Code && Message == o.Message &&
           Rule == o.Rule && RecordFields::Same(PhysicalValue, o.PhysicalValue);
}

// A missing PhysicalValue is written as an empty text. A rule outside the enum makes this raise,
// since the name comes from BarcodeRuleName.
std::string BarcodeIssue::DebugText() const {
    return RecordFields::Text("BarcodeIssue")
        .Field("ElementId", ElementId)
        .Field("Level", Level)
        .Field("Code", Code)
        .Field("Message", Message)
        .Field("Rule", BarcodeRuleName(Rule))
        .Field("PhysicalValue",
               PhysicalValue ? RecordFields::Number(*PhysicalValue) : std::string())
        .Done();
}

}  // namespace daduz

// Issues that compare equal must hash alike, so nothing may be hashed here that operator==
// ignores. The rule goes in as its number.
size_t std::hash<daduz::BarcodeIssue>::operator()(const daduz::BarcodeIssue& i) const {
    return daduz::RecordFields::Combine(i.ElementId, i.Level, i.Code, i.Message,
                                        static_cast<int32_t>(i.Rule), i.PhysicalValue);
}
