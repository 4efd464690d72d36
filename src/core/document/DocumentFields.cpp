/*
 * Reads, checks and substitutes the named values that text and barcode elements refer to as
 * {name}. Reading helpers tolerate malformed content, while Validate throws at the first rule a
 * variable breaks, and the value and baking methods count on members it has checked. The Fix
 * methods turn chosen variables into literal text in a copy and drop them from the list; Resolve
 * then fills what is left and turns the brace markers back. Both routes go through Fill, which
 * looks values up by variable name, and Slot, which decides where a token may stand. No state is
 * kept between calls.
 */
#include "core/document/DocumentFields.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/culture/RussianCulture.h"
#include "core/document/DocumentText.h"
#include "core/document/ElementKinds.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

// Gives null when the object is not an object, lacks the member or holds another type there, so
// callers need one test for all three. The pointer refers into the object and must not be used
// after that member is changed.
const std::string* StringMember(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.IsObject() ? object.Find(key) : nullptr;
    return v && v->IsString() ? &v->AsString() : nullptr;
}

// A variable without a string "kind" matches no kind, so the Is... tests answer false for
// malformed items instead of throwing.
bool KindIs(const JsonValue& variable, std::string_view kind) {
    const std::string* k = StringMember(variable, "kind");
    return k && *k == kind;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
int64_t Truncated(double value) {
    // Validated members are far inside this range; anything else is a caller's fault.
    if (!(std::fabs(value) < 9.2e18)) {
        // The test is written as a negated "less than" so that NaN, which compares false with
        // everything, lands here too. The limit stays below 2^63 (about 9.22e18), past which the
        // cast would be undefined.
        throw std::overflow_error("number does not fit in 64 bits");
    }
    return static_cast<int64_t>(value);
}

// Calls f(element, slot name) for every element object that has a token member.
template <class F>
void ForEachSlot(const JsonValue& document, F&& f) {
    const JsonValue* elements = document.Find("elements");
    // Without an element array there is nothing to visit, so the questions built on this answer
    // false. RewriteSlots, which changes the document, throws in the same case.
    if (!elements || !elements->IsArray()) {
        return;
    }
    for (const JsonValue& element : elements->Items()) {
        if (auto slot = DocumentFields::Slot(element)) {
            f(element, *slot);
        }
    }
}

// A missing or non-string token member reads as empty text, which contains no token and no marker.
// The view is valid only while the element is unchanged.
std::string_view SlotText(const JsonValue& element, std::string_view slot) {
    const std::string* text = StringMember(element, slot);
    return text ? std::string_view(*text) : std::string_view();
}

// Rewrites the token member of every element that has one.
template <class F>
void RewriteSlots(JsonValue& document, F&& rewrite) {
    JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray()) {
        throw PraloError("INVALID_DOCUMENT", "elements");
    }
    for (JsonValue& element : elements->Items()) {
        if (auto slot = DocumentFields::Slot(element)) {
            const std::string& text = ValueRules::S(element, *slot);
            std::string changed = rewrite(text);
            // Set runs only for a real change. It replaces the string that text refers to, so text
            // must not be read after it.
            if (changed != text) {
                element.Set(*slot, JsonValue::String(std::move(changed)));
            }
        }
    }
}

// Both bounds are inclusive and the fraction must be zero: with 0 to 12, the values 0, 3.0 and 12
// pass, while 3.5 and 13 do not.
bool WholeIn(double value, double minimum, double maximum) {
    return std::isfinite(value) && std::floor(value) == value && value >= minimum &&
           value <= maximum;
}

}  // namespace

// Keeps document order and skips items that are not objects. The pointers lead into the document
// itself, so the caller must not change its variables while holding them; Fix reads the original
// and edits a copy for this reason.
std::vector<const JsonValue*> DocumentFields::List(const JsonValue& document) {
    std::vector<const JsonValue*> out;
    const JsonValue* variables = document.IsObject() ? document.Find("variables") : nullptr;
    if (variables && variables->IsArray()) {
        for (const JsonValue& item : variables->Items()) {
            if (item.IsObject()) {
                out.push_back(&item);
            }
        }
    }
    return out;
}

