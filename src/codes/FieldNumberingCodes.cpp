/*
 * Hands marking codes to the labels of a run and keeps those codes and the number counters in step
 * with their stores. TakeCodes draws one code per field for a label; where none is free it leaves
 * a sample text and a missing_ entry, which CoverFromPool and Refill can later turn into a real
 * code. Reserve then moves the codes from "free" to "reserved" and advances the counters, and
 * Release or Printed settles them after output. Codes, indices and used_ are shared by all these
 * steps, so a position in a variable's list must stay fixed once a label refers to it. When job_
 * is set, the codes come from that recorded job instead of the lists.
 */
#include <algorithm>
#include <atomic>

#include "codes/FieldNumbering.h"
#include "codes/HonestCodeData.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/culture/DateTimeOffset.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

// A code counts as a pack code when it is exactly 29 characters long and has no kGs in it. A
// 29-character code that contains kGs is therefore treated as the other kind, and CheckMatrix then
// asks for a different matrix.
bool PackCode(const std::string& code) {
    return code.size() == 29 && code.find(HonestCodeRules::kGs) == std::string::npos;
}

// JsonValue equality, quick for a tree and its copy: copies share their strings, and
// members that line up by name are the pairs the general comparison would match.
bool SameTree(const JsonValue& a, const JsonValue& b) {
    // Kinds are compared first because the accessors used below fit one kind each, and the switch
    // looks only at the kind of a.
    if (a.Kind() != b.Kind()) {
        return false;
    }
    switch (a.Kind()) {
        case JsonKind::String:
            // Copies share the string pointer, so the text is compared only when the pointers
            // differ.
            return a.SharedString() == b.SharedString() || *a.SharedString() == *b.SharedString();
        case JsonKind::Array: {
            const JsonValue::Array& ia = a.Items();
            const JsonValue::Array& ib = b.Items();
            if (ia.size() != ib.size()) {
                return false;
            }
            for (size_t i = 0; i < ia.size(); ++i) {
                if (!SameTree(ia[i], ib[i])) {
                    return false;
                }
            }
            return true;
        }
        case JsonKind::Object: {
            const JsonValue::Object& ma = a.Members();
            const JsonValue::Object& mb = b.Members();
            if (ma.size() != mb.size()) {
                return false;
            }
            for (size_t i = 0; i < ma.size(); ++i) {
                // All names are checked before any value. With members {x, y} against {y, x} the
                // pairs do not line up, so the whole object goes to the general comparison instead
                // of being reported as different.
                if (ma[i].first != mb[i].first && *ma[i].first != *mb[i].first) {
                    return JsonValue::DeepEquals(a, b);  // another order
                }
            }
            for (size_t i = 0; i < ma.size(); ++i) {
                if (!SameTree(ma[i].second, mb[i].second)) {
                    return false;
                }
            }
            return true;
        }
        default:
            return JsonValue::DeepEquals(a, b);
    }
}

// Limits value to 0..high: with high 5, a value of 7 gives 5 and -2 gives 0. high must not be
// negative, because std::clamp is undefined when its bounds cross; the callers pass list sizes and
// counted numbers.
int64_t Clamp(int64_t value, int64_t high) { return std::clamp<int64_t>(value, 0, high); }

// A matrix that shows a code holds exactly its variable's token and has the code's kind.
// A code of the other kind is named (its key, never the check part): the seller has to
// find it among the product's codes.
void CheckMatrix(const std::string& code, const std::string& kind, const std::string& value,
                 const std::string& token) {
    // The kind is tested before the value, so a matrix wrong in both ways reports the kind and
    // names the code. A pack code needs "dataMatrix", any other code needs "gs1DataMatrix".
    const bool pack = PackCode(code);
    if (kind != (pack ? "dataMatrix" : "gs1DataMatrix")) {
        throw InvalidDataError(std::string(FieldNumbering::kMatrixMismatch) + ": " +
                               (pack ? "код пачки " : "код ") + HonestCodeStore::StoredKey(code));
    }
    // The match is exact: a token with even one extra character around it is refused, since the
    // matrix would then hold more than the code.
    if (value != token) {
        throw InvalidDataError(std::string(FieldNumbering::kMatrixMismatch));
    }
}

}  // namespace

// The store is created on first use, so a run that takes no codes does not create one. The
// asynchronous methods that keep a pointer to it call this before they go to the background.
HonestCodeStore& FieldNumbering::CodeStore() {
    if (!codeStore_) {
        codeStore_.emplace();
    }
    return *codeStore_;
}

