/*
 * Carries a length between the text of a field and the active sheet's template. Parse and Text
 * convert between typed text and numbers, Decide turns typed text into a verdict in millimetres,
 * and Change applies an edit inside the composition's own Edit. Stored and Baseline read values
 * back for comparison, falling back to 0 and to the current sheet when nothing matches.
 */
#include "sheetviews/SheetParameters.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "sheets/Composition.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' ||
                          s.front() == '\r' || s.front() == '\v' || s.front() == '\f')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' ||
                          s.back() == '\r' || s.back() == '\v' || s.back() == '\f')) {
        s.remove_suffix(1);
    }
    return s;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// [sign] digits [. digits] [e [sign] digits], with at least one digit before the exponent.
bool Grammar(std::string_view s) {
    // Checked ahead of from_chars, which would also take "inf" and "nan" or stop at a valid
    // prefix. ".5" and "5." pass; "." and "1e" do not.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < s.size() && Digit(s[i])) {
        ++i, ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && Digit(s[i])) {
            ++i, ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        size_t exp = 0;
        while (i < s.size() && Digit(s[i])) {
            ++i, ++exp;
        }
        if (exp == 0) {
            return false;
        }
    }
    return i == s.size();
}

// Returns a reference into the tree, so edits made through it change the tree itself. The sheet
// must have a template, because the result of Find is dereferenced unchecked.
JsonValue& ActiveTemplate(JsonValue& tree, int32_t active) {
    JsonValue::Array& sheets = SheetTree::Sheets(tree);
    return *sheets.at(size_t(active)).Find("template");
}

}  // namespace

std::optional<double> SheetParameters::Parse(std::string_view text) {
    // A copy, because commas are rewritten as points: "1,5" reads as 1.5, while "1,234.5" ends up
    // with two points and is refused by Grammar.
    std::string s(Trim(text));
    for (char& c : s) {
        if (c == ',') {
            c = '.';
        }
    }
    if (!Grammar(s)) {
        return std::nullopt;
    }
    const char* first = s.data();
    // from_chars does not accept a leading plus. Reading the first character is valid because
    // Grammar refuses empty text.
    if (*first == '+') {
        ++first;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), value);
    // A number outside the range of double, such as "1e999", passes Grammar and is refused here.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string SheetParameters::Text(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    double rounded = std::round(std::abs(value) * 10'000) / 10'000;
    if (value < 0) {
        rounded = -rounded;
    }
    // Also catches small negatives: -0.00004 rounds to negative zero and would otherwise print
    // with a minus sign.
    if (rounded == 0) {
        return "0";
    }
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 4);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    // Fixed notation has four decimals, so stripping stops at the point at the latest and
    // whole-number zeros survive: 100 goes from "100.0000" through "100." to "100", and 12.5
    // becomes "12,5".
    while (!out.empty() && out.back() == '0') {
        out.pop_back();
    }
    if (!out.empty() && out.back() == '.') {
        out.pop_back();
    }
    for (char& c : out) {
        if (c == '.') {
            c = ',';
        }
    }
    return out;
}

std::string SheetParameters::UnitCaption(std::string_view units) {
    if (units == "cm") {
        return "см";
    }
    if (units == "in") {
        return "дюйм";
    }
    return "мм";
}

SheetParameters::Commit SheetParameters::Decide(std::string_view text, double storedMM,
                                                double mmPerUnit) {
    const std::optional<double> number = Parse(text);
    if (!number) {
        return {};
    }
    // The limits apply to millimetres, not to the typed unit: "2,5" at 10 mm per unit is checked
    // as 25.
    double mm = *number * mmPerUnit;
    if (!std::isfinite(mm) || mm < 0 || mm > kMaxMM) {
        return {};
    }
    if (mm == 0) {
        mm = 0;  // "-0" stores as 0
    }
    // The tolerance absorbs rounding from the unit conversion, and the stored value is handed back
    // so that it does not drift.
    if (std::abs(storedMM - mm) < 1e-9) {
        return {Verdict::Nothing, storedMM};
    }
    return {Verdict::Change, mm};
}

void SheetParameters::Change(Composition& composition,
                             const std::function<void(JsonValue&)>& edit) {
    const int32_t active = composition.ActiveIndex();
    composition.Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue& templ = ActiveTemplate(tree, active);
        edit(templ);
        // Read after the edit, so an edit that switches centring on or off takes effect at once.
        // Validation comes last because it must judge the template as centring leaves it.
        const JsonValue* centre = templ.Find("automaticallyCentersGrid");
        if (centre != nullptr && centre->IsBool() && centre->AsBool()) {
            SheetLayout::Center(templ);
        }
        SheetLayout::Validate(templ);
    });
}

double SheetParameters::Stored(const Composition& composition, std::string_view key) {
    const JsonValue* templ = composition.CurrentSheet().Find("template");
    const JsonValue* v = templ != nullptr ? templ->Find(key) : nullptr;
    // A missing template, a missing key and a value that is not a number all read as 0, so a
    // caller cannot tell them from a stored zero.
    return v != nullptr && v->IsNumber() ? v->ToDouble().value_or(0) : 0;
}

JsonValue SheetParameters::Baseline(const std::vector<JsonValue>& library,
                                    const JsonValue& current) {
    const JsonValue* id = current.Find("id");
    if (id != nullptr && id->IsString()) {
        // The first record whose sheet has the same id wins; records without a sheet object or a
        // text id are passed over. The result is a copy, independent of the library.
        for (const JsonValue& record : library) {
            const JsonValue* sheet = record.IsObject() ? record.Find("sheet") : nullptr;
            if (sheet == nullptr || !sheet->IsObject()) {
                continue;
            }
            const JsonValue* other = sheet->Find("id");
            if (other != nullptr && other->IsString() && other->AsString() == id->AsString()) {
                return *sheet;
            }
        }
    }
    return current;
}

const std::vector<std::string>& SheetParameters::MarginKeys() {
    // Built once on the first call, so the returned reference stays valid between calls.
    static const std::vector<std::string> keys{"marginLeftMM", "marginRightMM", "marginTopMM",
                                               "marginBottomMM"};
    return keys;
}

const std::vector<std::string>& SheetParameters::GapKeys() {
    static const std::vector<std::string> keys{"horizontalGapMM", "verticalGapMM"};
    return keys;
}

}  // namespace daduz