// Counts items of any type, so an array holding only non-objects answers true here although List
// returns nothing for it.
bool DocumentFields::Has(const JsonValue& document) {
    const JsonValue* variables = document.IsObject() ? document.Find("variables") : nullptr;
    return variables && variables->IsArray() && variables->Size() > 0;
}

bool DocumentFields::IsCounter(const JsonValue& variable) {
    return KindIs(variable, "counter");
}
bool DocumentFields::IsColumn(const JsonValue& variable) {
    return KindIs(variable, "column");
}
bool DocumentFields::IsHonestSign(const JsonValue& variable) {
    return KindIs(variable, "honestSign");
}
bool DocumentFields::IsNumbered(const JsonValue& variable) {
    return IsCounter(variable) || IsHonestSign(variable);
}

// Kinds without a format get an empty list. Any other name, even an unknown one, falls through to
// the date formats, so Validate checks the kind before it asks.
std::vector<std::string_view> DocumentFields::Formats(std::string_view kind) {
    if (kind == "printTime") {
        return {TimeFormats.begin(), TimeFormats.end()};
    }
    if (kind == "counter" || kind == "column" || kind == "honestSign") {
        return {};
    }
    return {DateFormats.begin(), DateFormats.end()};
}

std::string DocumentFields::PastCeilingMessage(std::string_view name) {
    return "Счётчик «" + std::string(name) + "» превысит " + RussianCulture::Grouped(kCounterCeiling);
}

// The three limits each come to about a century: 1200 months, 100 years, 36 500 days. A unit that
// is not recognised gets the limit for days, which is why Validate checks the unit first.
int64_t DocumentFields::MaxOffsetIn(std::string_view unit) {
    if (unit == "months") {
        return 1200;
    }
    if (unit == "years") {
        return 100;
    }
    return 36'500;
}

// Validate compares both the names and the number of members with this list, so a member added to
// a kind must be added here as well or documents carrying it are refused.
std::vector<std::string_view> DocumentFields::Keys(std::string_view kind) {
    if (kind == "printDate" || kind == "printTime") {
        return {"id", "name", "kind", "format"};
    }
    if (kind == "bestBefore") {
        return {"id", "name", "kind", "format", "offsetAmount", "offsetUnit"};
    }
    if (kind == "counter") {
        return {"id", "name", "kind", "start", "step", "digits"};
    }
    if (kind == "column") {
        return {"id", "name", "kind", "column", "sample"};
    }
    if (kind == "honestSign") {
        return {"id", "name", "kind", "gtin"};
    }
    return {};
}

// Braces are barred because Fill ends a token at the first "}": a variable named "a}b" would have
// the token "{a}b}", and Fill would look up "a" instead.
bool DocumentFields::ValidName(std::string_view name) {
    const size_t length = DocumentText::Length(name);
    return length >= 1 && length <= 40 && DocumentText::IsTrimmed(name) &&
           name.find_first_of("{}") == std::string_view::npos && !DocumentText::HasControl(name);
}

