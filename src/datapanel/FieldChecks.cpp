/*
 * Turns what was typed into the field dialogs into a changed copy of the field's JSON, or into one
 * problem keyed by the row it concerns. The builders check the name through NameProblem before the
 * other rows, and the passed field stays as it was because the new values go into a copy. A
 * counter takes two further steps: CounterPreview shows the numbers an accepted candidate would
 * give, and StoreNext writes the next number to the counter store, which is separate from the
 * field's JSON. The rest works out captions, titles and selection lists from its arguments alone.
 */
#include "datapanel/FieldChecks.h"

#include <algorithm>
#include <map>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/culture/R.h"
#include "core/culture/RussianCulture.h"
#include "core/document/DocumentFields.h"
#include "core/document/DocumentText.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

// Field stays empty, so Ok() is false and CounterPreview answers with the dash.
FieldChecks::Candidate Refused(std::string key, std::string message) {
    FieldChecks::Candidate c;
    c.Trouble = FieldChecks::Problem{std::move(key), std::move(message)};
    return c;
}

}  // namespace

std::string FieldChecks::NameMessage() {
    return "Название: от 1 до 40 знаков, без фигурных скобок и пробелов по краям.";
}

// The limit in the text comes from the constant that Counter checks against, so changing kMaxStep
// changes both together.
std::string FieldChecks::StepMessage() {
    return "Шаг: целое число от 1 до " + RussianCulture::Grouped(kMaxStep) + ".";
}

std::string FieldChecks::StartMessage() {
    return "Начальный номер: целое число от 0 до " + RussianCulture::Grouped(DocumentFields::kCounterCeiling) + ".";
}

std::string FieldChecks::AmountMessage(int64_t max) {
    return "Срок: целое число от 0 до " + std::to_string(max) + ".";
}

std::optional<int64_t> FieldChecks::Whole(std::string_view text, int64_t max) {
    // More digits than the limit has cannot be within it; stopping here keeps the sum
    // from wrapping on a 30-digit paste.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Leading zeros go before the digits are counted, so "007" with a limit of 12 gives 7 although
    // it is longer than the limit. For "000" the search finds nothing, min() turns npos into the
    // text's size, and the empty rest sums to 0; substr(npos) would throw.
    const std::string_view significant = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    if (significant.size() > std::to_string(max).size())
        return std::nullopt;
    int64_t value = 0;
    for (const char c : significant)
        value = value * 10 + (c - '0');
    // An equal number of digits can still be too much: with a limit of 12, "13" passes the length
    // test and is refused here.
    if (value > max)
        return std::nullopt;
    return value;
}

// `others` must leave out the field being edited, or its own unchanged name would be reported as
// taken. Names are compared byte for byte, so a difference in case makes another name. Validity
// comes first and decides the message when both tests would fail.
std::optional<FieldChecks::Problem> FieldChecks::NameProblem(std::string_view name,
                                                            const Names& others) {
    if (!DocumentFields::ValidName(name))
        return Problem{"name", NameMessage()};
    if (std::find(others.begin(), others.end(), name) != others.end())
        return Problem{"name", kDuplicate};
    return std::nullopt;
}

FieldChecks::Candidate FieldChecks::Date(const JsonValue& field, const Names& others,
                                         std::string_view name, std::string_view format,
                                         std::string_view amount, std::string_view unit) {
    // Problems are gathered here instead of returning at the first one; the copy is built in
    // either case and handed over only when there was no trouble. The format is stored as given,
    // without a check.
    Candidate c;
    c.Trouble = NameProblem(name, others);
    JsonValue copy = field;
    copy.Set("name", JsonValue::String(std::string(name)));
    copy.Set("format", JsonValue::String(std::string(format)));
    // The kind is read from the field itself. For the other kinds amount and unit are ignored, and
    // the copy keeps whatever offset members the field had.
    if (ValueRules::S(field, "kind") == "bestBefore") {
        const int64_t max = DocumentFields::MaxOffsetIn(unit);
        const std::optional<int64_t> taken = Whole(amount, max);
        // There is room for one problem, so a name problem found earlier is kept and the amount is
        // not reported.
        if (!taken && !c.Trouble)
            c.Trouble = Problem{"amount", AmountMessage(max)};
        // The 0 for a refused amount does not get out: in that case Trouble is set and the copy is
        // dropped below.
        copy.Set("offsetAmount", JsonValue::Integer(taken.value_or(0)));
        copy.Set("offsetUnit", JsonValue::String(std::string(unit)));
    }
    if (!c.Trouble)
        c.Field = std::move(copy);
    return c;
}