// Takes one code per shown field for one label and writes into numbers the code's index in its
// variable's list. That list grows by one entry whether a code was found or not, so indices stay
// aligned with labels; a shortage puts a sample text in the slot.
void FieldNumbering::TakeCodes(const JsonValue& document, std::map<std::string, int64_t>& numbers) {
    const JsonValue& templ = Template(document);
    std::shared_ptr<const JsonValue> shared;  // the run's copy of the template, once needed
    bool any = false;
    for (const JsonValue* field : DocumentFields::List(templ)) {
        if (!DocumentFields::IsHonestSign(*field)) {
            continue;
        }
        const std::string& id = ValueRules::S(*field, "id");
        const std::optional<std::string> literal = Literal(templ, id);
        const std::vector<const JsonValue*> matrices = VisibleMatrices(templ, *field);
        // A field that no visible matrix shows and that has no written-in code uses up nothing: it
        // adds neither demand nor shortage.
        if (matrices.empty() && !literal) {
            continue;
        }
        const std::string gtin = DocumentFields::Gtin(*field);
        const bool remark = AuthoringValues::Flag(*field, "remark", false);
        HonestCodeStore& store = CodeStore();
        // Demand is counted before the search for a code, so Summary can work out how many were
        // available as demand minus shortage.
        ++demand_[gtin];
        // The organisation is fixed by the first field that needs a code. ReserveCodes refuses the
        // run if the store has another one by then.
        if (!owner_) {
            owner_ = store.Organisation();
        }
        // The key holds the template's id because the selection can allow different codes for two
        // templates of the same product. UnreadLists builds the same key, and the two must stay
        // identical or prefetched lists will not be found.
        const std::string listKey =
            ValueRules::S(templ, "id") + "/" + gtin + (remark ? "/remark" : "");
        std::optional<KeySet> allowed;
        if (selection_ && !literal) {
            allowed = selection_(templ, gtin);
        }
        // The list is read once per key and then walked with Next, so later labels carry on where
        // the previous one stopped instead of asking the store again.
        auto free = freeLists_.find(listKey);
        if (free == freeLists_.end()) {
            std::vector<std::string> codes = store.FreeCodes(gtin, remark);
            if (allowed) {
                std::erase_if(codes, [&](const std::string& code) {
                    return !allowed->contains(HonestCodeStore::StoredKey(code));
                });
            }
            free = freeLists_.emplace(listKey, FreeList{std::move(codes), 0}).first;
        }
        auto entry = codes_.find(id);
        if (entry == codes_.end()) {
            entry = codes_.emplace(id, VariableCodes{*field, {}}).first;
        }
        // The index is taken before the push below, so it points at the entry about to be added:
        // with two codes already in the list the label gets number 2.
        numbers[id] = static_cast<int64_t>(entry->second.List.size());
        any = true;
        std::optional<std::string> chosen;
        std::string chosenKey;
        if (literal) {
            chosenKey = HonestCodeStore::StoredKey(*literal);
            // A written-in code can serve one label per run. The second label that asks for it
            // finds its key in used_ and is counted as short.
            if (store.CanUseLiteral(*literal) && !used_.contains(chosenKey)) {
                chosen = literal;
            }
        } else {
            FreeList& list = free->second;
            // Different lists can hold the same code, for instance two templates of one product,
            // so keys already in used_ are stepped over. Next moves past both taken and skipped
            // codes, which keeps the walk from returning to them.
            while (list.Next < list.Codes.size()) {
                chosenKey = HonestCodeStore::StoredKey(list.Codes[list.Next]);
                if (!used_.contains(chosenKey)) {
                    chosen = list.Codes[list.Next++];
                    break;
                }
                ++list.Next;
            }
        }
        if (chosen) {
            const std::string token = DocumentFields::Token(ValueRules::S(*field, "name"));
            // The check needs the real code, because the matrix kind depends on its form. It runs
            // before the code is added to the list, so a mismatch stops the run with the code not
            // yet in the list or in used_.
            for (const JsonValue* matrix : matrices) {
                CheckMatrix(*chosen, ValueRules::S(*matrix, "kind"),
                            ValueRules::S(*matrix, "barcodeValue"), token);
            }
            entry->second.List.push_back(std::move(*chosen));
            // The keys picked under a selection are kept with their template, so ReserveCodes can
            // ask the same selection again just before the move. Written-in codes do not pass
            // through the selection and are left out.
            if (selection_ && !literal) {
                if (!shared) {
                    shared = Shared(templ);
                }
                ChosenKeys& keys = chosen_[std::pair{shared.get(), gtin}];
                keys.Template = shared;
                keys.Keys.push_back(chosenKey);
            }
            // chosenKey is moved from here, so this has to stay after the push into chosen_ above.
            used_.insert(std::move(chosenKey));
        } else {
            ++shortage_[gtin];
            // The item carries all that Refill needs to finish the slot later without the
            // template: the matrix kinds and values, the token, and the index of the sample in the
            // list.
            ShortageItem item;
            item.Variable = id;
            item.Gtin = gtin;
            item.Literal = literal;
            for (const JsonValue* matrix : matrices) {
                item.Matrices.emplace_back(ValueRules::S(*matrix, "kind"),
                                           ValueRules::S(*matrix, "barcodeValue"));
            }
            item.Token = DocumentFields::Token(ValueRules::S(*field, "name"));
            item.Index = static_cast<int32_t>(entry->second.List.size());
            item.Remark = remark;
            missing_.push_back(std::move(item));
            entry->second.List.push_back(DocumentFields::HonestSample(gtin));
        }
    }
    // Labels that took no code are not recorded. The ordinal kept here is count_ at this moment,
    // and it is later used to find the label's cell and placement.
    if (any) {
        taken_.push_back(TakenLabel{shared ? shared : Shared(templ), numbers, count_});
    }
}

