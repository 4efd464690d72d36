#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/PrintMoment.h"
#include "core/json/Json.h"

namespace daduz {

// A label's variables ("fields"): named values filled in at print time and placed on
// the label as {name} inside the text of a text element or the value of a barcode.
//
// Baking writes a value into a copy of the document for one printed label. A baked
// value has its braces replaced by U+FDD0 and U+FDD1, so a later substitution never
// mistakes part of a value for a token; resolving turns them back into braces.
//
// Operations that may leave the document as it is return std::nullopt for "the very same
// document, unchanged", and the new copy otherwise.
class DocumentFields {
  public:
    static constexpr std::array<std::string_view, 6> Kinds = {
        "printDate", "printTime", "bestBefore", "counter", "column", "honestSign"};
    static constexpr std::array<std::string_view, 6> DateFormats = {
        "dd.MM.yyyy", "dd.MM.yy", "d MMMM yyyy", "MM.yyyy", "yyyy-MM-dd", "yyMMdd"};
    static constexpr std::array<std::string_view, 2> TimeFormats = {"HH:mm", "HH:mm:ss"};
    static constexpr std::array<std::string_view, 3> OffsetUnits = {"days", "months", "years"};
    static constexpr size_t kMaxVariables = 64;
    static constexpr int64_t kCounterCeiling = 999'999'999'999;
    // "Счётчик «name» превысит 999 999 999 999": a number past the ceiling, told by name.
    static std::string PastCeilingMessage(std::string_view name);
    // The markers that stand for "{" and "}" inside baked values (UTF-8).
    static constexpr std::string_view kOpenMark = "\xEF\xB7\x90";   // U+FDD0
    static constexpr std::string_view kCloseMark = "\xEF\xB7\x91";  // U+FDD1

    using ValueMap = std::map<std::string, std::string, std::less<>>;
    // The number a counter shows for this label, when the caller tracks counters.
    using CounterSupplier = std::function<int64_t(const JsonValue& variable)>;
    // A value to bake for the variable, or none to leave it.
    using Chooser = std::function<std::optional<std::string>(const JsonValue& variable)>;

    // Reading variables.
    static std::vector<const JsonValue*> List(const JsonValue& document);
    static bool Has(const JsonValue& document);
    static bool IsCounter(const JsonValue& variable);
    static bool IsColumn(const JsonValue& variable);
    static bool IsHonestSign(const JsonValue& variable);
    static bool IsNumbered(const JsonValue& variable);
    static std::vector<std::string_view> Formats(std::string_view kind);
    static int64_t MaxOffsetIn(std::string_view unit);
    // The members of a variable of the kind (without the optional marking-code members);
    // empty for an unknown kind.
    static std::vector<std::string_view> Keys(std::string_view kind);
    static bool ValidName(std::string_view name);
    static bool ValidGtin(std::string_view text);
    static std::string Gtin(const JsonValue& variable);
    static int64_t Start(const JsonValue& variable);
    static int64_t Step(const JsonValue& variable);
    // "text" for text elements, "barcodeValue" for barcodes, none for other kinds.
    static std::optional<std::string_view> Slot(const JsonValue& element);
    static std::string Token(std::string_view name);
    static bool Uses(const JsonValue& document, std::string_view name);
    static bool Templated(const JsonValue& document, const JsonValue& element);
    static bool Marked(const JsonValue& document);

    // Values.
    static PrintMoment BestBefore(const JsonValue& variable, const PrintMoment& moment);
    static std::string CounterText(const JsonValue& variable, int64_t number);
    // current + count × step; InvalidDataError when the last of the count values would
    // pass the counter ceiling, std::overflow_error when the arithmetic overflows.
    static int64_t After(const JsonValue& variable, int64_t current, int64_t count);
    static std::string HonestSample(std::string_view gtin);
    static std::string Value(const JsonValue& variable, const PrintMoment& moment,
                             std::optional<int64_t> counter = std::nullopt);
    static ValueMap Values(const JsonValue& document, const PrintMoment& moment,
                           const CounterSupplier& counters = nullptr);

    // Substitution.
    static std::string Fill(std::string_view text, const ValueMap& values);
    static void FillAll(JsonValue& document, const ValueMap& values);
    // The document as printed: tokens filled, markers turned back into braces.
    static std::optional<JsonValue> Resolve(const JsonValue& document, const PrintMoment& moment,
                                            const CounterSupplier& counters = nullptr);
    // Whether Resolve would change anything (a token slot holding a brace with fields to
    // fill, or a marker): a caller that would read the clock or a counter store for it, or
    // copy the whole label, does so only then.
    static bool Resolves(const JsonValue& document);
    static void Unmark(JsonValue& document);

    // Baking.
    static std::optional<JsonValue> Fix(const JsonValue& document, const Chooser& chooser);
    static std::optional<JsonValue> FixColumns(const JsonValue& document,
                                               const std::vector<std::string>& headers,
                                               const std::vector<std::string>& row);
    static std::optional<JsonValue> FixDates(const JsonValue& document, const PrintMoment& moment);
    static std::optional<JsonValue> FixCounters(const JsonValue& document,
                                                const std::map<std::string, int64_t>& numbers);
    static std::optional<JsonValue> FixHonest(const JsonValue& document,
                                              const std::map<std::string, std::string>& codes);
    // Keeps, across an edit, the fact that a marking code needs its own matrix symbol
    // once its token has been taken off the label.
    static void PreserveMarkPlacement(const JsonValue& previous, JsonValue& edited);

    // The check of "variables" within document validation.
    static void Validate(const JsonValue& document);
    // INVALID_DOCUMENT "variables." + key.
    [[noreturn]] static void Fail(std::string_view key);
};

}  // namespace daduz