std::vector<std::pair<std::string, std::string>> FieldChecks::DateKinds(
    std::string_view own, const std::vector<std::string>& labelKinds) {
    static constexpr std::pair<std::string_view, std::string_view> kAll[] = {
        {"printDate", "Дата печати"},
        {"printTime", "Время печати"},
        {"bestBefore", "Годен до (дата + срок)"}};
    std::vector<std::pair<std::string, std::string>> kinds;
    for (const auto& [kind, caption] : kAll) {
        const bool onLabel =
            std::find(labelKinds.begin(), labelKinds.end(), kind) != labelKinds.end();
        // Keeping `own` lets an existing field show its current kind although that kind is on the
        // label. With own "printTime" and both print kinds on the label, the list is printTime and
        // bestBefore.
        if (kind == own || kind == "bestBefore" || !onLabel)
            kinds.emplace_back(std::string(kind), std::string(caption));
    }
    return kinds;
}

// Returns at the first refused row, so the order name, start, step, digits, next decides which
// problem is shown when several rows are wrong.
FieldChecks::Candidate FieldChecks::Counter(const JsonValue& field, const Names& others,
                                            std::string_view name, std::string_view start,
                                            std::string_view step, std::string_view digits,
                                            std::string_view next) {
    if (std::optional<Problem> p = NameProblem(name, others))
        return Refused(p->Key, p->Message);
    const std::string ceiling = RussianCulture::Grouped(DocumentFields::kCounterCeiling);
    const std::optional<int64_t> s = Whole(start, DocumentFields::kCounterCeiling);
    if (!s)
        return Refused("start", StartMessage());
    const std::optional<int64_t> st = Whole(step, kMaxStep);
    // Whole has no lower limit but 0, so a step of 0 has to be refused here; with it the counter
    // would stay on the same number.
    if (!st || *st < 1)
        return Refused("step", StepMessage());
    const std::optional<int64_t> d = Whole(digits, kMaxDigits);
    if (!d)
        return Refused("digits", "Цифр: от 0 до " + std::to_string(kMaxDigits) + ".");
    const std::optional<int64_t> n = Whole(next, DocumentFields::kCounterCeiling);
    if (!n)
        return Refused("next", "Следующий номер: целое число от 0 до " + ceiling + ".");
    Candidate c;
    JsonValue copy = field;
    copy.Set("name", JsonValue::String(std::string(name)));
    copy.Set("start", JsonValue::Integer(*s));
    copy.Set("step", JsonValue::Integer(*st));
    copy.Set("digits", JsonValue::Integer(*d));
    c.Field = std::move(copy);
    // The next number travels beside the field and not in its JSON, because StoreNext puts it into
    // the counter store.
    c.Next = *n;
    return c;
}

std::string FieldChecks::CounterPreview(const Candidate& candidate) {
    if (!candidate.Field)
        return kNoValue;
    const JsonValue& counter = *candidate.Field;
    const int64_t step = DocumentFields::Step(counter);
    std::string text;
    // Next 5 with step 10 gives 5, 15 and 25, each written by CounterText.
    for (int64_t i = 0; i < 3; ++i) {
        // Next, step and ceiling are checked: the sum stays far inside 64 bits.
        const int64_t number = candidate.Next + i * step;
        // With a ceiling of 999 999 999 999, next 999 999 999 998 and step 1, two numbers are
        // listed and the third is replaced by the message. Counter has already held Next to the
        // ceiling, so at least one number stands before the dash.
        if (number > DocumentFields::kCounterCeiling)
            return text + " — " + DocumentFields::PastCeilingMessage(ValueRules::S(counter, "name"));
        if (i > 0)
            text += ", ";
        text += DocumentFields::CounterText(counter, number);
    }
    return text;
}

std::optional<std::string> FieldChecks::StoreNext(const FieldCounterStore& store,
                                                  const JsonValue& counter, int64_t next,
                                                  int64_t shownAtOpening) {
    // The three error types caught below become text for the dialog; other exceptions pass on to
    // the caller.
    try {
        // One read gives both the current number and the expected one of the swap.
        const std::map<std::string, int64_t> stored = store.Read();
        const auto known = stored.find(ValueRules::S(counter, "id"));
        // A counter that the store does not know yet stands at its start number.
        const int64_t current = known != stored.end() ? known->second : DocumentFields::Start(counter);
        // Compared with the store and not with what the dialog showed, so a number the counter has
        // reached meanwhile needs no write.
        if (next == current)
            return std::nullopt;
        // For a known counter the swap expects the number seen at opening, so it cannot overwrite
        // a move made since. Opened at 10, moved to 15 by a run, typed 20: the swap expects 10,
        // finds 15, and the busy message is returned. An unknown counter has no stored number to
        // compare, so its start is expected.
        const int64_t expected = known != stored.end() ? shownAtOpening : DocumentFields::Start(counter);
        const FieldCounterStore::Change change{counter, expected, next};
        if (!store.Exchange({change}, true, std::nullopt, std::nullopt))
            return std::string(kStoreFailed) + kCounterBusy;
        return std::nullopt;
    } catch (const PraloError& e) {
        return std::string(kStoreFailed) + R::Error(&e);
    } catch (const IoError& e) {  // access denied among them
        return std::string(kStoreFailed) + R::Error(&e);
    } catch (const InvalidDataError& e) {
        return std::string(kStoreFailed) + R::Error(&e);
    }
}