// Returns one shared copy for consecutive labels with equal templates, so their records point at
// the same address. Only the latest template is remembered: a run of A, B, A makes three copies,
// and ReprintRecord then saves three snapshots.
std::shared_ptr<const JsonValue> FieldNumbering::Shared(const JsonValue& templ) {
    if (!lastTemplate_ || !SameTree(*lastTemplate_, templ)) {
        lastTemplate_ = std::make_shared<const JsonValue>(templ);
    }
    return lastTemplate_;
}

std::vector<std::string> FieldNumbering::Chosen(const JsonValue& templ, const std::string& gtin) const {
    // The run keeps its own copies of the templates: they are compared by content.
    std::vector<std::string> keys;
    // Several pointers can hold equal templates, so the keys of all matching entries are joined
    // and the loop does not stop at the first.
    for (const auto& entry : chosen_) {
        if (entry.first.second == gtin && *entry.second.Template == templ) {
            keys.insert(keys.end(), entry.second.Keys.begin(), entry.second.Keys.end());
        }
    }
    return keys;
}

// Lists the codes of the recorded job, or else of this run, variable by variable. Slots still
// short hold sample texts and are listed too, which is why ReserveCodes checks shortage_ before it
// calls this.
std::vector<std::string> FieldNumbering::AllCodes() const {
    std::vector<std::string> all;
    if (job_) {
        for (const ReprintDaduz& label : job_->Labels) {
            for (const auto& [id, code] : label.Codes) {
                all.push_back(code);
            }
        }
        return all;
    }
    for (const auto& [id, entry] : codes_) {
        all.insert(all.end(), entry.List.begin(), entry.List.end());
    }
    return all;
}

// Counts the codes used by the first labels of the run. Without a recorded job each variable adds
// at most its list size: for 3 labels, lists of 5 and 2 codes give 3 + 2 = 5.
size_t FieldNumbering::CodesOfFirst(int64_t labels) const {
    size_t n = 0;
    if (job_) {
        for (size_t i = 0; i < job_->Labels.size() && static_cast<int64_t>(i) < labels; ++i) {
            n += job_->Labels[i].Codes.size();
        }
        return n;
    }
    for (const auto& [id, entry] : codes_) {
        n += static_cast<size_t>(Clamp(labels, static_cast<int64_t>(entry.List.size())));
    }
    return n;
}

// Each code is returned once, in the order of its first appearance, however many fields it is
// written in.
std::vector<std::string> FieldNumbering::WrittenInCodes() const {
    std::set<std::string, std::less<>> seen;
    std::vector<std::string> out;
    for (const auto& [key, code] : literals_) {
        if (seen.insert(code).second) {
            out.push_back(code);
        }
    }
    return out;
}

// Names the first product in shortage_, the same one that Summary reports. It falls back to the
// product's number when the store has no usable name, and does not create a store just to look.
std::string FieldNumbering::ShortageProduct() const {
    if (shortage_.empty()) {
        return "";
    }
    const std::string& gtin = shortage_.begin()->first;
    if (codeStore_) {
        // The placeholder of a file without names is no name: it reads as a fault of the label.
        if (std::optional<std::string> name = codeStore_->NameOf(gtin);
            name && *name != HonestCodeProduct::kDefaultName) {
            return *name;
        }
    }
    return gtin;
}

std::string FieldNumbering::ShortageText(int32_t needed, int32_t available) {
    return "Нужно " + std::to_string(needed) + " кодов, есть " + std::to_string(available);
}

// Picks the Russian plural form by the last digits: 1 and 21 give "этикетка", 3 and 22 give
// "этикетки", 5, 11 and 111 give "этикеток". The numbers 11 to 14 are exceptions to the last-digit
// rule, hence the test on the last two digits.
std::string FieldNumbering::Labels(int64_t count) {
    const int64_t n = count < 0 ? -count : count;
    const int64_t last = n % 10;
    const int64_t lastTwo = n % 100;
    if (last == 1 && lastTwo != 11) {
        return "этикетка";
    }
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return "этикетки";
    }
    return "этикеток";
}

