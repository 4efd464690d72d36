/*
 * Backs the panel where a label's variables are listed, edited, added and deleted, working
 * directly on the document's JSON tree. Rows supplies the entries and Value their displayed text.
 * For an edit, Take parses the typed number, Refusal gives a message for a number too large, With
 * builds a changed copy of the record and Store puts that copy into the tree. Counter numbers live
 * outside the document in FieldCounterStore, so StoreStart writes them separately from Store.
 */
#include "datapanel/VariableSettings.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

#include "codes/FieldCounterStore.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/KeyHints.h"
#include "core/culture/R.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "data/FieldDrop.h"
#include "datapanel/FieldChecks.h"
#include "datapanel/FieldUsers.h"

namespace daduz {

namespace {

// A missing key, a value that is not a string and a parent that is not an object all give an empty
// string, so callers need no checks of their own.
std::string TextOf(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.IsObject() ? object.Find(key) : nullptr;
    return v && v->IsString() ? v->AsString() : std::string();
}

// Returns a reference into the tree for editing. It also writes: a missing "variables", or one
// that is not an array, is replaced with an empty array, so it does not suit code that only reads.
JsonValue& Variables(JsonValue& tree) {
    JsonValue* variables = tree.Find("variables");
    if (!variables || !variables->IsArray())
        return tree.Set("variables", JsonValue::MakeArray());
    return *variables;
}

bool Has(const JsonValue& tree, std::string_view id) {
    for (const JsonValue* variable : DocumentFields::List(tree))
        if (TextOf(*variable, "id") == id)
            return true;
    return false;
}

// Meant to run before a field is added, hence >=: a list already at the maximum has no room for
// one more.
void CheckRoom(const JsonValue& tree) {
    if (DocumentFields::List(tree).size() >= DocumentFields::kMaxVariables)
        throw InvalidDataError(FieldDrop::FieldLimitText());
}

// Fractions are cut toward zero before the limits apply: with limits 1 and 10, 2.9 gives 2, -3
// gives 1 and 50 gives 10. Anything that is not a finite number gives the lower limit.
int64_t Clamp(const JsonValue& value, int64_t low, int64_t high) {
    const std::optional<double> d = value.IsNumber() ? value.ToDouble() : std::nullopt;
    if (!d || !std::isfinite(*d))
        return low;
    return static_cast<int64_t>(std::clamp(std::trunc(*d), static_cast<double>(low), static_cast<double>(high)));
}

bool Blank(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x202F; }

}  // namespace

std::string VariableSettings::FormatTitle(std::string_view format) {
    static const std::pair<std::string_view, std::string_view> titles[] = {
        {"dd.MM.yyyy", "ДД.ММ.ГГГГ"}, {"dd.MM.yy", "ДД.ММ.ГГ"},     {"yyyy-MM-dd", "ГГГГ-ММ-ДД"},
        {"d MMMM yyyy", "Д месяц ГГГГ"}, {"MM.yyyy", "ММ.ГГГГ"},    {"yyMMdd", "ГГММДД (для GS1)"},
        {"HH:mm", "ЧЧ:ММ"},           {"HH:mm:ss", "ЧЧ:ММ:СС"},
    };
    // A format without a title here is shown as its own pattern.
    for (const auto& [f, title] : titles)
        if (f == format)
            return std::string(title);
    return std::string(format);
}

// The pen grows with the size but is never thinner than 1.2: size 22 gives 2, while sizes up to
// 13.2 give 1.2.
double VariableSettings::VarMarkPen(double size) { return std::max(1.2, size / 11); }

std::string VariableSettings::ControlId(std::string_view rowId, std::string_view suffix) {
    return "editor.left.data.var." + std::string(rowId) + std::string(suffix);
}

std::vector<VariableSettings::Row> VariableSettings::Rows(const JsonValue& document) {
    std::vector<Row> rows;
    const std::vector<const JsonValue*> variables = DocumentFields::List(document);
    // Rows are grouped by kind in the order of FreeKinds, and a variable of a kind outside that
    // list gets no row.
    for (std::string_view kind : FieldDrop::FreeKinds()) {
        bool any = false;
        for (const JsonValue* variable : variables) {
            if (TextOf(*variable, "kind") != kind)
                continue;
            any = true;
            const std::string id = TextOf(*variable, "id");
            rows.push_back({id, TextOf(*variable, "name"), *variable, false,
                            static_cast<int64_t>(FieldUsers::ObjectsUsingField(document, id).size())});
        }
        // A kind with no variable still gets one row, built from a fresh field that is not in the
        // document. Its "new:" id marks it as an offer and its use count is 0.
        if (!any) {
            const std::string name = FieldDrop::DefaultName(kind);
            rows.push_back({"new:" + std::string(kind), name, FieldDrop::NewField(kind, name), true, 0});
        }
    }
    return rows;
}

std::string VariableSettings::Value(const JsonValue& document, const JsonValue& variable,
                                    const FieldCounterStore& store, const PrintMoment& moment) {
    return Value(document, variable, [&store](const JsonValue& counter) { return store.Shown(counter); },
                 moment);
}

std::string VariableSettings::Value(const JsonValue& document, const JsonValue& variable,
                                    const Numbers& shown, const PrintMoment& moment) {
    // A value that cannot be worked out must not stop the panel from drawing, so the listed errors
    // end in kNoValue. Exceptions of other types still reach the caller.
    try {
        if (DocumentFields::IsCounter(variable)) {
            // Only a counter already in the document is looked up through `shown`; one that is
            // merely offered shows its start number.
            const bool stored = Has(document, TextOf(variable, "id"));
            return DocumentFields::CounterText(
                variable, stored ? shown(variable) : DocumentFields::Start(variable));
        }
        return DocumentFields::Value(variable, moment);
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const IoError&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::logic_error&) {  // an invalid state
    }
    return kNoValue;
}

VariableSettings::Numbers VariableSettings::ShownNumbers(const FieldCounterStore& store) {
    // The store is read once and the returned function answers from that snapshot, so drawing many
    // rows costs one read and later changes to the store are not seen. The map is shared, which
    // lets copies of the function outlive this call.
    auto numbers = std::make_shared<std::map<std::string, int64_t>>();
    try {
        *numbers = store.Read();
    } catch (const std::exception&) {
        numbers->clear();  // as Shown: the start numbers
    }
    return [numbers](const JsonValue& counter) {
        const auto at = numbers->find(TextOf(counter, "id"));
        return at != numbers->end() ? at->second : DocumentFields::Start(counter);
    };
}

// None means there is nothing to apply: the text is not a whole number, or it equals the number
// already shown. Blanks are dropped at the ends only, so "1 000" is refused, as is a blank between
// the sign and the digits.
std::optional<int64_t> VariableSettings::Take(std::string_view text, int64_t shown) {
    // Blanks the Russian number format allows around a number, the no-break ones too.
    std::u32string chars;
    // Decoded to code points first, because the no-break blanks and the minus sign U+2212 take
    // several bytes in UTF-8.
    Utf8::ForEachCodePoint(text, [&](char32_t c) { chars.push_back(c); });
    size_t begin = 0, end = chars.size();
    while (begin < end && (Blank(chars[begin]) || chars[begin] == '\n' || chars[begin] == '\r'))
        ++begin;
    while (end > begin && (Blank(chars[end - 1]) || chars[end - 1] == '\n' || chars[end - 1] == '\r'))
        --end;
    bool negative = false;
    if (begin < end && (chars[begin] == '-' || chars[begin] == '+' || chars[begin] == 0x2212)) {
        negative = chars[begin] != '+';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;
    constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
    int64_t number = 0;
    for (size_t i = begin; i < end; ++i) {
        if (chars[i] < '0' || chars[i] > '9')
            return std::nullopt;
        const int64_t digit = chars[i] - '0';
        // Tests for overflow before multiplying and holds at the largest int64 instead of
        // wrapping. A very long number therefore still parses, and Refusal or With can deal with
        // it as too large. Negating it afterwards cannot overflow either.
        number = number > (kLargest - digit) / 10 ? kLargest : number * 10 + digit;
    }
    if (negative)
        number = -number;
    if (number == shown)
        return std::nullopt;
    return number;
}

// Only numbers that are too large get a message. Ones that are too small pass here and are raised
// to the lower limit by With.
std::optional<std::string> VariableSettings::Refusal(const JsonValue& record, std::string_view suffix,
                                                    int64_t typed) {
    if (suffix == ".amount") {
        // The panel's own cap is kept (With lowers to it); past it only what the unit holds.
        const int64_t max = DocumentFields::MaxOffsetIn(TextOf(record, "offsetUnit"));
        if (std::min(typed, kMaxAmount) > max)
            return FieldChecks::AmountMessage(max);
    }
    if (suffix == ".start" && typed > DocumentFields::kCounterCeiling)
        return FieldChecks::StartMessage();
    if (suffix == ".step" && typed > FieldChecks::kMaxStep)
        return FieldChecks::StepMessage();
    return std::nullopt;
}

// Works on a copy, so the record stays as it was until Store accepts the change. An unknown
// suffix, or a unit or format that is not a string, returns the copy unchanged.
JsonValue VariableSettings::With(const JsonValue& record, std::string_view suffix,
                                 const JsonValue& value) {
    JsonValue changed = record;
    if (suffix == ".amount")
        changed.Set("offsetAmount", JsonValue::Integer(Clamp(value, 0, kMaxAmount)));
    else if (suffix == ".unit" && value.IsString())
        changed.Set("offsetUnit", value);
    else if (suffix == ".format" && value.IsString())
        changed.Set("format", value);
    else if (suffix == ".start")
        changed.Set("start", JsonValue::Integer(Clamp(value, 0, DocumentFields::kCounterCeiling)));
    else if (suffix == ".step")
        changed.Set("step", JsonValue::Integer(Clamp(value, 1, FieldChecks::kMaxStep)));
    else if (suffix == ".digits")
        changed.Set("digits", JsonValue::Integer(Clamp(value, 0, kMaxDigits)));
    return changed;
}

// Returns true when the field was new to the tree and false when it replaced one with the same id.
// The limit on variables is checked only for a new field, so a full list can still be edited.
bool VariableSettings::Store(JsonValue& tree, const JsonValue& changed) {
    const std::string id = TextOf(changed, "id");
    const bool existed = Has(tree, id);
    if (!existed)
        CheckRoom(tree);
    // All edits go to a copy that is moved into `tree` only after Validate returns. If it throws,
    // the caller's tree is untouched.
    JsonValue next = tree;
    JsonValue& variables = Variables(next);
    auto& items = variables.Items();
    const auto same = std::find_if(items.begin(), items.end(),
                                   [&](const JsonValue& v) { return TextOf(v, "id") == id; });
    // The old record is removed and the changed one goes to the end of the array, so an edited
    // field does not keep its position.
    if (same != items.end())
        items.erase(same);
    variables.Push(changed);
    // The document rules decide (a shelf life past its unit's maximum among them); a
    // refusal keeps the tree as it was.
    DocumentFields::Validate(next);
    tree = std::move(next);
    return !existed;
}

std::string VariableSettings::Add(JsonValue& tree, std::string_view kind) {
    // Checked before anything is built or written, so a full list throws with the tree unchanged.
    CheckRoom(tree);
    JsonValue made = FieldDrop::NewField(kind, FieldDrop::UniqueName(tree, FieldDrop::DefaultName(kind)));
    // Read before the move below, which leaves `made` without usable contents.
    const std::string id = TextOf(made, "id");
    Variables(tree).Push(std::move(made));
    return id;
}

std::string VariableSettings::TextWithout(std::string_view text, std::string_view token) {
    std::string out;
    size_t at = 0;
    // An empty token would be found at every position without moving forward, so the loop is
    // skipped for it and the text is only trimmed.
    while (!token.empty()) {
        const size_t found = text.find(token, at);
        if (found == std::string_view::npos)
            break;
        out.append(text.substr(at, found - at));
        // Only the spaces that meet where the token stood close up; the user's own double
        // spaces elsewhere stay as typed.
        size_t before = 0;
        // Counted in the output, not in the source text, so a space kept from an earlier removal
        // is included when two tokens stand close together.
        while (before < out.size() && out[out.size() - 1 - before] == ' ')
            ++before;
        size_t after = found + token.size();
        size_t following = 0;
        while (after + following < text.size() && text[after + following] == ' ')
            ++following;
        // Two or more spaces around the token become one: removing T from "a T b" leaves "a b". A
        // single space on one side stays, so "a T, b" becomes "a , b".
        if (before + following >= 2) {
            out.resize(out.size() - before);
            out += ' ';
            at = after + following;
        } else {
            at = after;
        }
    }
    out.append(text.substr(at));
    return TextForms::TrimWhiteSpace(out);
}

// Returns false, with the tree untouched, when no variable has the id. Otherwise it first takes
// the variable's token out of the elements and then removes the variable itself.
bool VariableSettings::Delete(JsonValue& tree, std::string_view id, std::string_view replacement) {
    std::string name;
    bool found = false;
    for (const JsonValue* variable : DocumentFields::List(tree))
        if (TextOf(*variable, "id") == id) {
            name = TextOf(*variable, "name");
            found = true;
            break;
        }
    if (!found)
        return false;
    // Elements refer to a variable by a token made from its name, not by its id, so the name has
    // to be found before the record is removed.
    const std::string token = DocumentFields::Token(name);
    if (JsonValue* elements = tree.Find("elements"); elements && elements->IsArray()) {
        auto& items = elements->Items();
        for (size_t i = 0; i < items.size();) {
            JsonValue& element = items[i];
            const std::optional<std::string_view> slot = DocumentFields::Slot(element);
            const std::string value = slot ? TextOf(element, *slot) : std::string();
            if (!slot || value.find(token) == std::string::npos) {
                ++i;
                continue;
            }
            const bool text = *slot == "text";
            // In a "text" slot the token is cut out and the spaces close up; in other slots
            // `replacement` takes its place.
            const std::string after =
                text ? TextWithout(value, token)
                     : TextForms::TrimWhiteSpace(TextForms::ReplaceAll(value, token, replacement));
            // A text element left with nothing to show is removed. The index stays put, because
            // the next element has moved into this position. Elements with other slots are kept
            // even when their value ends up empty.
            if (text && after.empty()) {
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            element.Set(std::string(*slot), JsonValue::String(after));
            ++i;
        }
    }
    JsonValue& variables = Variables(tree);
    auto& items = variables.Items();
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const JsonValue& v) { return TextOf(v, "id") == id; }),
                items.end());
    // The last deletion removes the key too, so no empty array is left in the document.
    if (items.empty())
        tree.Remove("variables");
    return true;
}

std::string VariableSettings::DeletedMessage(std::string_view name) {
    return "Переменная «" + std::string(name) + "» удалена. " + KeyHints::kUndo;
}

// Returns none on success and otherwise the text to show. `seen` is the number the new start is
// meant to replace; it goes through Compared into the change, and a false result from Exchange is
// reported as a busy counter.
std::optional<std::string> VariableSettings::StoreStart(const FieldCounterStore& store,
                                                        const JsonValue& counter, int64_t start,
                                                        int64_t seen) {
    try {
        const FieldCounterStore::Change change{counter, store.Compared(counter, seen), start};
        if (!store.Exchange({change}, true, std::nullopt, std::nullopt))
            return std::string(FieldChecks::kStoreFailed) + FieldChecks::kCounterBusy;
        return std::nullopt;
    } catch (const PraloError& e) {
        return std::string(FieldChecks::kStoreFailed) + R::Error(&e);
    } catch (const IoError& e) {
        return std::string(FieldChecks::kStoreFailed) + R::Error(&e);
    } catch (const InvalidDataError& e) {
        return std::string(FieldChecks::kStoreFailed) + R::Error(&e);
    }
}

}  // namespace daduz
