/*
 * Converts a print job to and from JSON, checks that its parts agree, and works out what a given
 * label carries: its document, codes and counter numbers. FromJson ends with Validate, so the
 * per-label methods can count on matching field ids and full code lists; after a change in memory
 * that holds only once Validate has passed again. Label positions are 0-based indexes, except in
 * Numbers and the in-flight bounds, which count from 1. Counters and codes are kept in maps, so
 * fields come out in order of their ids.
 */
#include "codes/PrintJob.h"

#include <algorithm>
#include <limits>
#include <set>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/document/CompleteValues.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

constexpr std::string_view kStates[] = {"running", "stopped", "done", "closed"};

[[noreturn]] void Unknown() {
    throw InvalidDataError("неизвестный формат");
}

[[noreturn]] void Wrong(std::string_view group) {
    throw InvalidDataError("неверные значения: " + std::string(group));
}

// Both bounds are inclusive. A number that ToInt64 cannot deliver fails just like one out of
// range.
int64_t Integer(const JsonValue& value, std::string_view key, int64_t low, int64_t high) {
    const auto n = value.IsNumber() ? value.ToInt64() : std::nullopt;
    if (!n || *n < low || *n > high) {
        throw InvalidDataError("неверное целое число «" + std::string(key) + "»");
    }
    return *n;
}

int32_t Int32Member(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    if (value == nullptr) {
        throw InvalidDataError("нет значения «" + std::string(key) + "»");
    }
    // The range check makes the cast lossless: 2147483648 is refused instead of wrapping to a
    // negative number.
    return static_cast<int32_t>(Integer(*value, key, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()));
}

std::optional<int32_t> OptionalInt32(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    // ToJson writes null for an unset value, so null and an absent member have to mean the same
    // here.
    if (value == nullptr || value->IsNull()) {
        return std::nullopt;
    }
    return Int32Member(node, key);
}

// Only an absent member counts as false; a null is present and not a boolean, so it is refused.
bool Flag(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    if (value == nullptr) {
        return false;
    }
    if (!value->IsBool()) {
        throw InvalidDataError("неверное значение «" + std::string(key) + "»");
    }
    return value->AsBool();
}

// PrintJobStore builds file names from the id, and this alphabet leaves no room for slashes, dots
// or dashes.
bool AsciiId(std::string_view id) {
    return !id.empty() && id.size() <= PrintJob::kMaxIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// Covers the control codes below 0x20 and the block from DEL (0x7F) to 0x9F; 0xA0 no longer
// counts.
bool HasControl(std::string_view text) {
    bool control = false;
    Utf8::ForEachCodePoint(
        text, [&](char32_t c) { control = control || c < 0x20 || (c >= 0x7F && c <= 0x9F); });
    return control;
}

// The pointers lead into the document, so they hold only as long as it exists unchanged.
std::vector<const JsonValue*> FieldsOf(const JsonValue& document, bool (*kind)(const JsonValue&)) {
    std::vector<const JsonValue*> out;
    for (const JsonValue* field : DocumentFields::List(document)) {
        if (kind(*field)) {
            out.push_back(field);
        }
    }
    return out;
}

}  // namespace

PrintJob PrintJob::FromJson(const JsonValue& node) {
    const JsonValue* version = node.Find("version");
    const JsonValue* document = node.Find("document");
    const JsonValue* first = node.Find("firstNumbers");
    // Settles the format before any other member is read, so a file of another version fails as
    // unknown and not over some missing value.
    if (version == nullptr || !version->IsNumber() || version->ToInt64() != 1 ||
        document == nullptr || !document->IsObject() || first == nullptr || !first->IsObject()) {
        Unknown();
    }
    PrintJob job;
    job.Id = ValueRules::S(node, "id");
    job.Title = ValueRules::S(node, "title");
    const std::string& created = ValueRules::S(node, "created");
    const auto moment = DateTimeOffset::Parse(created);
    if (!moment) {
        throw InvalidDataError("неверная дата создания «" + created + "»");
    }
    job.Created = *moment;
    job.Queue = ValueRules::S(node, "queue");
    job.Total = Int32Member(node, "total");
    job.Sent = Int32Member(node, "sent");
    job.InFlightFirst = OptionalInt32(node, "inFlightFirst");
    job.InFlightLast = OptionalInt32(node, "inFlightLast");
    job.State = ValueRules::S(node, "state");
    job.Document = *document;
    for (const auto& [key, value] : first->Members()) {
        // Takes the whole 64-bit range; Validate later refuses negative numbers and those beyond
        // the ceiling.
        job.FirstNumbers[*key] = Integer(value, *key, std::numeric_limits<int64_t>::min(),
                                         std::numeric_limits<int64_t>::max());
    }
    job.Reserved = Flag(node, "reserved");
    job.CodesRemoved = Flag(node, "codesRemoved");
    // Without a codes object the map stays empty. Validate then accepts the job only if its
    // document has no marking-code fields or the codes are marked as removed.
    if (const JsonValue* codes = node.Find("codes"); codes != nullptr && codes->IsObject()) {
        for (const auto& [key, list] : codes->Members()) {
            if (!list.IsArray()) {
                throw InvalidDataError("неверный список кодов «" + *key + "»");
            }
            // Creates the entry even for an empty list, so the field id still takes part in the
            // comparison in Validate.
            std::vector<std::string>& out = job.Codes[*key];
            out.reserve(list.Size());
            for (const JsonValue& code : list.Items()) {
                if (!code.IsString()) {
                    throw InvalidDataError("неверный список кодов «" + *key + "»");
                }
                out.push_back(code.AsString());
            }
        }
    }
    job.Validate();
    return job;
}