std::string FieldNumbering::Summary() const {
    // A shortage replaces the counter lines entirely. With a demand of 10 and 3 missing, the text
    // says 10 are needed and 7 are there.
    if (!shortage_.empty()) {
        const auto& [gtin, missing] = *shortage_.begin();
        const int32_t needed = demand_.at(gtin);
        return ShortageText(needed, needed - missing);
    }
    std::string out;
    for (const auto& [id, counter] : counters_) {
        if (!out.empty()) {
            out += "\n";
        }
        std::string range = DocumentFields::CounterText(counter.Field, counter.First);
        // The last number lies Counted - 1 steps after the first, because the first is itself one
        // of those counted. A single number is shown without a dash.
        if (counter.Counted != 1) {
            range += "–" + DocumentFields::CounterText(
                               counter.Field, DocumentFields::After(counter.Field, counter.First,
                                                                    counter.Counted - 1));
        }
        out += "Счётчик «" + ValueRules::S(counter.Field, "name") + "»: " + range + " (" +
               std::to_string(counter.Counted) + " " + Labels(counter.Counted) + ")";
    }
    return out;
}

// Builds the record from which the run's labels can be printed again. covered tells how many codes
// of a variable count as output; a given layout is saved in place of each label's own template.
ReprintJob FieldNumbering::ReprintRecord(
    const std::function<size_t(const std::string& id)>& covered,
    const std::optional<JsonValue>& layout) const {
    // A reprint passes on the original record, so its id and labels stay as they were; only the
    // attempt count starts again.
    if (job_) {
        ReprintJob again = *job_;
        again.Attempted = physical_ ? std::optional<int32_t>(0) : std::nullopt;
        return again;
    }
    ReprintJob job;
    job.Id = jobId_;
    job.At = DateTimeOffset::Now();
    job.Printer = printer_;
    job.Total = count_;
    // Label documents made before titles existed have none: the default title then.
    const JsonValue* titled = taken_.empty() ? nullptr : taken_.front().Template.get();
    if (titled != nullptr && (titled->Find("title") == nullptr || !titled->Find("title")->IsString())) {
        titled = nullptr;
    }
    job.Title = ReprintDocs::TitleOf(titled);
    if (physical_) {
        job.Attempted = 0;
    }
    // One snapshot per design, however many labels share it.
    std::map<const JsonValue*, std::string> saved;
    // The cache is keyed by address, which works because taken_ holds the templates alive for the
    // whole call and Shared gives equal neighbours one address.
    const auto snapshot = [&](const JsonValue& document, bool sealed) {
        auto found = saved.find(&document);
        if (found == saved.end()) {
            found = saved.emplace(&document, ReprintDocs::Save(document, sealed)).first;
        }
        return found->second;
    };
    for (const TakenLabel& label : taken_) {
        ReprintDaduz record;
        bool skip = false;
        for (const auto& [id, number] : label.Numbers) {
            if (id == kTemplateKey) {
                continue;
            }
            // An id without a code list is a plain number, so its value goes into the record
            // directly instead of being looked up as an index.
            auto entry = codes_.find(id);
            if (entry == codes_.end()) {
                record.Numbers.emplace(id, number);
                continue;
            }
            // One uncovered code drops the whole label. With 3 codes covered, indices 0 to 2 are
            // recorded and the label with index 3 is left out.
            if (number < 0 || static_cast<size_t>(number) >= covered(id)) {
                skip = true;
                break;
            }
            record.Codes.emplace(id, entry->second.List.at(static_cast<size_t>(number)));
        }
        // Labels that carry numbers but no codes are left out as well: a record is made only for
        // labels with at least one code.
        if (skip || record.Codes.empty()) {
            continue;
        }
        const JsonValue& templ = *label.Template;
        // A background image or an image element makes the snapshot sealed, so both places have to
        // be looked at before saving.
        bool pictures = false;
        if (const JsonValue* background = templ.Find("backgroundImageBase64")) {
            pictures = !background->IsNull();
        }
        if (const JsonValue* elements = templ.Find("elements"); elements && elements->IsArray()) {
            for (const JsonValue& e : elements->Items()) {
                pictures = pictures || (e.IsObject() && ValueRules::S(e, "kind") == "image");
            }
        }
        record.Doc = snapshot(layout ? *layout : templ, pictures);
        record.At = DateTimeOffset::Now();
        record.Position = label.Ordinal;
        if (sheet_) {
            record.Sheet = sheet_;
            // Ordinals count from 1 and cells_ from 0, so label 1 reads cells_[0]. A label beyond
            // the known cells gets cell 0.
            const size_t index = static_cast<size_t>(label.Ordinal) - 1;
            record.Cell = index < cells_.size() ? cells_[index] : 0;
        }
        if (auto placement = placements_.find(label.Ordinal); placement != placements_.end()) {
            record.Placement = ReprintDocs::Save(placement->second, false);
        }
        job.Labels.push_back(std::move(record));
    }
    return job;
}