bool DocumentFields::ValidGtin(std::string_view text) {
    if (text.size() != 14 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // GS1 check digit: weights 3 and 1 alternate leftwards from the 13th digit.
    int sum = 0;
    // For "12345678901231" the walk starts at the 3 in 13th place: 3×3 + 2×1 + 1×3 and so on, 109
    // in total.
    for (int i = 12; i >= 0; --i) {
        sum += (text[i] - '0') * ((12 - i) % 2 == 0 ? 3 : 1);
    }
    // A sum of 109 leaves 9, so the check digit is 1. The outer remainder covers a sum that
    // divides by ten, where 10 - 0 would give 10 instead of the digit 0.
    return (10 - sum % 10) % 10 == text[13] - '0';
}

std::string DocumentFields::Gtin(const JsonValue& variable) {
    return ValueRules::S(variable, "gtin");
}

int64_t DocumentFields::Start(const JsonValue& variable) {
    return Truncated(ValueRules::N(variable, "start"));
}

int64_t DocumentFields::Step(const JsonValue& variable) {
    return Truncated(ValueRules::N(variable, "step"));
}

// The one place that decides which member may carry tokens: searching, filling and unmarking all
// ask it, so a new element kind that takes tokens is added here. An element without a string kind
// has no slot.
std::optional<std::string_view> DocumentFields::Slot(const JsonValue& element) {
    const std::string* kind = StringMember(element, "kind");
    if (!kind) {
        return std::nullopt;
    }
    if (*kind == "text") {
        return "text";
    }
    if (ElementKinds::IsBarcodeKind(*kind)) {
        return "barcodeValue";
    }
    return std::nullopt;
}

std::string DocumentFields::Token(std::string_view name) {
    std::string token = "{";
    token += name;
    token += '}';
    return token;
}

// Looks for the exact token, braces included, so the bare name in a text does not count. Braces
// inside a baked value do not count either, since they are stored as markers.
bool DocumentFields::Uses(const JsonValue& document, std::string_view name) {
    const std::string token = Token(name);
    bool used = false;
    ForEachSlot(document, [&](const JsonValue& element, std::string_view slot) {
        used = used || Contains(SlotText(element, slot), token);
    });
    return used;
}

// Needs the token of a variable the document really has: a text with "{abc}" and no variable of
// that name is not templated. Resolves is looser and reacts to any opening brace.
bool DocumentFields::Templated(const JsonValue& document, const JsonValue& element) {
    auto slot = Slot(element);
    if (!slot) {
        return false;
    }
    const std::string_view text = SlotText(element, *slot);
    for (const JsonValue* variable : List(document)) {
        const std::string* name = StringMember(*variable, "name");
        if (name && Contains(text, Token(*name))) {
            return true;
        }
    }
    return false;
}

// Errs on the side of true: once there are variables, a "{" that belongs to no token is enough,
// and Resolve may then return a copy with the same text. False means no slot holds anything to
// fill or unmark.
bool DocumentFields::Resolves(const JsonValue& document) {
    const bool has = Has(document);
    bool changes = false;
    ForEachSlot(document, [&](const JsonValue& element, std::string_view slot) {
        const std::string_view text = SlotText(element, slot);
        changes = changes || (has && Contains(text, "{")) || Contains(text, kOpenMark) ||
                  Contains(text, kCloseMark);
    });
    return changes;
}

bool DocumentFields::Marked(const JsonValue& document) {
    bool marked = false;
    ForEachSlot(document, [&](const JsonValue& element, std::string_view slot) {
        const std::string_view text = SlotText(element, slot);
        marked = marked || Contains(text, kOpenMark) || Contains(text, kCloseMark);
    });
    return marked;
}

// Shifts moment.Date() by the offset. Any unit other than days and months counts as years, so an
// unchecked unit would be taken for years without an error.
PrintMoment DocumentFields::BestBefore(const JsonValue& variable, const PrintMoment& moment) {
    const int64_t amount = Truncated(ValueRules::N(variable, "offsetAmount"));
    const std::string& unit = ValueRules::S(variable, "offsetUnit");
    const PrintMoment day = moment.Date();
    if (unit == "days") {
        return day.AddDays(amount);
    }
    if (unit == "months") {
        return day.AddMonths(amount);
    }
    return day.AddYears(amount);
}

// Pads with zeros up to the width but does not cut longer numbers. With digits 4, 42 gives "0042"
// and 12345 stays "12345"; the sign is not counted, so -7 with digits 3 gives "-007".
std::string DocumentFields::CounterText(const JsonValue& variable, int64_t number) {
    // Validated counters have 0 to 12 digits; the bound keeps a hostile value from
    // asking for a huge padding.
    const int64_t digits = std::clamp<int64_t>(Truncated(ValueRules::N(variable, "digits")), 0, 12);
    const bool negative = number < 0;
    std::string magnitude = std::to_string(number);
    if (negative) {
        // The sign is cut from the text rather than by negating the number, because the smallest
        // 64-bit value has no positive counterpart.
        magnitude.erase(0, 1);
    }
    std::string out = negative ? "-" : "";
    if (magnitude.size() < static_cast<size_t>(digits)) {
        out.append(static_cast<size_t>(digits) - magnitude.size(), '0');
    }
    return out + magnitude;
}

// Returns the number that follows a run of count labels, so current itself is the first number of
// that run.
int64_t DocumentFields::After(const JsonValue& variable, int64_t current, int64_t count) {
    const int64_t step = Step(variable);
    int64_t advance = 0;
    int64_t result = 0;
    // The builtins report overflow instead of letting signed arithmetic wrap, which is undefined
    // in C++. The product is checked before the sum uses it.
    if (__builtin_mul_overflow(count, step, &advance) ||
        __builtin_add_overflow(current, advance, &result)) {
        throw std::overflow_error("counter arithmetic overflow");
    }
    // The result lies one step past the last number used, so the limit is raised by one step too.
    int64_t ceiling = 0;
    if (__builtin_add_overflow(kCounterCeiling, step, &ceiling)) {
        throw std::overflow_error("counter arithmetic overflow");
    }
    // With step 1, a current of 999 999 999 999 and a count of 1 the result is 1 000 000 000 000,
    // equal to the raised limit, and passes because the one number used is the ceiling itself. A
    // count of 2 throws.
    if (result > ceiling) {
        throw InvalidDataError(PastCeilingMessage(ValueRules::S(variable, "name")));
    }
    return result;
}

// With a 14-digit gtin the result has 38 characters: 2 + 14 for the gtin, 2 + 13 for the serial,
// the separator, and 6 for the verification part.
std::string DocumentFields::HonestSample(std::string_view gtin) {
    std::string sample = "01";
    sample += gtin;
    sample += "21";
    sample.append(13, '0');
    // The serial (21) has no fixed length: a real code ends it with a group separator
    // before the verification part (93), or a reader takes "930000" as part of the serial.
    sample += '\x1D';
    sample += "930000";
    return sample;
}

std::string DocumentFields::Value(const JsonValue& variable, const PrintMoment& moment,
                                  std::optional<int64_t> counter) {
    const std::string& kind = ValueRules::S(variable, "kind");
    if (kind == "counter") {
        // A number from the caller wins, even zero; without one the counter shows its start value.
        return CounterText(variable, counter ? *counter : Start(variable));
    }
    // Columns and marking codes yield sample content here. Their real values come from a table row
    // or a code list through FixColumns and FixHonest, which have to run before Resolve to take
    // effect.
    if (kind == "column") {
        return ValueRules::S(variable, "sample");
    }
    if (kind == "honestSign") {
        return HonestSample(Gtin(variable));
    }
    const PrintMoment when = kind == "bestBefore" ? BestBefore(variable, moment) : moment;
    return RussianCulture::Format(when, ValueRules::S(variable, "format"));
}

// Builds the map Fill searches, keyed by variable name. If two variables shared a name the later
// one would win; Validate refuses such a document.
DocumentFields::ValueMap DocumentFields::Values(const JsonValue& document,
                                                const PrintMoment& moment,
                                                const CounterSupplier& counters) {
    ValueMap values;
    for (const JsonValue* variable : List(document)) {
        std::optional<int64_t> counter;
        // The supplier is asked once for each counter, in document order, whether or not the label
        // uses its token.
        if (counters && IsCounter(*variable)) {
            counter = counters(*variable);
        }
        values[ValueRules::S(*variable, "name")] = Value(*variable, moment, counter);
    }
    return values;
}

// Makes a single pass from left to right and does not scan inserted values again, so a value that
// looks like a token stays as it is. Unknown tokens and stray braces are copied unchanged.
std::string DocumentFields::Fill(std::string_view text, const ValueMap& values) {
    if (values.empty() || text.find('{') == std::string_view::npos) {
        return std::string(text);
    }
    // No name is longer than this, so a wider gap between braces cannot be a token and is not
    // looked up.
    size_t longest = 0;
    for (const auto& [name, value] : values) {
        longest = std::max(longest, name.size());
    }
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    size_t close = std::string_view::npos;  // the last "}" found, reused while still ahead
    while (pos < text.size()) {
        const size_t open = text.find('{', pos);
        if (open == std::string_view::npos) {
            break;
        }
        out.append(text.substr(pos, open - pos));
        // The found "}" is kept until the scan passes it. Searching anew for each "{" would make a
        // text of many opening braces take quadratic time.
        if (close == std::string_view::npos || close <= open) {
            close = text.find('}', open + 1);
        }
        // Without a closing brace ahead no further token can be complete, so the rest is copied as
        // it stands.
        if (close == std::string_view::npos) {
            out.append(text.substr(open));
            return out;
        }
        const size_t length = close - open - 1;
        if (length <= longest) {
            auto hit = values.find(text.substr(open + 1, length));
            if (hit != values.end()) {
                out += hit->second;
                pos = close + 1;
                continue;
            }
        }
        // Only the brace is copied and the scan resumes right behind it, because a token may start
        // inside. In "{a {name}" the first "{" spans 7 characters, more than the 4 of "name", and
        // is kept; the second matches, and with the value X the result is "{a X".
        out.push_back('{');
        pos = open + 1;
    }
    if (pos < text.size()) {
        out.append(text.substr(pos));
    }
    return out;
}

void DocumentFields::FillAll(JsonValue& document, const ValueMap& values) {
    RewriteSlots(document, [&](const std::string& text) { return Fill(text, values); });
}

// The values are read from the original while only the copy is changed. With neither variables nor
// markers the document is not copied at all.
std::optional<JsonValue> DocumentFields::Resolve(const JsonValue& document,
                                                 const PrintMoment& moment,
                                                 const CounterSupplier& counters) {
    const bool has = Has(document);
    const bool marked = Marked(document);
    if (!has && !marked) {
        return std::nullopt;
    }
    JsonValue copy = document;
    if (has) {
        FillAll(copy, Values(document, moment, counters));
    }
    // Has to follow FillAll. Unmarking first would turn a baked "{name}" back into a live token,
    // and the filling would then replace part of an earlier value.
    if (marked) {
        Unmark(copy);
    }
    return copy;
}

void DocumentFields::Unmark(JsonValue& document) {
    RewriteSlots(document, [](const std::string& text) {
        return TextForms::ReplaceAll(TextForms::ReplaceAll(text, kOpenMark, "{"), kCloseMark, "}");
    });
}

// Asks the chooser about each variable, writes the chosen values into a copy and removes those
// variables from its list. An empty string is still a value: the token disappears and the variable
// is removed. Exceptions from the chooser pass through before anything is copied.
std::optional<JsonValue> DocumentFields::Fix(const JsonValue& document, const Chooser& chooser) {
    ValueMap values;
    std::set<std::string, std::less<>> baked;
    for (const JsonValue* variable : List(document)) {
        std::optional<std::string> value = chooser(*variable);
        if (!value) {
            continue;
        }
        // The braces of the value are hidden before it goes into the text. "A{B}" is stored with
        // the two markers, so a later Fix or Resolve does not see {B} as a token, and Unmark
        // restores "A{B}" at the end.
        values[ValueRules::S(*variable, "name")] =
            TextForms::ReplaceAll(TextForms::ReplaceAll(*value, "{", kOpenMark), "}", kCloseMark);
        baked.insert(ValueRules::S(*variable, "id"));
    }
    // Nothing was chosen, so the caller keeps using its own document.
    if (values.empty()) {
        return std::nullopt;
    }
    JsonValue copy = document;
    FillAll(copy, values);
    // The member is present here: values can only be filled when List found an array of variables.
    JsonValue& variables = *copy.Find("variables");
    auto& items = variables.Items();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const JsonValue& item) {
                                   const std::string* id = StringMember(item, "id");
                                   return item.IsObject() && id && baked.count(*id);
                               }),
                items.end());
    // When the last variable has been baked the member goes as well, instead of staying behind as
    // an empty array.
    if (items.empty()) {
        copy.Remove("variables");
    }
    return copy;
}

