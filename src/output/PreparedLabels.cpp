/*
 * Prepares a print run: which document each label is drawn from, with its dates fixed to one
 * moment, and which numbers it takes. Numbers are taken once, in label order, while preparing; a
 * label is put together later, on request, from its template and its stored numbers. A template is
 * either held here, made by the caller's function, or made again from its row, which saves memory
 * on long runs. The label index links the places and the takes, so both must grow together.
 */
#include "output/PreparedLabels.h"

#include <algorithm>
#include <unordered_map>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/document/DocumentFields.h"
#include "codes/FieldNumbering.h"

namespace daduz {

namespace {

// When there is no date to fix, the document is moved through instead of copied.
JsonValue Dated(JsonValue document, const PrintMoment& moment) {
    std::optional<JsonValue> dated = DocumentFields::FixDates(document, moment);
    return dated ? std::move(*dated) : std::move(document);
}

// Labels made and dated on the pool a slice at a time: for each label of the slice, the
// dated document of a row that a source makes, none for a held one.
using MadeLabels = std::vector<std::optional<JsonValue>>;

// Each part held by a pointer: a source's awaiter copies a result it can copy, and a part
// of labels copied on the awaiting thread would queue every label behind the others.
struct MadeSlice {
    size_t From = 0, Count = 0;
    std::vector<CompletionSource<std::shared_ptr<MadeLabels>>> Parts;
};

// Posts the slice's labels to the pool in nearly equal runs. With 10 labels and 4 threads the
// bounds are 0, 2, 5, 7 and 10: no label is lost or made twice. There are never more parts than
// labels, so no part is empty.
MadeSlice LaunchMade(const std::shared_ptr<const std::vector<PrintRow>>& rows,
                     const std::shared_ptr<const std::vector<int32_t>>& labels, const PrintMoment& moment,
                     size_t from, size_t count) {
    MadeSlice slice;
    slice.From = from;
    slice.Count = count;
    const size_t parts = std::min(Executor::PoolThreads(), count);
    slice.Parts.resize(parts);
    for (size_t k = 0; k < parts; ++k) {
        const size_t begin = from + count * k / parts;
        const size_t end = from + count * (k + 1) / parts;
        // The closure holds the rows and labels itself, so a part may outlive a caller that
        // stopped waiting.
        Executor::Pool().Post([rows, labels, moment, begin, end, source = slice.Parts[k]]() mutable {
            try {
                auto made = std::make_shared<MadeLabels>();
                made->reserve(end - begin);
                for (size_t i = begin; i < end; ++i) {
                    const PrintRow& row = rows->at(size_t(labels->at(i)));
                    if (row.Document) {
                        // The empty entry keeps the position, so the k-th result still belongs to
                        // the k-th label of the part.
                        made->emplace_back();
                    } else {
                        made->emplace_back(Dated(row.Made(), moment));
                    }
                }
                source.SetResult(std::move(made));
            } catch (...) {
                // The failure travels to whoever awaits this part instead of escaping on a pool
                // thread.
                source.SetException(std::current_exception());
            }
        });
    }
    return slice;
}

Task<MadeLabels> CollectMade(MadeSlice slice, std::stop_token stop) {
    MadeLabels all;
    all.reserve(slice.Count);
    // Awaited in launch order, not in the order they finish, so entry k of the result is label
    // From + k.
    for (CompletionSource<std::shared_ptr<MadeLabels>>& source : slice.Parts) {
        const std::shared_ptr<MadeLabels> part = co_await source.Wait(stop);
        for (std::optional<JsonValue>& m : *part) all.push_back(std::move(m));
    }
    co_return all;
}

// Every label's numbers in label order, taken from the document at its place: the documents
// stay where they are while the numbering looks at them.
void TakeInOrder(PreparedLabels& prepared, const std::vector<const JsonValue*>& byPlace) {
    std::vector<const JsonValue*> labels;
    labels.reserve(prepared.TemplateOf.size());
    for (const uint32_t place : prepared.TemplateOf) labels.push_back(byPlace.at(place));
    prepared.Takes.Reserve(labels.size());
    prepared.Numbering->TakeEach(labels, [&prepared](std::map<std::string, int64_t>&& numbers) {
        prepared.Takes.Add(numbers);
    });
}

}  // namespace

JsonValue PreparedLabels::Template(int32_t i) const {
    const uint32_t place = TemplateOf.at(size_t(i));
    // Checked first because the places then belong to the caller's function and are no indexes
    // into Templates.
    if (Make) {
        return Make(place);
    }
    if (place == kMadeAgain) {
        return Remake(i);
    }
    return Templates.at(place);
}

// Counts labels, not templates: places 0, 0 and kMadeAgain give 2, although one template is held.
int32_t PreparedLabels::Held() const {
    if (Make) {
        return 0;
    }
    return static_cast<int32_t>(std::count_if(TemplateOf.begin(), TemplateOf.end(),
                                              [](uint32_t place) { return place != kMadeAgain; }));
}

// A label without numbers is returned as its template stands; otherwise the numbers stored for it
// are applied. No new numbers are taken here, so asking for the same label again uses the same
// ones.
JsonValue PreparedLabels::Daduz(int32_t i) const {
    const bool none = Takes.Empty(size_t(i));
    if (Make || TemplateOf.at(size_t(i)) == kMadeAgain) {
        JsonValue made = Template(i);
        // Returned by name: through a conditional, the label made was copied once more.
        if (none) {
            return made;
        }
        return Numbering->Apply(made, Takes.Of(size_t(i)));
    }
    // Own copies pay off for a few templates that many labels share (a counter's run), not
    // for a template a row, which would be held once a thread.
    const uint32_t place = TemplateOf.at(size_t(i));
    const JsonValue& from = Templates.size() > kThreadTemplates
                                ? TemplateAt(i)
                                : threadTemplates_.Of(place, Templates.at(place));
    if (none) {
        return from;
    }
    // The numbering knows the held template by its place in memory.
    return Numbering->Apply(TemplateAt(i), from, Takes.Of(size_t(i)));
}

// Refuses documents with marking-code fields, DataMatrix elements or marks known to the numbering.
// The "hidden" flag is not looked at, so a hidden DataMatrix refuses too.
bool PreparedLabels::Referable(const JsonValue& document) {
    for (const JsonValue* field : DocumentFields::List(document)) {
        if (DocumentFields::IsHonestSign(*field)) {
            return false;
        }
    }
    const JsonValue* elements = document.IsObject() ? document.Find("elements") : nullptr;
    if (elements != nullptr && elements->IsArray()) {
        for (const JsonValue& element : elements->Items()) {
            const JsonValue* kind = element.IsObject() ? element.Find("kind") : nullptr;
            if (kind != nullptr && kind->IsString() &&
                (kind->AsString() == "dataMatrix" || kind->AsString() == "gs1DataMatrix")) {
                return false;
            }
        }
    }
    return !FieldNumbering::HasMarks(document);
}

// The places index `numbered`, which is read only during this call to take the numbers; `make` is
// kept and called with the same place whenever a label is wanted. Templates stays empty.
std::shared_ptr<PreparedLabels> PreparedLabels::Referenced(
    std::vector<uint32_t> places, const std::vector<const JsonValue*>& numbered,
    std::function<JsonValue(uint32_t place)> make, std::shared_ptr<FieldNumbering> numbering,
    const PrintMoment& moment) {
    auto prepared = std::make_shared<PreparedLabels>();
    prepared->Numbering = std::move(numbering);
    prepared->Moment = moment;
    prepared->Make = std::move(make);
    prepared->TemplateOf = std::move(places);
    TakeInOrder(*prepared, numbered);
    return prepared;
}

int64_t PreparedLabels::Handed(int64_t n, const std::string& id) const {
    // Limits the count to the labels there are: with 3 labels, 5 counts all three and -1 counts
    // none.
    const int64_t upto = std::clamp<int64_t>(n, 0, int64_t(Takes.Count()));
    int64_t handed = 0;
    for (int64_t i = 0; i < upto; ++i) {
        if (Takes.Has(size_t(i), id)) ++handed;
    }
    return handed;
}

// Documents are told apart by address, not by content. For A, B, A two templates are held and the
// places are 0, 1, 0; an equal document at another address gets a template of its own.
std::shared_ptr<PreparedLabels> PreparedLabels::Prepare(
    const std::vector<const JsonValue*>& documents, std::shared_ptr<FieldNumbering> numbering,
    const PrintMoment& moment) {
    auto prepared = std::make_shared<PreparedLabels>();
    prepared->Numbering = std::move(numbering);
    prepared->Moment = moment;
    std::unordered_map<const JsonValue*, uint32_t> fixed;
    prepared->TemplateOf.reserve(documents.size());
    for (const JsonValue* document : documents) {
        const auto found = fixed.find(document);
        if (found != fixed.end()) {
            prepared->TemplateOf.push_back(found->second);
            continue;
        }
        std::optional<JsonValue> dated = DocumentFields::FixDates(*document, moment);
        const auto place = static_cast<uint32_t>(prepared->Templates.size());
        fixed.emplace(document, place);
        prepared->Templates.push_back(dated ? std::move(*dated) : *document);
        prepared->TemplateOf.push_back(place);
    }
    // The addresses are taken only now, when Templates has stopped growing; an earlier push_back
    // could have moved the documents and left these pointers dangling.
    std::vector<const JsonValue*> templates;
    templates.reserve(prepared->Templates.size());
    for (const JsonValue& templ : prepared->Templates) templates.push_back(&templ);
    TakeInOrder(*prepared, templates);
    return prepared;
}

// Holds a full document per label, even where many share one template, so its memory grows with
// the length of the run.
std::vector<JsonValue> PreparedLabels::EveryTemplate() const {
    std::vector<JsonValue> every;
    every.reserve(TemplateOf.size());
    for (int32_t i = 0; i < Count(); ++i) {
        every.push_back(Template(i));
    }
    return every;
}

// Works in slices: the pool makes and dates the rows' documents, then one background task takes
// their numbers in label order. While a slice is numbered the next one is being made, so no more
// than two are in memory at once. A stop request ends it with OperationCancelled and no partial
// result, though numbers may already have been taken from the numbering.
Task<std::shared_ptr<PreparedLabels>> PreparedLabels::PrepareOnPool(
    std::shared_ptr<const std::vector<PrintRow>> rows, std::vector<int32_t> order,
    std::shared_ptr<FieldNumbering> numbering, PrintMoment moment, std::stop_token stop) {
    auto prepared = std::make_shared<PreparedLabels>();
    prepared->Numbering = std::move(numbering);
    prepared->Moment = moment;
    const auto labels = std::make_shared<const std::vector<int32_t>>(std::move(order));
    // Uses the moment of the first making, so a label made again carries the same dates as when it
    // was numbered.
    prepared->Remake = [rows, labels, moment](int32_t label) {
        return Dated(rows->at(size_t(labels->at(size_t(label)))).Made(), moment);
    };
    const size_t count = labels->size();
    prepared->TemplateOf.reserve(count);
    prepared->Takes.Reserve(count);
    // At most a template a label: the ones numbered stay in place.
    prepared->Templates.reserve(count);
    // Held documents dated once each, by identity, across the slices.
    auto fixed = std::make_shared<std::unordered_map<const JsonValue*, uint32_t>>();
    // With 8 pool threads a slice is 256 labels, 32 for each thread.
    const size_t sliceLabels = Executor::PoolThreads() * 32;
    std::optional<MadeSlice> ahead;
    for (size_t from = 0; from < count; from += sliceLabels) {
        if (stop.stop_requested()) throw OperationCancelled();
        // Only the first slice is launched here; later ones were already started in the round
        // before.
        MadeSlice current = ahead ? std::move(*ahead) : LaunchMade(rows, labels, moment, from, std::min(sliceLabels, count - from));
        ahead.reset();
        // The next slice is made while this one is numbered.
        const size_t next = from + current.Count;
        if (next < count) ahead = LaunchMade(rows, labels, moment, next, std::min(sliceLabels, count - next));
        Task<MadeLabels> collecting = CollectMade(std::move(current), stop);
        MadeLabels made = co_await std::move(collecting);
        auto slice = std::make_shared<MadeLabels>(std::move(made));
        // Awaited before the next round starts, so only one such task runs at a time and the
        // templates, takes and `fixed` need no lock.
        Task<void> taking = Background([prepared, rows, labels, fixed, slice, from, moment] {
            PreparedLabels& p = *prepared;
            for (size_t k = 0; k < slice->size(); ++k) {
                std::optional<JsonValue>& document = (*slice)[k];
                if (!document) {
                    // The address is a usable key because the shared rows keep the held document
                    // alive through the whole run.
                    const JsonValue* held = rows->at(size_t(labels->at(from + k))).Document.get();
                    auto found = fixed->find(held);
                    if (found == fixed->end()) {
                        const auto place = static_cast<uint32_t>(p.Templates.size());
                        p.Templates.push_back(Dated(*held, moment));
                        found = fixed->emplace(held, place).first;
                    }
                    p.TemplateOf.push_back(found->second);
                    // Labels sharing a template still take their numbers one by one, each its own.
                    p.Takes.Add(p.Numbering->Take(p.Templates[found->second]));
                } else if (FieldNumbering::HasMarks(*document)) {
                    // The numbering keeps its codes' state under this very document.
                    p.TemplateOf.push_back(static_cast<uint32_t>(p.Templates.size()));
                    p.Templates.push_back(std::move(*document));
                    p.Takes.Add(p.Numbering->Take(p.Templates.back()));
                } else {
                    // Only the numbers are kept; the document is made again from its row when the
                    // label is wanted.
                    p.TemplateOf.push_back(kMadeAgain);
                    p.Takes.Add(p.Numbering->Take(*document));
                }
                // Frees each document as soon as it is numbered, rather than with the whole slice.
                document.reset();
            }
        });
        co_await std::move(taking);
    }
    // Catches a stop that came while the last slice was being numbered, after the loop's own
    // check.
    if (stop.stop_requested()) throw OperationCancelled();
    co_return prepared;
}

}  // namespace daduz