// Treats all codes in the lists as covered, which suits the moment of reserving, when nothing has
// been output yet.
ReprintJob FieldNumbering::FullRecord() const {
    return ReprintRecord(
        [&](const std::string& id) {
            auto entry = codes_.find(id);
            return entry != codes_.end() ? entry->second.List.size() : size_t{0};
        },
        layout_);
}

// Keeps, for one label, the sheet's settings with just that label's cell in "placements". The
// other cells and the cell's own "document" are dropped, since the record stores the label's
// design separately. A cell not found in the sheet is kept as an empty object.
void FieldNumbering::RememberPlacement(int64_t ordinal, const JsonValue& sheet,
                                       const std::string& cell) {
    if (!ExportsMarks()) {
        return;
    }
    JsonValue out = JsonValue::MakeObject();
    for (const auto& [key, value] : sheet.Members()) {
        if (*key != "placements") {
            out.Set(*key, value);
        }
    }
    JsonValue placement = JsonValue::MakeObject();
    if (const JsonValue* placements = sheet.Find("placements")) {
        if (const JsonValue* one = placements->Find(cell); one && one->IsObject()) {
            for (const auto& [key, value] : one->Members()) {
                if (*key != "document") {
                    placement.Set(*key, value);
                }
            }
        }
    }
    JsonValue only = JsonValue::MakeObject();
    only.Set(cell, std::move(placement));
    out.Set("placements", std::move(only));
    placements_[ordinal] = std::move(out);
}

// Moves all codes of the run from "free" to "reserved" under jobId_, together with either the
// record or the replay bytes. It throws when codes are still missing, and throws kChanged when any
// check in the write or the move itself is refused.
void FieldNumbering::ReserveCodes(const std::optional<ReprintJob>& record,
                                  const std::optional<std::string_view>& replay) {
    if (!shortage_.empty()) {
        throw InvalidDataError(Summary());
    }
    HonestCodeStore& store = CodeStore();
    // A reprint brings its codes back into the store when they are gone from it.
    const std::vector<std::string> all = AllCodes();
    // On a reprint every code is handled like a written-in one, so each has to pass CanUseLiteral
    // and is imported before the move.
    const std::vector<std::string> literals = job_ ? all : WrittenInCodes();
    // The written-in codes enter the store and the run's codes leave "free" in one write: a
    // refused move must not leave written-in codes behind as free codes that another run
    // could hand out while this design still prints them.
    const bool moved = store.WithOneWrite([&] {
        // A reprinted job recorded without an owner is the selected organisation's.
        if (owner_ && store.Organisation() != *owner_) {
            return false;
        }
        // The code source may have changed since the labels took their codes.
        for (const auto& [key, keys] : chosen_) {
            // Without a selection, or when it returns no set, nothing is limited. Otherwise a
            // single key that is no longer allowed refuses the whole run.
            const std::optional<KeySet> allowed =
                selection_ ? selection_(*keys.Template, key.second) : std::nullopt;
            if (allowed && !std::all_of(keys.Keys.begin(), keys.Keys.end(),
                                        [&](const std::string& k) { return allowed->contains(k); })) {
                return false;
            }
        }
        // All codes are checked before Import is called, so a refusal here happens with none of
        // them imported.
        for (const std::string& code : literals) {
            if (!store.CanUseLiteral(code)) {
                return false;
            }
        }
        if (!literals.empty()) {
            store.Import("Этикетка", literals);
        }
        return store.Move(all, "free", "reserved", jobId_, std::nullopt, export_,
                          replay ? std::optional<std::string>(*replay) : std::nullopt, record);
    });
    if (!moved) {
        throw InvalidDataError(std::string(kChanged));
    }
}

// Reserves the codes first and the counters second. A refused code therefore leaves the counters
// untouched, while a refused counter has to be answered by giving the codes back.
void FieldNumbering::Reserve(std::optional<std::string_view> bytes) {
    if (!shortage_.empty()) {
        throw InvalidDataError(Summary());
    }
    const bool marks = ExportsMarks();
    // A file export keeps its record and a sealed copy of its bytes with the codes; its
    // counters wait under the export's id until the record is settled.
    const bool exporting = marks && bytes && export_;
    if (marks) {
        // With bytes to keep, the codes go with those bytes and no label record; in the other case
        // the full label record is stored for reprinting.
        if (exporting) {
            ReserveCodes(std::nullopt, bytes);
        } else {
            ReserveCodes(FullRecord());
        }
    }
    try {
        ExchangeCounters(exporting ? std::optional<std::string>(jobId_) : std::nullopt,
                         std::nullopt);
    } catch (...) {
        // Counters were refused after the codes had been reserved, so the codes return to "free"
        // before the error goes on; otherwise they would stay tied to a job that does not run.
        if (marks) {
            CodeStore().Move(AllCodes(), "reserved", "free", jobId_);
        }
        throw;
    }
}