// Matches each column variable to the first header with exactly its column name, so a repeated
// header later in the table is ignored. A missing header throws even if the label does not use the
// field.
std::optional<JsonValue> DocumentFields::FixColumns(const JsonValue& document,
                                                    const std::vector<std::string>& headers,
                                                    const std::vector<std::string>& row) {
    return Fix(document, [&](const JsonValue& variable) -> std::optional<std::string> {
        if (!IsColumn(variable)) {
            return std::nullopt;
        }
        const std::string& column = ValueRules::S(variable, "column");
        auto hit = std::find(headers.begin(), headers.end(), column);
        if (hit == headers.end()) {
            throw InvalidDataError("В таблице нет столбца «" + column + "» для поля «" +
                                   ValueRules::S(variable, "name") + "»");
        }
        const auto index = static_cast<size_t>(hit - headers.begin());
        // A row shorter than the header line gives empty text for the columns it lacks, not an
        // error.
        return index < row.size() ? row[index] : std::string();
    });
}

// The three date and time kinds are baked for one moment, so labels resolved later still show that
// time. Other kinds stay variables.
std::optional<JsonValue> DocumentFields::FixDates(const JsonValue& document,
                                                  const PrintMoment& moment) {
    return Fix(document, [&](const JsonValue& variable) -> std::optional<std::string> {
        if (KindIs(variable, "printDate") || KindIs(variable, "printTime") ||
            KindIs(variable, "bestBefore")) {
            return Value(variable, moment);
        }
        return std::nullopt;
    });
}