JsonValue PrintJob::ToJson() const {
    const auto optional = [](const std::optional<int32_t>& v) {
        return v ? JsonValue::Integer(*v) : JsonValue::Null();
    };
    JsonValue first = JsonValue::MakeObject();
    for (const auto& [id, number] : FirstNumbers) {
        first.Set(id, JsonValue::Integer(number));
    }
    JsonValue codes = JsonValue::MakeObject();
    for (const auto& [id, list] : Codes) {
        JsonValue::Array items;
        items.reserve(list.size());
        for (const std::string& code : list) {
            items.push_back(JsonValue::String(code));
        }
        codes.Set(id, JsonValue::MakeArray(std::move(items)));
    }
    JsonValue out = JsonValue::MakeObject();
    out.Set("version", JsonValue::Integer(1));
    out.Set("id", JsonValue::String(Id));
    out.Set("title", JsonValue::String(Title));
    out.Set("created", JsonValue::String(Created.Text()));
    out.Set("queue", JsonValue::String(Queue));
    out.Set("total", JsonValue::Integer(Total));
    out.Set("sent", JsonValue::Integer(Sent));
    out.Set("inFlightFirst", optional(InFlightFirst));
    out.Set("inFlightLast", optional(InFlightLast));
    out.Set("state", JsonValue::String(State));
    out.Set("firstNumbers", std::move(first));
    out.Set("reserved", JsonValue::Bool(Reserved));
    out.Set("codesRemoved", JsonValue::Bool(CodesRemoved));
    out.Set("document", Document);
    // Written even when there are no codes: PrintJobStore::Save uses this member without checking
    // that it exists.
    out.Set("codes", std::move(codes));
    return out;
}

void PrintJob::Validate() const {
    if (!AsciiId(Id)) {
        Wrong("id");
    }
    if (Total < 1 || Total > kMaxTotal || Sent < 0 || Sent > Total) {
        Wrong("количество");
    }
    if (std::find(std::begin(kStates), std::end(kStates), State) == std::end(kStates)) {
        Wrong("состояние");
    }
    // Lengths are counted in UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as two.
    const size_t queueLength = Utf8::Utf16Length(Queue);
    if (queueLength < 1 || queueLength > kMaxQueueLength || HasControl(Queue)) {
        Wrong("состояние");
    }
    // The batch has to follow directly on what was sent. With 40 of 100 sent it starts at 41 and
    // ends between 41 and 100; once everything is sent, no batch can satisfy this.
    if (InFlightFirst.has_value() != InFlightLast.has_value() ||
        (InFlightFirst && (*InFlightFirst != int64_t{Sent} + 1 || *InFlightLast < *InFlightFirst ||
                           *InFlightLast > Total))) {
        Wrong("пачка в полёте");
    }
    if (!Document.IsObject()) {
        Wrong("документ");
    }
    CompleteValues::Validate(Document);
    std::set<std::string> counters;
    for (const JsonValue* field : FieldsOf(Document, DocumentFields::IsCounter)) {
        counters.insert(ValueRules::S(*field, "id"));
    }
    // The set and the map are sorted alike, so equal ids meet pairwise. The sizes come first
    // because this form of std::equal would otherwise run past the end of FirstNumbers. Passing
    // this check also means that the at() in the loop below finds every id.
    if (counters.size() != FirstNumbers.size() ||
        !std::equal(counters.begin(), counters.end(), FirstNumbers.begin(),
                    [](const std::string& id, const auto& entry) { return id == entry.first; })) {
        Wrong("счётчики");
    }
    for (const auto& [id, field] : CounterFields()) {
        const int64_t first = FirstNumbers.at(id);
        int64_t last = 0;
        try {
            // The last label lies Total - 1 steps after the first: with five labels that is index
            // 4. Overflow on the way is reported as wrong numbers.
            last = DocumentFields::After(*field, first, int64_t{Total} - 1);
        } catch (const InvalidDataError&) {
            Wrong("номера");
        } catch (const std::overflow_error&) {
            Wrong("номера");
        }
        if (first < 0 || last > DocumentFields::kCounterCeiling) {
            Wrong("номера");
        }
    }
    // Removed codes can no longer be matched with the document's fields, so the comparison below
    // is skipped; with marking-code fields present an empty map would fail it. Only finished
    // states may be in this condition.
    if (CodesRemoved) {
        if (!Codes.empty() || (State != "done" && State != "closed")) {
            Wrong("коды «Честного знака»");
        }
        return;
    }
    std::set<std::string> marks;
    for (const JsonValue* field : FieldsOf(Document, DocumentFields::IsHonestSign)) {
        marks.insert(ValueRules::S(*field, "id"));
    }
    bool same = marks.size() == Codes.size();
    for (const auto& [id, list] : Codes) {
        // Every list covers all labels, sent ones included, so that a label's index is also its
        // position in the list. With 500 labels and 200 sent, 500 entries are still needed.
        same = same && marks.count(id) != 0 && list.size() == static_cast<size_t>(Total) &&
               std::all_of(list.begin(), list.end(), [](const std::string& code) {
                   const size_t n = Utf8::Utf16Length(code);
                   return n >= 1 && n <= kMaxCodeLength;
               });
    }
    if (!same) {
        Wrong("коды «Честного знака»");
    }
}