void FieldNumbering::ExchangeCounters(const std::optional<std::string>& job,
                                      const std::optional<FieldCounterStore::Output>& output) {
    if (counters_.empty()) {
        return;
    }
    std::vector<FieldCounterStore::Change> changes;
    for (const auto& [id, counter] : counters_) {
        // The change runs from the counter's first number to End(id). Release passes the pair the
        // other way round, from End(id) back to the first number not printed, so both must use the
        // same ends.
        changes.push_back({counter.Field, counter.First, End(id)});
    }
    if (!store_.Exchange(changes, true, job, output)) {
        throw InvalidDataError(std::string(kTaken));
    }
}

// Settles the run after output: printed gives the number of printed labels per variable, and an
// empty function means none. The result tells whether the counters could be set back; it does not
// reflect the moves of the codes.
bool FieldNumbering::Release(const std::function<int64_t(const std::string& id)>& printed) {
    if (!Any()) {
        return false;
    }
    bool result = true;
    if (!counters_.empty()) {
        std::vector<FieldCounterStore::Change> changes;
        for (const auto& [id, counter] : counters_) {
            // The count is limited to what the run took, so a larger report cannot push a counter
            // past its end, nor a negative one before its start.
            const int64_t n = Clamp(printed ? printed(id) : 0, counter.Counted);
            changes.push_back(
                {counter.Field, End(id), DocumentFields::After(counter.Field, counter.First, n)});
        }
        result = store_.Exchange(changes, false, std::nullopt, std::nullopt);
    }
    // A physical run leaves its codes as they are here; only its counters are settled.
    if (physical_ || codes_.empty()) {
        return result;
    }
    int64_t sent = 0;
    int64_t returned = 0;
    HonestCodeStore& store = CodeStore();
    for (const auto& [id, entry] : codes_) {
        const size_t n = static_cast<size_t>(
            Clamp(printed ? printed(id) : 0, static_cast<int64_t>(entry.List.size())));
        // Codes are given out in label order, so the printed ones are at the front of the list.
        // With 5 codes and 3 printed, the first 3 become "printed" and the last 2 go back to
        // "free".
        const std::vector<std::string> out(entry.List.begin(), entry.List.begin() + n);
        const std::vector<std::string> back(entry.List.begin() + n, entry.List.end());
        store.Move(out, "reserved", "printed", jobId_);
        store.Move(back, "reserved", "free", jobId_);
        sent += static_cast<int64_t>(out.size());
        returned += static_cast<int64_t>(back.size());
    }
    store.Note("Отправлено на печать: " + std::to_string(sent) +
               ". Возвращено в свободные: " + std::to_string(returned) + ".");
    return result;
}

// Marks all codes of the run as printed in one move, with the note attached. It returns false
// without touching the store when the run has no codes.
bool FieldNumbering::Printed() {
    if (codes_.empty()) {
        return false;
    }
    const std::vector<std::string> all = AllCodes();
    return CodeStore().Move(all, "reserved", "printed", jobId_,
                            "Отправлено на печать: " + std::to_string(all.size()) + ".");
}

// Finds the free lists that TakeCodes would otherwise read one by one, skipping those already
// loaded. Two fields with the same product and flag give one entry, because the key is the same.
std::map<std::string, std::pair<std::string, bool>> FieldNumbering::UnreadLists(
    const JsonValue& document) {
    const JsonValue& templ = Template(document);
    std::map<std::string, std::pair<std::string, bool>> wanted;
    for (const JsonValue* field : DocumentFields::List(templ)) {
        if (!DocumentFields::IsHonestSign(*field)) {
            continue;
        }
        const std::string gtin = DocumentFields::Gtin(*field);
        const bool remark = AuthoringValues::Flag(*field, "remark", false);
        const std::string key = ValueRules::S(templ, "id") + "/" + gtin + (remark ? "/remark" : "");
        if (!freeLists_.contains(key)) {
            wanted.emplace(key, std::pair{gtin, remark});
        }
    }
    return wanted;
}

Task<void> FieldNumbering::Prefetch(const JsonValue& document) {
    // Decided before the first suspension, so the coroutine keeps nothing but the map.
    // The work captures pointers only: GCC 12 destroys a temporary's non-trivial captures
    // twice inside co_await.
    const auto wanted = UnreadLists(document);
    if (!wanted.empty()) {
        // The store is obtained here, before the background work starts, so it is created on the
        // caller's side and the work only receives a pointer.
        HonestCodeStore* store = &CodeStore();
        const auto* lists = &wanted;
        auto read = co_await Background([store, lists] {
            std::map<std::string, std::vector<std::string>> out;
            for (const auto& [key, product] : *lists) {
                out.emplace(key, store->FreeCodes(product.first, product.second));
            }
            (void)store->Organisation();  // leaves the read snapshot warm for Take
            return out;
        });
        for (auto& [key, codes] : read) {
            // emplace keeps a list that appeared in the meantime, so its position Next is not
            // reset to the start.
            freeLists_.emplace(key, FreeList{std::move(codes), 0});
        }
    }
}