// The numbers are looked up by variable id, not by name. A counter absent from the map is baked
// with its start value, unlike a marking code absent from the list in FixHonest.
std::optional<JsonValue> DocumentFields::FixCounters(
    const JsonValue& document, const std::map<std::string, int64_t>& numbers) {
    return Fix(document, [&](const JsonValue& variable) -> std::optional<std::string> {
        if (!IsCounter(variable)) {
            return std::nullopt;
        }
        auto hit = numbers.find(ValueRules::S(variable, "id"));
        return CounterText(variable, hit != numbers.end() ? hit->second : Start(variable));
    });
}

std::optional<JsonValue> DocumentFields::FixHonest(
    const JsonValue& document, const std::map<std::string, std::string>& codes) {
    return Fix(document, [&](const JsonValue& variable) -> std::optional<std::string> {
        if (!IsHonestSign(variable)) {
            return std::nullopt;
        }
        auto hit = codes.find(ValueRules::S(variable, "id"));
        // Without a code the variable stays on the label unbaked, and a later Resolve would fill
        // its token with the sample code.
        if (hit == codes.end()) {
            return std::nullopt;
        }
        return hit->second;
    });
}

void DocumentFields::PreserveMarkPlacement(const JsonValue& previous, JsonValue& edited) {
    JsonValue* variables = edited.Find("variables");
    if (!variables || !variables->IsArray()) {
        return;
    }
    // Variables are paired by id so that a rename during the edit does not lose the connection.
    // The map points into the previous document, which has to outlive it.
    std::map<std::string, const JsonValue*, std::less<>> before;
    for (const JsonValue* variable : List(previous)) {
        const std::string* id = StringMember(*variable, "id");
        if (id && IsHonestSign(*variable)) {
            before.emplace(*id, variable);
        }
    }
    for (JsonValue& variable : variables->Items()) {
        if (!variable.IsObject() || !IsHonestSign(variable)) {
            continue;
        }
        const std::string* id = StringMember(variable, "id");
        const std::string* name = StringMember(variable, "name");
        // A token that is still placed needs no flag. The new name is searched in the edited
        // document and, below, the old name in the previous one, since the two may differ.
        if (!id || !name || Uses(edited, *name)) {
            continue;
        }
        auto hit = before.find(*id);
        if (hit == before.end()) {
            continue;
        }
        const JsonValue* required = hit->second->Find("requiredMatrix");
        const std::string* oldName = StringMember(*hit->second, "name");
        // The flag is set if the earlier version already carried it or had the token on the label.
        // A code that was never placed stays without it, and a flag already present is not cleared
        // here.
        if ((required && required->IsBool() && required->AsBool()) ||
            (oldName && Uses(previous, *oldName))) {
            variable.Set("requiredMatrix", JsonValue::Bool(true));
        }
    }
}