// A job that is still "running" with everything sent is not unfinished, because no label is left
// to resume.
bool PrintJob::Unfinished() const {
    return (State == "running" || State == "stopped") && Sent < Total;
}

// Once the codes are removed, a job without counters no longer varies, and Daduz returns its
// document as it stands.
bool PrintJob::Varies() const {
    return !FirstNumbers.empty() || !Codes.empty();
}

std::map<std::string, const JsonValue*> PrintJob::CounterFields() const {
    std::map<std::string, const JsonValue*> out;
    for (const JsonValue* field : FieldsOf(Document, DocumentFields::IsCounter)) {
        // If two fields share an id, the first one stays.
        out.emplace(ValueRules::S(*field, "id"), field);
    }
    return out;
}

// Index 0 gives the first number itself. Index Total is one past the last label and gives the
// number that would come next. A field without a first number makes at() throw.
int64_t PrintJob::NumberAt(const JsonValue& field, int64_t index) const {
    return DocumentFields::After(field, FirstNumbers.at(ValueRules::S(field, "id")), index);
}

JsonValue PrintJob::Daduz(int32_t index) const {
    if (index < 0 || index >= Total) {
        throw std::out_of_range("label index outside the job");
    }
    if (!Varies()) {
        return Document;
    }
    std::map<std::string, int64_t> numbers;
    for (const auto& [id, field] : CounterFields()) {
        numbers[id] = NumberAt(*field, index);
    }
    // When FixCounters returns nothing, the document goes on unchanged to the codes.
    JsonValue document = DocumentFields::FixCounters(Document, numbers).value_or(Document);
    std::map<std::string, std::string> codes;
    for (const auto& [id, list] : Codes) {
        codes[id] = list.at(static_cast<size_t>(index));
    }
    if (auto marked = DocumentFields::FixHonest(document, codes)) {
        return std::move(*marked);
    }
    return document;
}

std::vector<std::string> PrintJob::CodesOf(int32_t from, int32_t to) const {
    std::vector<std::string> out;
    // An empty or reversed range gives an empty list even outside the job: 5 to 5 of 3 labels is
    // fine, while -1 to 2 throws.
    if (from < 0 || to > Total || from >= to) {
        if (from >= to) {
            return out;
        }
        throw std::out_of_range("label range outside the job");
    }
    for (const auto& [id, list] : Codes) {
        // With fields a and b, labels 10 to 12 give a10, a11, b10, b11.
        out.insert(out.end(), list.begin() + from, list.begin() + to);
    }
    return out;
}

std::vector<FieldCounterStore::Change> PrintJob::Move(int32_t from, int32_t to) const {
    std::vector<FieldCounterStore::Change> out;
    for (const auto& [id, field] : CounterFields()) {
        // As `to` is exclusive, the second number belongs to the first label after the range:
        // moving from 0 to 3 reports the numbers at indexes 0 and 3.
        out.push_back({*field, NumberAt(*field, from), NumberAt(*field, to)});
    }
    return out;
}

// Row 1 is index 0. Without counters the text is empty.
std::string PrintJob::Numbers(int32_t row) const {
    std::string out;
    for (const auto& [id, field] : CounterFields()) {
        if (!out.empty()) {
            out += ", ";
        }
        out += "«" + ValueRules::S(*field, "name") + "» " +
               DocumentFields::CounterText(*field, NumberAt(*field, int64_t{row} - 1));
    }
    return out;
}

}  // namespace daduz