// bytes is taken by value and lives in the coroutine until it ends, so the pointer and the view
// made from it stay valid while the background work runs.
Task<void> FieldNumbering::ReserveAsync(std::optional<std::string> bytes) {
    const auto* given = &bytes;
    co_await Background([this, given] {
        Reserve(*given ? std::optional<std::string_view>(**given) : std::nullopt);
    });
}

Task<void> FieldNumbering::AttemptAsync(int32_t number) {
    if (attemptObserver_) {
        attemptObserver_(number);  // on the caller's own thread
    }
    if (ExportsMarks()) {
        co_await Background([this, number] { CodeStore().Attempt(jobId_, number); });
    }
    // Set after the store has taken the attempt: if that throws, lastAttempt_ keeps its earlier
    // number.
    lastAttempt_ = number;
}

Task<bool> FieldNumbering::ReleaseAsync(std::function<int64_t(const std::string& id)> printed) {
    // The function belongs to the coroutine, and the co_await below keeps it alive until Release
    // has returned.
    const auto* counts = &printed;
    co_return co_await Background([this, counts] { return Release(*counts); });
}

Task<bool> FieldNumbering::PrintedAsync() {
    co_return co_await Background([this] { return Printed(); });
}

namespace {
// Atomic, so one thread may set the service while another reads it. The pointer is not owned:
// whoever sets it must keep the service alive while it can still be used.
std::atomic<HonestPoolService*> defaultPool{nullptr};
}  // namespace

HonestPoolService* HonestPoolService::Default() { return defaultPool.load(); }

void HonestPoolService::SetDefault(HonestPoolService* service) { defaultPool.store(service); }

// Asks a pool service for the codes the run is short of and, when it delivers all of them, fills
// the gaps through Refill. It changes nothing when no code is missing, on a reprint, when the
// store is not pooled or when there is no service; missing_ then stays, and Reserve will throw.
Task<void> FieldNumbering::CoverFromPool(HonestPoolService* pool, std::stop_token cancellation) {
    if (missing_.empty() || job_) {
        co_return;
    }
    HonestCodeStore* store = &CodeStore();
    const auto pooledNow = [store] { return store->Pooled(); };
    const bool pooled = co_await Background(pooledNow);
    // A service passed in takes precedence over the default one.
    HonestPoolService* service = pool != nullptr ? pool : HonestPoolService::Default();
    if (!pooled || service == nullptr) {
        co_return;
    }
    // One item per product and re-marking flag, in the order the labels ran short; the
    // written-in codes go by their text.
    std::vector<HonestPoolService::Item> needs;
    std::vector<std::string> literals;
    for (const ShortageItem& item : missing_) {
        if (item.Literal) {
            if (std::find(literals.begin(), literals.end(), *item.Literal) == literals.end()) {
                literals.push_back(*item.Literal);
            }
            continue;
        }
        auto need = std::find_if(needs.begin(), needs.end(), [&](const HonestPoolService::Item& n) {
            return n.Gtin == item.Gtin && n.Remark == item.Remark;
        });
        if (need == needs.end()) {
            needs.push_back({item.Gtin, item.Remark, 0});
            // push_back may move the vector's storage, so the iterator is taken anew before the
            // count is raised. Three labels short of the same product and flag end up as one item
            // with a count of 3.
            need = needs.end() - 1;
        }
        ++need->Count;
    }
    const std::string job = jobId_;
    // Kept as a named object rather than a temporary, because it captures a stop token and a
    // string, which are not trivial; Prefetch gives the reason. The referenced lists stay alive in
    // the coroutine across the co_await.
    const auto prepare = [service, &needs, &literals, cancellation, job] {
        return service->Prepare(needs, literals, cancellation, job);
    };
    const HonestPoolService::JobResult result = co_await Background(prepare);
    // A JSON null in Short counts as no shortage, the same as an absent value.
    const bool short_ = result.Short.has_value() && !result.Short->IsNull();
    if (!short_ && !result.Refused) {
        Refill();
    }
}

// The same steps as AttemptAsync, but the store is written on the calling thread.
void FieldNumbering::Attempt(int32_t number) {
    if (attemptObserver_) {
        attemptObserver_(number);
    }
    if (ExportsMarks()) {
        CodeStore().Attempt(jobId_, number);
    }
    lastAttempt_ = number;
}

// Applies the numbers and remembers the finished document under each slot in it that still holds a
// sample, so Refill can put the real code into it later. Documents with a sample that are built by
// other means are not found by Refill.
std::shared_ptr<JsonValue> FieldNumbering::ApplyKept(
    const JsonValue& document, const std::map<std::string, int64_t>& numbers) {
    auto baked = std::make_shared<JsonValue>(Apply(document, numbers));
    for (const ShortageItem& item : missing_) {
        auto number = numbers.find(item.Variable);
        if (number != numbers.end() && number->second == item.Index) {
            samples_[{item.Variable, item.Index}].push_back(baked);
        }
    }
    return baked;
}

