/*
 * Gives each label of an output run its counter numbers and marking codes, and bakes them into a
 * copy of the label's document. Take works in label order and returns a map from variable id to
 * number; Apply later turns that map into a finished document. For a counter the number is the
 * value to print, for a marking code it is an index into the run's list for that variable. The
 * export methods then tie the run's numbers and codes to one output file: reserve, then finish or
 * cancel, all under the same job id.
 */
#include "codes/FieldNumbering.h"

#include <stdexcept>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/HexText.h"
#include "core/base/Sha256.h"
#include "core/culture/PrintClock.h"
#include "core/storage/SafeFiles.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"

namespace daduz {

// The id is "print-" plus the GUID's hexadecimal digits, the form FieldCounterStore::IsJobId
// describes for reservations and output records.
FieldNumbering::FieldNumbering(FieldCounterStore counters)
    : store_(std::move(counters)), jobId_("print-" + Guid::New().Hex()) {}

FieldNumbering::FieldNumbering(FieldCounterStore counters, HonestCodeStore codes)
    : store_(std::move(counters)), codeStore_(std::move(codes)),
      jobId_("print-" + Guid::New().Hex()) {}

// The members are initialised in their declaration order, and job_ is declared after owner_ and
// jobId_, so both are copied out of the job before it is moved from. Moving job_ ahead of them in
// the class would leave them reading a moved-from job.
FieldNumbering::FieldNumbering(ReprintJob job)
    : store_(FieldCounterStore::Default()), codeStore_(HonestCodeStore()), owner_(job.Owner),
      jobId_(job.Id), job_(std::move(job)) {}

bool FieldNumbering::Needed(const JsonValue& document) const {
    for (const JsonValue* field : DocumentFields::List(document)) {
        if (DocumentFields::IsNumbered(*field)) {
            return true;
        }
    }
    // The visitor returns false at the first written-in code, and MatrixValues reports that it was
    // stopped, so true here means that at least one such code exists.
    return VariableMatrix(document) ||
           MatrixValues(document, [](const WrittenCode&) { return false; });
}

void FieldNumbering::ValidateMarkPlacement(const JsonValue& document) const {
    for (const JsonValue* field : DocumentFields::List(document)) {
        if (DocumentFields::IsHonestSign(*field)) {
            // The returned list is dropped: the call is made for the InvalidDataError it throws on
            // a badly placed variable.
            VisibleMatrices(document, *field);
        }
    }
}

// Counters go first because the bake below looks up each counter's number with at(), which throws
// for an id not yet taken.
std::map<std::string, int64_t> FieldNumbering::Take(const JsonValue& document) {
    ++count_;
    std::map<std::string, int64_t> numbers;
    std::optional<std::map<std::string, int64_t>> stored;
    for (const JsonValue* field : DocumentFields::List(document)) {
        if (DocumentFields::IsCounter(*field)) {
            TakeCounter(*field, numbers, stored);
        }
    }
    // A matrix built of other variables shows what this label prints: those are baked first
    // (counters at this label's numbers), so that a marking code they make is taken as
    // written in.
    if (VariableMatrix(document)) {
        // One moment serves the whole label, so that all its time-dependent fields agree.
        const PrintMoment moment = PrintClock::Now();
        const std::optional<JsonValue> baked =
            DocumentFields::Fix(document, [&](const JsonValue& field) -> std::optional<std::string> {
                if (DocumentFields::IsHonestSign(field)) {
                    return std::nullopt;
                }
                if (DocumentFields::IsCounter(field)) {
                    return DocumentFields::Value(field, moment, numbers.at(ValueRules::S(field, "id")));
                }
                return DocumentFields::Value(field, moment);
            });
        if (baked) {
            if (std::unique_ptr<JsonValue> templ = MakeTemplate(*baked)) {
                // The size is read before the push, so it is the index of the template about to be
                // added: with two kept already, the new one gets 2. ApplyTo reaches it through
                // this number.
                numbers[std::string(kTemplateKey)] = static_cast<int64_t>(labelTemplates_.size());
                labelTemplates_.push_back(std::move(templ));
                // The template is passed from its place in labelTemplates_, not from a local: it
                // is held by pointer, so its address stays the same when the vector grows.
                TakeCodes(*labelTemplates_.back(), numbers);
                return numbers;
            }
        }
    }
    TakeCodes(document, numbers);
    return numbers;
}

void FieldNumbering::TakeCounter(const JsonValue& field, std::map<std::string, int64_t>& numbers,
                                 std::optional<std::map<std::string, int64_t>>& stored) {
    const std::string& id = ValueRules::S(field, "id");
    auto it = counters_.find(id);
    if (it == counters_.end()) {
        // The store is read once per run, when the first label meets a counter.
        if (!stored) {
            stored = store_.Read();
        }
        const auto known = stored->find(id);
        // Later labels find this entry and go on from First, without looking at the store again.
        // The field is copied, so End still works when the document is gone.
        it = counters_
                 .emplace(id, Counter{field,
                                      known != stored->end() ? known->second
                                                             : DocumentFields::Start(field),
                                      0})
                 .first;
    }
    Counter& counter = it->second;
    int64_t number = 0;
    try {
        // First is fixed and only Counted grows: the first label with this counter asks for 0
        // steps after First, the third for 2.
        number = DocumentFields::After(counter.Field, counter.First, counter.Counted);
    } catch (const InvalidDataError&) {
        // A number that cannot be computed is treated as one past the ceiling, so that it ends in
        // the same message as one that is merely too large.
        number = DocumentFields::kCounterCeiling + 1;
    } catch (const std::overflow_error&) {
        number = DocumentFields::kCounterCeiling + 1;
    }
    if (number > DocumentFields::kCounterCeiling) {
        throw InvalidDataError("Счётчик «" + ValueRules::S(counter.Field, "name") +
                               "» превысит наибольший номер");
    }
    // Reached only by a number within the ceiling; a refused one leaves neither an entry in the
    // map nor a step in Counted.
    numbers[id] = number;
    ++counter.Counted;
}

// No value and an empty list differ: no value sends the label through Take, an empty list means a
// label that takes no numbers. The pointers lead into the document, which must stay alive and
// unchanged while they are used.
std::optional<std::vector<const JsonValue*>> FieldNumbering::OnlyCounters(
    const JsonValue& document) {
    // As Take would find them: a matrix baked from variables, a code written in (which
    // makes the document a template of its own) or a code field each take more than
    // counters.
    if (VariableMatrix(document) || MatrixValues(document, [](const WrittenCode&) { return false; })) {
        return std::nullopt;
    }
    std::vector<const JsonValue*> counters;
    for (const JsonValue* field : DocumentFields::List(document)) {
        if (DocumentFields::IsHonestSign(*field)) {
            return std::nullopt;
        }
        if (DocumentFields::IsCounter(*field)) {
            counters.push_back(field);
        }
    }
    return counters;
}

void FieldNumbering::TakeEach(std::span<const JsonValue* const> labels,
                              const std::function<void(std::map<std::string, int64_t>&&)>& taken) {
    // By identity: every document lives through the call, so no address is another's.
    std::unordered_map<const JsonValue*, std::optional<std::vector<const JsonValue*>>> seen;
    for (const JsonValue* label : labels) {
        auto it = seen.find(label);
        if (it == seen.end()) {
            it = seen.emplace(label, OnlyCounters(*label)).first;
        }
        if (!it->second) {
            taken(Take(*label));
            continue;
        }
        // Take raises count_ itself, so only this shorter path does it here. Both paths advance
        // the same counters_, so mixed labels still number in order.
        ++count_;
        std::map<std::string, int64_t> numbers;
        std::optional<std::map<std::string, int64_t>> stored;
        for (const JsonValue* field : *it->second) {
            TakeCounter(*field, numbers, stored);
        }
        taken(std::move(numbers));
    }
}

JsonValue FieldNumbering::Apply(const JsonValue& document,
                                const std::map<std::string, int64_t>& numbers) const {
    return Apply(document, document, numbers);
}

JsonValue FieldNumbering::Apply(const JsonValue& document, const JsonValue& copy,
                                const std::map<std::string, int64_t>& numbers) const {
    const JsonValue* source = &copy;
    // A label's own template wins over the one shared by its design. The shared one is looked up
    // by the address of `document`, since `copy` lives elsewhere and would never match.
    if (auto own = numbers.find(std::string(kTemplateKey)); own != numbers.end()) {
        source = labelTemplates_.at(static_cast<size_t>(own->second)).get();
    } else if (auto templ = templates_.find(&document); templ != templates_.end()) {
        source = templ->second.get();
    }
    return ApplyTo(*source, numbers);
}

JsonValue FieldNumbering::ApplyTo(const JsonValue& source,
                                  const std::map<std::string, int64_t>& numbers) const {
    // Counters and codes in one pass: one copy of the document per label.
    std::optional<JsonValue> baked =
        DocumentFields::Fix(source, [&](const JsonValue& field) -> std::optional<std::string> {
            const std::string& id = ValueRules::S(field, "id");
            if (DocumentFields::IsCounter(field)) {
                auto hit = numbers.find(id);
                // A counter without a number in the map shows its start value.
                return DocumentFields::CounterText(
                    field, hit != numbers.end() ? hit->second : DocumentFields::Start(field));
            }
            if (!DocumentFields::IsHonestSign(field)) {
                return std::nullopt;
            }
            auto number = numbers.find(id);
            auto list = codes_.find(id);
            // The index must lie inside the list: with three codes, 2 is the last that is
            // accepted, and 3 gives no text.
            if (number == numbers.end() || list == codes_.end() || number->second < 0 ||
                static_cast<size_t>(number->second) >= list->second.List.size()) {
                return std::nullopt;
            }
            return list->second.List[static_cast<size_t>(number->second)];
        });
    return baked ? std::move(*baked) : source;
}

int64_t FieldNumbering::End(const std::string& id) const {
    const Counter& counter = counters_.at(id);
    // After three labels Counted is 3, while the labels themselves used 0, 1 and 2 steps, so this
    // is the first number left over. An id the run never took throws from at().
    return DocumentFields::After(counter.Field, counter.First, counter.Counted);
}

std::optional<JsonValue> FieldNumbering::Number(const JsonValue& document) {
    if (!Needed(document)) {
        return std::nullopt;
    }
    return Apply(document, Take(document));
}

void FieldNumbering::RememberSelectedLayout(const JsonValue& layout, const JsonValue& document,
                                            const JsonValue& element) {
    if (codes_.empty()) {
        return;
    }
    const JsonValue& templ = taken_.size() == 1 ? *taken_.front().Template : Template(document);
    const std::string& id = ValueRules::S(element, "id");
    const JsonValue* found = nullptr;
    // All elements are counted instead of stopping at the first, so that a duplicate id is refused
    // just like a missing one.
    int matches = 0;
    if (const JsonValue* elements = templ.Find("elements"); elements && elements->IsArray()) {
        for (const JsonValue& e : elements->Items()) {
            if (e.IsObject() && ValueRules::S(e, "id") == id) {
                found = &e;
                ++matches;
            }
        }
    }
    if (matches != 1) {
        throw InvalidDataError("Выберите один штрихкод");
    }
    JsonValue remembered = layout;
    if (JsonValue* elements = remembered.Find("elements");
        elements && elements->IsArray() && elements->Size() > 0) {
        if (const JsonValue* value = found->Find("barcodeValue")) {
            (*elements)[0].Set("barcodeValue", *value);
        }
    }
    // The template's variables go along with the value, because written-in codes became variables
    // there and the layout's own list need not have them.
    if (const JsonValue* variables = templ.Find("variables")) {
        remembered.Set("variables", *variables);
    }
    layout_ = std::move(remembered);
}

void FieldNumbering::ReserveExport(const std::string& file, const std::string& stage,
                                   std::string_view bytes) {
    if (!Any()) {
        return;
    }
    Sha256 digest;
    digest.Update(bytes);
    const std::string hex = digest.HexDigest(HexText::Case::Upper);
    if (ExportsMarks()) {
        HonestCodeStore::ExportReservation record;
        record.File = file;
        record.Digest = hex;
        record.History = FullRecord();
        record.Staging = SafeFiles::Name(stage);
        // Set before Reserve and cleared if it throws, so that a later finish or cancel does not
        // settle a reservation that was not made.
        export_ = std::move(record);
        try {
            Reserve(bytes);
        } catch (...) {
            export_.reset();
            throw;
        }
        return;
    }
    ReserveDigestedExport(file, stage, hex);
}

void FieldNumbering::ReserveDigestedExport(const std::string& file, const std::string& stage,
                                           const std::string& digest) {
    if (!Any()) {
        return;
    }
    // A marked export seals a copy of its bytes with its codes: it needs them whole.
    if (ExportsMarks()) {
        throw std::logic_error("a marked export is reserved with its bytes");
    }
    // Past both checks the run has counters and no codes. The target's identity is taken now,
    // before the staging file is moved onto it, so that recovery can tell whether the move
    // happened.
    ExchangeCounters(jobId_, FieldCounterStore::Output{file, stage, digest, false,
                                                       FieldCounterStore::TargetIdentity(file)});
}

bool FieldNumbering::FinishExport() {
    if (export_) {
        // The file is published and carries its codes: they are used, the counters kept.
        return CodeStore().FinishExport(jobId_, store_);
    }
    if (!counters_.empty()) {
        store_.SettleExport(jobId_, true);
    }
    return true;
}

// Takes the same branch as FinishExport: a marked export is undone through the code store, which
// is handed the counter store too, and a counter-only one through recovery of its own record.
void FieldNumbering::CancelFileExport() {
    if (export_) {
        CodeStore().CancelExport(jobId_, store_);
        return;
    }
    if (!counters_.empty()) {
        store_.RecoverOwnOutput(jobId_);
    }
}

int FieldNumbering::WithExportLock(const std::function<int()>& action) {
    // The choice rests on the run's codes and not on export_, so the lock can be taken before the
    // reservation exists. A run with nothing to reserve runs the action without a lock.
    if (ExportsMarks()) {
        return CodeStore().WithLock(action);
    }
    if (counters_.empty()) {
        return action();
    }
    return store_.WithOutputLock(jobId_, action);
}

}  // namespace daduz