// Does not return, which lets Validate dereference a pointer right after the check that calls it.
void DocumentFields::Fail(std::string_view key) {
    throw PraloError("INVALID_DOCUMENT", "variables." + std::string(key));
}

// Stops at the first broken rule, so the order of the checks decides which key is reported. A
// document without the member fails as "array", so a document that has no variables must not be
// passed here.
void DocumentFields::Validate(const JsonValue& document) {
    const JsonValue* variables = document.Find("variables");
    if (!variables || !variables->IsArray() || variables->Size() > kMaxVariables) {
        Fail("array");
    }
    std::set<std::string, std::less<>> ids;
    std::set<std::string, std::less<>> names;
    for (const JsonValue& item : variables->Items()) {
        if (!item.IsObject()) {
            Fail("field");
        }
        const std::string& kind = ValueRules::S(item, "kind");
        if (std::find(Kinds.begin(), Kinds.end(), kind) == Kinds.end()) {
            Fail("kind");
        }
        std::vector<std::string_view> allowed = Keys(kind);
        if (kind == "honestSign") {
            // The optional members join the allowed list only when present as booleans. A
            // honestSign with "remark": true may thus have 5 members, while a text in "remark"
            // leaves 4 allowed against 5 present and fails as "keys".
            for (std::string_view extra : {"remark", "requiredMatrix"}) {
                const JsonValue* v = item.Find(extra);
                if (v && v->IsBool()) {
                    allowed.push_back(extra);
                }
            }
        }
        // Equal counts together with the loop below, which refuses unknown names, mean that no
        // required member is missing.
        if (item.Size() != allowed.size()) {
            Fail("keys");
        }
        for (const auto& [name, value] : item.Members()) {
            if (value.IsNull() ||
                std::find(allowed.begin(), allowed.end(), *name) == allowed.end()) {
                Fail("keys");
            }
        }
        const std::string* id = StringMember(item, "id");
        // The insert both records the id and detects a duplicate, and it is reached only for a
        // well-formed id. Names are handled the same way, in a set of their own.
        if (!id || !DocumentText::IsIdentifier(*id) || !ids.insert(*id).second) {
            Fail("id");
        }
        const std::string* name = StringMember(item, "name");
        if (!name || !ValidName(*name) || !names.insert(*name).second) {
            Fail("name");
        }
        auto whole = [&](std::string_view key, double minimum, double maximum) {
            const JsonValue* v = item.Find(key);
            const auto d = v ? v->ToDouble() : std::nullopt;
            if (!v || !v->IsNumber() || !d || !WholeIn(*d, minimum, maximum)) {
                Fail(key);
            }
        };
        if (kind == "counter") {
            whole("start", 0, static_cast<double>(kCounterCeiling));
            // A step of at least 1 means a counter moves upward with each number.
            whole("step", 1, 1'000'000);
            whole("digits", 0, 12);
        } else if (kind == "honestSign") {
            const std::string* gtin = StringMember(item, "gtin");
            if (!gtin || !ValidGtin(*gtin)) {
                Fail("gtin");
            }
        } else if (kind == "column") {
            const std::string* column = StringMember(item, "column");
            // A missing column gets length 0 and fails the lower bound. The sample below may be
            // empty, as it is only shown in place of real data.
            const size_t length = column ? DocumentText::Length(*column) : 0;
            if (!column || length < 1 || length > 256 || DocumentText::HasControl(*column)) {
                Fail("column");
            }
            const std::string* sample = StringMember(item, "sample");
            if (!sample || DocumentText::Length(*sample) > 1024) {
                Fail("sample");
            }
        } else {
            const std::string* format = StringMember(item, "format");
            const auto formats = Formats(kind);
            if (!format || std::find(formats.begin(), formats.end(), *format) == formats.end()) {
                Fail("format");
            }
        }
        // Stands apart from the chain above because bestBefore has already passed through its last
        // branch for the format and needs these checks as well.
        if (kind == "bestBefore") {
            const double amount = ValueRules::N(item, "offsetAmount");
            const std::string& unit = ValueRules::S(item, "offsetUnit");
            if (std::find(OffsetUnits.begin(), OffsetUnits.end(), unit) == OffsetUnits.end()) {
                Fail("offsetUnit");
            }
            // The unit is known to be valid by now, so the limit is the right one: 1200 months
            // pass, 1201 do not, while 1201 days do.
            if (!WholeIn(amount, 0, static_cast<double>(MaxOffsetIn(unit)))) {
                Fail("offsetAmount");
            }
        }
    }
}

}  // namespace daduz