// Tries again to find a code for each missing slot and writes it into the list and into the
// finished documents that are still alive. Slots that stay empty remain in missing_ and shortage_.
void FieldNumbering::Refill() {
    // One sample text cannot be told from another of the same product in one document.
    std::map<const JsonValue*, std::map<std::string, int32_t>> shown;
    for (const ShortageItem& item : missing_) {
        auto kept = samples_.find({item.Variable, item.Index});
        if (kept == samples_.end()) {
            continue;
        }
        for (const auto& weak : kept->second) {
            // The sample depends on the product alone, so two missing fields of one product in a
            // document show the same text, and a replacement would put one code in both. The check
            // runs in a loop of its own, so it throws before anything is changed.
            if (auto doc = weak.lock(); doc && ++shown[doc.get()][item.Gtin] > 1) {
                throw InvalidDataError(std::string(kChanged));
            }
        }
    }
    // The old lists were read before the new codes arrived. Clearing them makes the next TakeCodes
    // read afresh, and used_ still keeps the codes already given out from being used twice.
    freeLists_.clear();
    HonestCodeStore& store = CodeStore();
    std::map<std::pair<std::string, bool>, std::pair<std::vector<std::string>, size_t>> queues;
    std::vector<ShortageItem> still;
    for (ShortageItem& item : missing_) {
        std::optional<std::string> code;
        if (item.Literal) {
            if (store.CanUseLiteral(*item.Literal) &&
                !used_.contains(HonestCodeStore::StoredKey(*item.Literal))) {
                code = item.Literal;
            }
        } else {
            auto queue = queues.find({item.Gtin, item.Remark});
            if (queue == queues.end()) {
                queue = queues.emplace(std::pair{item.Gtin, item.Remark},
                                       std::pair{store.FreeCodes(item.Gtin, item.Remark), 0})
                            .first;
            }
            auto& [list, next] = queue->second;
            // A fresh list can still contain codes this run has taken but not yet reserved, so
            // they are skipped by key.
            while (next < list.size() && used_.contains(HonestCodeStore::StoredKey(list[next]))) {
                ++next;
            }
            if (next < list.size()) {
                code = list[next++];
            }
        }
        if (!code) {
            still.push_back(std::move(item));
            continue;
        }
        for (const auto& [kind, value] : item.Matrices) {
            // The kind could not be checked while the slot held a sample, so the check that
            // TakeCodes makes for a found code is done here.
            CheckMatrix(*code, kind, value, item.Token);
        }
        used_.insert(HonestCodeStore::StoredKey(*code));
        // The sample is overwritten in its own place. Appending the code instead would break the
        // indices that the labels already carry.
        codes_.at(item.Variable).List.at(static_cast<size_t>(item.Index)) = *code;
        const std::string sample = DocumentFields::HonestSample(item.Gtin);
        if (auto kept = samples_.find({item.Variable, item.Index}); kept != samples_.end()) {
            for (const auto& weak : kept->second) {
                // Finished documents are held weakly, so one that has already been dropped is
                // simply passed over.
                if (auto doc = weak.lock()) {
                    ReplaceSample(*doc, sample, *code);
                }
            }
            samples_.erase(kept);
        }
        // The entry is erased at zero, because Reserve and Summary take any entry in shortage_ as
        // a run that is still short.
        if (--shortage_[item.Gtin] <= 0) {
            shortage_.erase(item.Gtin);
        }
    }
    missing_ = std::move(still);
}

// Walks the document and puts the code in place of the sample in every string value below node.
// Member names are left alone, and so is node itself if it is a string.
void FieldNumbering::ReplaceSample(JsonValue& node, const std::string& sample,
                                   const std::string& code) {
    auto replace = [&](JsonValue& value) {
        if (value.IsString()) {
            const std::string& text = value.AsString();
            if (text.find(sample) == std::string::npos) {
                return;
            }
            std::string out;
            size_t at = 0;
            // The search goes on in the old text after each hit, so an inserted code is not
            // searched again. With sample "S" and code "X", the text "a-S-S" becomes "a-X-X".
            for (size_t hit = text.find(sample); hit != std::string::npos;
                 hit = text.find(sample, at)) {
                out.append(text, at, hit - at).append(code);
                at = hit + sample.size();
            }
            out.append(text, at);
            // text refers to the string inside value, so value is replaced only after the last
            // piece has been copied out of it.
            value = JsonValue::String(std::move(out));
        } else {
            ReplaceSample(value, sample, code);
        }
    };
    if (node.IsObject()) {
        for (auto& member : node.Members()) {
            replace(member.second);
        }
    } else if (node.IsArray()) {
        for (JsonValue& item : node.Items()) {
            replace(item);
        }
    }
}

}  // namespace daduz