FieldChecks::Candidate FieldChecks::Column(const JsonValue& field, const Names& others,
                                           std::string_view name, std::string_view column,
                                           std::string_view sample) {
    if (std::optional<Problem> p = NameProblem(name, others))
        return Refused(p->Key, p->Message);
    // The trimmed text is both checked and stored, so blanks at the edges do not count towards the
    // limit and a name made of blanks is refused as empty. The sample is stored as typed, and may
    // be empty.
    const std::string trimmed = TextForms::TrimWhiteSpace(column);
    const size_t length = DocumentText::Length(trimmed);
    if (length == 0 || length > kMaxColumn || DocumentText::HasControl(trimmed))
        return Refused("column", kColumnMessage);
    if (DocumentText::Length(sample) > kMaxSample)
        return Refused("sample", kSampleMessage);
    Candidate c;
    JsonValue copy = field;
    copy.Set("name", JsonValue::String(std::string(name)));
    copy.Set("column", JsonValue::String(trimmed));
    copy.Set("sample", JsonValue::String(std::string(sample)));
    c.Field = std::move(copy);
    return c;
}

std::optional<std::string> FieldChecks::NameFromColumn(std::string_view column,
                                                       std::string_view currentName,
                                                       std::string_view lastFilled,
                                                       const Names& others) {
    const std::string t = TextForms::TrimWhiteSpace(column);
    // A name that differs from the last filled one was typed by hand and must not be overwritten.
    // If "Цена" was filled in and still stands, the column " Вес " gives "Вес"; if the user
    // changed it to "Масса", nothing is returned and the name stays.
    if (currentName != lastFilled || !DocumentFields::ValidName(t) ||
        std::find(others.begin(), others.end(), t) != others.end())
        return std::nullopt;
    return t;
}

FieldChecks::Candidate FieldChecks::Honest(const JsonValue& field, const Names& others,
                                           std::string_view name, std::string_view gtin,
                                           bool remark) {
    if (std::optional<Problem> p = NameProblem(name, others))
        return Refused(p->Key, p->Message);
    // Blanks around a pasted number are forgiven; what is validated is also what is stored.
    const std::string trimmed = TextForms::TrimWhiteSpace(gtin);
    if (!DocumentFields::ValidGtin(trimmed))
        return Refused("gtin", kGtinMessage);
    Candidate c;
    JsonValue copy = field;
    copy.Set("name", JsonValue::String(std::string(name)));
    copy.Set("gtin", JsonValue::String(trimmed));
    // The member exists only when true. Removing it instead of storing false keeps the field equal
    // to one that never had a remark, which matters to the deep comparison in
    // FieldInsertion::Changes.
    if (remark)
        copy.Set("remark", JsonValue::Bool(true));
    else
        copy.Remove("remark");
    c.Field = std::move(copy);
    return c;
}

std::vector<std::pair<std::string, std::string>> FieldChecks::ProductItems(
    const std::vector<HonestProduct>& products) {
    std::vector<std::pair<std::string, std::string>> items;
    for (const HonestProduct& p : products) {
        // This literal marks a product without a name, and the GTIN is shown in its place. The
        // comparison is exact, so the wording must match what the product list delivers.
        const std::string& caption = p.Name == "Название не указано" ? p.Gtin : p.Name;
        // The suffix keeps the keys apart when one GTIN is listed both with and without a remark.
        items.emplace_back(p.Remark ? p.Gtin + "/remark" : p.Gtin,
                           caption + " · свободно " + std::to_string(p.Free));
    }
    return items;
}

std::optional<size_t> FieldChecks::InitialProduct(const std::vector<HonestProduct>& products,
                                                  std::string_view gtin, bool remark) {
    if (products.empty())
        return std::nullopt;
    for (size_t i = 0; i < products.size(); ++i) {
        // Both must match: a field with a remark whose GTIN is listed only without one falls
        // through to the first product.
        if (products[i].Gtin == gtin && products[i].Remark == remark)
            return i;
    }
    return 0;
}

std::string FieldChecks::DeleteQuestion(std::string_view name) {
    return "Удалить поле «" + std::string(name) + "»?";
}

// An existing field is titled by its name whatever its kind; the kind counts for a new one, where
// the date kinds share the general title at the end.
std::string FieldChecks::Title(std::string_view kind, bool fresh, std::string_view name) {
    if (!fresh)
        return "Поле «" + std::string(name) + "»";
    if (kind == "counter")
        return "Новый счётчик";
    if (kind == "column")
        return "Новое поле из таблицы";
    if (kind == "honestSign")
        return "Новое поле «Код Честного знака»";
    return "Новое поле";
}

}  // namespace daduz
