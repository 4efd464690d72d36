/*
 * Turns chosen table rows into finished label documents with their quantities. PrepareAsync checks
 * its arguments at once and hands over to the coroutine Prepare, which walks the rows in order and
 * stops at the first that fails. Each document is made by MakeRow through BatchRules::Generate,
 * either inline or on the worker pool in slices, with one slice running ahead. Either way the
 * calling flow takes the results in row order, so quantities, the size limit and progress are
 * handled on that flow alone.
 */
#include "data/BatchPreparation.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/TextForms.h"
#include "core/document/DocumentFields.h"
#include "core/document/ElementKinds.h"
#include "core/json/JsonLength.h"
#include "core/json/JsonOwnCopy.h"

namespace daduz {
namespace {

// Null when the value is not an object, lacks the key or holds something other than a string
// there. The pointer refers into the object, so it is good only while that member stays unchanged.
const std::string* StringMember(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.IsObject() ? object.Find(key) : nullptr;
    return value && value->IsString() ? &value->AsString() : nullptr;
}

// CheckBindings and Generate both ask this, so the elements a binding may name are the same ones a
// row can fill.
bool Bindable(const JsonValue& element) {
    const std::string* kind = StringMember(element, "kind");
    return kind && (*kind == "text" || ElementKinds::IsBarcodeKind(*kind));
}

// Null means there is no element array, and callers then skip their loop as they would for an
// empty label.
const JsonValue::Array* Elements(const JsonValue& document) {
    const JsonValue* elements = document.IsObject() ? document.Find("elements") : nullptr;
    return elements && elements->IsArray() ? &elements->Items() : nullptr;
}

// MakeRow calls this too, so with onPool set RowDaduz may run on worker threads.
std::string RowLabel(const BatchRequest& request, int32_t row) {
    if (request.RowDaduz)
        if (std::optional<std::string> label = request.RowDaduz(row))
            return *label;
    return "Строка " + std::to_string(BatchRules::SourceNumber(request, row));
}

// One row's document and its barcode problems, or the failure that row raises.
struct Made {
    JsonValue Document;
    std::vector<std::string> Problems;
    // Null when the row succeeded. An exception cannot cross from a pool thread by itself, so it
    // travels here until Prepare reaches the row and rethrows it.
    std::exception_ptr Failure;
    // The document's compact length, measured where it was made: measured on the taking
    // thread, every row waited there behind the others.
    size_t Bytes = 0;
};

// Reports failure through Made::Failure instead of throwing, so one bad row does not keep the
// other rows of its part from being made.
Made MakeRow(const BatchRequest& request, const JsonValue& base, const BatchCallbacks& callbacks,
             int32_t row) {
    Made made;
    try {
        try {
            made.Document = BatchRules::Generate(request, base, row, callbacks.encodeBarcode,
                                                 callbacks.validateDocument, callbacks.nextId,
                                                 callbacks.modifiedAt);
        } catch (const OperationCancelled&) {
            // Cancellation and lack of memory keep their own type. They are caught ahead of the
            // general handler, which would turn them into an InvalidDataError about the row's
            // data.
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            throw InvalidDataError(RowLabel(request, row) + ": " + PraloError::PlainReason(e));
        }
        // Outside the inner try: an exception from barcodeErrors itself is kept as thrown, without
        // the row's label. The problems it returns are labelled later, in Prepare.
        made.Problems = callbacks.barcodeErrors(made.Document);
        if (!callbacks.take)
            made.Bytes = JsonLength::Compact(made.Document);
    } catch (...) {
        made.Failure = std::current_exception();
    }
    return made;
}

// A slice of rows from `From` on, handed to the pool in parts of a few rows each. Each part
// is held by a pointer: a source's awaiter copies a result it can copy, and documents copied
// on the awaiting thread queue every row behind the others.
struct Slice {
    // Positions in request.Rows, not row indices of the table.
    size_t From = 0, Count = 0;
    // The posted work sets its result on a copy of the source, while Collect waits on the one kept
    // here.
    std::vector<CompletionSource<std::shared_ptr<std::vector<Made>>>> Parts;
};

// Posts the slice's parts now, in row order: the pool takes them as threads come free.
Slice Launch(const std::shared_ptr<const BatchRequest>& request,
             const std::shared_ptr<const BatchCallbacks>& callbacks,
             const std::shared_ptr<JsonThreadCopies<int>>& templates, size_t from) {
    const size_t threads = Executor::PoolThreads();
    Slice slice;
    slice.From = from;
    // `from` must lie below Rows.size(), or the subtraction would wrap. With 8 threads a slice
    // holds up to 256 rows in 16 parts of 16.
    slice.Count = std::min(request->Rows.size() - from, threads * 32);
    // Never more parts than rows, so each part gets at least one.
    const size_t parts = std::min(threads * 2, slice.Count);
    slice.Parts.resize(parts);
    for (size_t k = 0; k < parts; ++k) {
        // Neighbouring parts share a boundary, so no row is lost or made twice when the division
        // leaves a remainder: 10 rows in 4 parts split at 0, 2, 5, 7 and 10.
        const size_t begin = from + slice.Count * k / parts;
        const size_t end = from + slice.Count * (k + 1) / parts;
        // Begin and end are copied and the rest is shared, so the work needs nothing from the flow
        // that posted it.
        Executor::Pool().Post([request, callbacks, templates, begin, end, source = slice.Parts[k]]() mutable {
            auto made = std::make_shared<std::vector<Made>>();
            made->reserve(end - begin);
            // The constant key 0 is enough because a preparation has a single template.
            const JsonValue& base = templates->Of(0, request->Template);
            // A failed row still adds its entry, so a part has exactly one Made per position.
            // Prepare relies on that when it indexes the slice.
            for (size_t i = begin; i < end; ++i) made->push_back(MakeRow(*request, base, *callbacks, request->Rows[i]));
            source.SetResult(std::move(made));
        });
    }
    return slice;
}

// The slice's rows in order, once every part is done.
Task<std::vector<Made>> Collect(Slice slice) {
    std::vector<Made> all;
    all.reserve(slice.Count);
    // Waits in part order, not in order of completion, which is what puts the rows back in
    // sequence.
    for (CompletionSource<std::shared_ptr<std::vector<Made>>>& source : slice.Parts) {
        const std::shared_ptr<std::vector<Made>> part = co_await source.Wait();
        for (Made& m : *part) all.push_back(std::move(m));
    }
    co_return all;
}

// The arguments come by value because a coroutine can outlive the expression that called it.
Task<BatchResult> Prepare(BatchRequest given, std::stop_token stop, BatchCallbacks givenCallbacks) {
    // Shared with the pool's work, which may outlive this flow when it is dropped.
    auto held = std::make_shared<const BatchRequest>(std::move(given));
    const auto heldCallbacks = std::make_shared<const BatchCallbacks>(std::move(givenCallbacks));
    const BatchRequest& request = *held;
    const BatchCallbacks& callbacks = *heldCallbacks;
    // Every worker fills its own copy of the label: rows copied from one tree on many
    // threads at once pass the counts of its strings from core to core.
    const auto templates = std::make_shared<JsonThreadCopies<int>>();
    // Done before any row is made, so an outdated binding fails even for an empty row list, and
    // its message carries no row label.
    BatchRules::CheckBindings(request);
    BatchResult result;
    result.Tag = request.Tag;
    result.Mark = request.Mark;
    size_t bytes = 0;
    const auto rows = static_cast<int32_t>(request.Rows.size());
    std::vector<Made> slice;
    size_t sliceStart = 0;
    // At most one slice beyond the current one, which bounds how many finished documents wait in
    // memory.
    std::optional<Slice> ahead;
    for (size_t at = 0; at < request.Rows.size(); ++at) {
        const int32_t row = request.Rows[at];
        // Asked before each row is taken. Parts already posted do not see the stop and run to
        // their end.
        if (stop.stop_requested())
            throw OperationCancelled();
        if (!callbacks.sameContext())
            throw InvalidDataError("Параметры подготовки изменились; прежние источники сохранены");
        // Also true at the first row, when the slice is still empty. With 8 threads and 600 rows,
        // position 0 posts 0–255 and 256–511, position 256 posts 512–599, and position 512 posts
        // nothing more.
        if (callbacks.onPool && at >= sliceStart + slice.size()) {
            // The next slice is on the pool while this one is taken.
            sliceStart = at;
            Slice current = ahead && ahead->From == at ? std::move(*ahead) : Launch(held, heldCallbacks, templates, at);
            // A moved-from optional still counts as filled, so it is emptied here for the case
            // where no further slice follows.
            ahead.reset();
            // Posted before the wait below, so the pool has work queued while this flow is
            // suspended. It must also precede the move of `current`, whose Count it reads.
            if (at + current.Count < request.Rows.size()) ahead = Launch(held, heldCallbacks, templates, at + current.Count);
            Task<std::vector<Made>> making = Collect(std::move(current));
            slice = co_await std::move(making);
        }
        // Each slot of the slice is visited once, so its document can be moved out.
        Made made = callbacks.onPool ? std::move(slice[at - sliceStart]) : MakeRow(request, request.Template, callbacks, row);
        // Failures surface in row order, whatever order the pool met them in: if positions 5 and 2
        // both fail, 2 is reported, after 0 and 1 were taken.
        if (made.Failure)
            std::rethrow_exception(made.Failure);
        JsonValue document = std::move(made.Document);
        const std::vector<std::string>& problems = made.Problems;
        // Problems are joined into one message, so two of them read as "label: first; second".
        if (!problems.empty()) {
            std::string text = RowLabel(request, row) + ": ";
            for (size_t i = 0; i < problems.size(); ++i)
                text += (i > 0 ? "; " : "") + problems[i];
            throw InvalidDataError(text);
        }
        // Read only after the document passed, so a row with both a bad document and a bad
        // quantity reports the document.
        const int32_t quantity = BatchRules::Quantity(request, row);
        BatchItem item{std::move(document),
                       request.Title + " · " + std::to_string(BatchRules::SourceNumber(request, row)),
                       quantity};
        // The total is 64-bit because 100,000 rows of 999,999 labels already exceed 32 bits.
        result.TotalQuantity += quantity;
        if (callbacks.take) {
            callbacks.take(std::move(item));
        } else {
            // Added before the item is stored. A sum of exactly kMaxBytes still passes.
            bytes += made.Bytes;
            if (bytes > BatchPreparation::kMaxBytes)
                throw InvalidDataError("Слишком много данных. Выберите меньше строк");
            result.Items.push_back(std::move(item));
        }
        const size_t count = at + 1;
        // Counts finished rows, so 70 rows report at 32 and 64, and the returned result marks the
        // end.
        if (count % BatchPreparation::kProgressEvery == 0) {
            callbacks.progress(static_cast<int32_t>(count), rows);
            co_await Yield{};
            if (callbacks.pause)
                co_await callbacks.pause(static_cast<int32_t>(count));
        }
    }
    // A long run's request, its 100,000 rows and their copies, is let go on the pool: on the
    // interface thread that took 4 ms. Nothing here reads it after this.
    if (callbacks.onPool)
        Executor::Pool().Post([let = std::move(held)] {});
    co_return result;
}

}  // namespace

// Leading zeros are accepted, so "007" gives 7, while "0", "+5", " 5" and "1000000" are refused.
int32_t BatchProfileRules::Quantity(std::string_view text, bool allowEmpty) {
    if (allowEmpty && text.empty())
        return 0;
    // Checked first because from_chars accepts a leading minus and stops quietly at a foreign
    // character, reading "12a" as 12.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    int32_t value = 0;
    if (digits) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A digit string too long for int32_t sets `ec` and ends in the same error as one above
        // kMaxQuantity.
        if (ec == std::errc() && end == text.data() + text.size() && value >= 1 &&
            value <= kMaxQuantity)
            return value;
    }
    throw InvalidDataError("Количество должно быть целым числом 1–999999");
}

// `row` counts from 0, the result as the source does. With source rows {2, 3, 7}, row 2 gives 7;
// without an entry for it, the answer is 3.
int32_t BatchRules::SourceNumber(const BatchRequest& request, int32_t row) {
    if (request.Table && row >= 0) {
        const auto& numbers = request.Table->SourceRows();
        if (static_cast<size_t>(row) < numbers.size())
            return numbers[static_cast<size_t>(row)];
    }
    return row + 1;
}

// Picks the quantity text by mode, then leaves its checking to BatchProfileRules::Quantity.
// Failures are rethrown with the row's source number, and in column mode the column's name, in
// front.
int32_t BatchRules::Quantity(const BatchRequest& request, int32_t row) {
    if (!request.Table)
        throw InvalidDataError("Выберите набор данных");
    const bool column = request.QuantityMode == "column";
    try {
        std::string text;
        if (column) {
            const auto found = request.ColumnQuantities.find(row);
            // A row without a column value yields an empty text, which is refused below: column
            // mode has no default.
            text = found == request.ColumnQuantities.end() ? std::string() : found->second;
        } else if (request.QuantityMode == "row") {
            const auto found = request.RowQuantities.find(row);
            // Here a row without an entry counts as one label. The key is the table's row index,
            // so repeats of a row share its quantity.
            text = found == request.RowQuantities.end() ? std::string("1") : found->second;
        } else {
            text = request.FixedQuantity;
        }
        return BatchProfileRules::Quantity(text, false);
    } catch (const std::exception& e) {
        std::string message = "Строка " + std::to_string(SourceNumber(request, row));
        if (column)
            message += ", столбец «" + request.QuantityColumn + "»";
        throw InvalidDataError(message + ", количество: " + PraloError::PlainReason(e));
    }
}

// Compares the ids only, so even a "skip" or "undecided" binding must name an existing text or
// barcode element. The opposite case, an element without a binding, is left to Generate.
void BatchRules::CheckBindings(const BatchRequest& request) {
    if (!request.Template.IsObject() || !request.Table)
        throw InvalidDataError("Выберите шаблон и таблицу");
    std::set<std::string, std::less<>> bindable;
    if (const JsonValue::Array* elements = Elements(request.Template))
        for (const JsonValue& element : *elements)
            if (Bindable(element))
                if (const std::string* id = StringMember(element, "id"))
                    bindable.insert(*id);
    for (const auto& [id, binding] : request.Bindings)
        if (!bindable.count(id))
            throw InvalidDataError(
                "Шаблон больше не содержит связанный объект. Удалите устаревшее соответствие перед "
                "подготовкой.");
}

JsonValue BatchRules::Generate(const BatchRequest& request, int32_t row,
                               const std::function<void(JsonValue&)>& encodeBarcode,
                               const std::function<void(const JsonValue&)>& validateDocument,
                               const std::function<std::string()>& nextId,
                               const std::function<std::string()>& modifiedAt) {
    return Generate(request, request.Template, row, encodeBarcode, validateDocument, nextId, modifiedAt);
}

// Copies the label, puts the row's cells into the bound elements, then stamps and validates the
// copy. Bindings are checked against request.Template but elements are read from `base`, which is
// why the two must be equal.
JsonValue BatchRules::Generate(const BatchRequest& request, const JsonValue& base, int32_t row,
                               const std::function<void(JsonValue&)>& encodeBarcode,
                               const std::function<void(const JsonValue&)>& validateDocument,
                               const std::function<std::string()>& nextId,
                               const std::function<std::string()>& modifiedAt) {
    // Repeated for each row because Generate can also be called without Prepare.
    CheckBindings(request);
    const TableData& table = *request.Table;
    // The sign is tested before the cast, which would turn a negative row into a huge index.
    if (row < 0 || static_cast<size_t>(row) >= table.Rows().size())
        throw InvalidDataError("Строки нет в таблице");
    const TableData::Row& cells = table.Rows()[static_cast<size_t>(row)];

    std::set<std::string, std::less<>> templated;
    // Gathered from the untouched `base`, before FixColumns produces this row's version, so the
    // test sees the label's original fields.
    if (const JsonValue::Array* elements = Elements(base))
        for (const JsonValue& element : *elements)
            if (const std::string* id = StringMember(element, "id"))
                if (DocumentFields::Templated(base, element))
                    templated.insert(*id);

    // No result means `base` is copied as it is. Either way `base` stays unchanged for the next
    // row.
    std::optional<JsonValue> baked = DocumentFields::FixColumns(base, table.Columns(), cells);
    JsonValue document = baked ? std::move(*baked) : base;
    if (JsonValue* elements = document.Find("elements"); elements && elements->IsArray()) {
        for (JsonValue& element : elements->Items()) {
            if (!Bindable(element))
                continue;
            const std::string* idText = StringMember(element, "id");
            const std::string id = idText ? *idText : std::string();
            const auto bound = request.Bindings.find(id);
            // An element nobody decided on is acceptable only if its own text is templated.
            // Otherwise the row fails and names the element, rather than printing the label's
            // sample content.
            if (bound == request.Bindings.end() || bound->second == "undecided") {
                if (templated.count(id))
                    continue;
                const std::string* name = StringMember(element, "name");
                throw InvalidDataError("Не задано соответствие: " + (name ? *name : std::string()));
            }
            if (bound->second == "skip")
                continue;
            const auto& columns = table.Columns();
            // When several columns share the name, the first one is used.
            const auto at = std::find(columns.begin(), columns.end(), bound->second);
            if (at == columns.end())
                throw InvalidDataError("Столбец отсутствует: " + bound->second);
            const auto index = static_cast<size_t>(at - columns.begin());
            // A row shorter than the header reads as empty in its last columns.
            const std::string cell = index < cells.size() ? cells[index] : std::string();
            const std::string slot(*DocumentFields::Slot(element));
            // The raw cell is set first so that encodeBarcode works from the real value. For
            // "A{1}" the barcode is encoded with its braces, and only then does the slot receive
            // the marks in their place.
            element.Set(slot, JsonValue::String(cell));
            if (slot == "barcodeValue")
                encodeBarcode(element);
            // Braces from the table are text, never a field token of the label.
            if (cell.find('{') != std::string::npos)
                element.Set(slot, JsonValue::String(TextForms::ReplaceAll(
                                      TextForms::ReplaceAll(cell, "{", DocumentFields::kOpenMark),
                                      "}", DocumentFields::kCloseMark)));
        }
    }
    // Asked anew for each document, so a row listed twice does not reuse the id of its first copy.
    document.Set("id", JsonValue::String(nextId()));
    document.Set("modifiedAt", JsonValue::String(modifiedAt()));
    document.Set("title", JsonValue::String(request.Title + " — " +
                                            std::to_string(SourceNumber(request, row))));
    // Comes last so that the check covers the id, time and title as well as the filled elements.
    validateDocument(document);
    return document;
}

// A plain function, not a coroutine, so a missing argument throws from the call itself instead of
// from the awaited task.
Task<BatchResult> BatchPreparation::PrepareAsync(BatchRequest request, std::stop_token stop,
                                                 BatchCallbacks callbacks) {
    const std::pair<bool, const char*> required[] = {
        {request.Table.has_value(), "request.Table"},
        {static_cast<bool>(callbacks.sameContext), "sameContext"},
        {static_cast<bool>(callbacks.encodeBarcode), "encodeBarcode"},
        {static_cast<bool>(callbacks.validateDocument), "validateDocument"},
        {static_cast<bool>(callbacks.barcodeErrors), "barcodeErrors"},
        {static_cast<bool>(callbacks.nextId), "nextId"},
        {static_cast<bool>(callbacks.modifiedAt), "modifiedAt"},
        {static_cast<bool>(callbacks.progress), "progress"},
    };
    // The first gap in list order is the one named.
    for (const auto& [present, name] : required)
        if (!present)
            throw std::invalid_argument(name);
    return Prepare(std::move(request), std::move(stop), std::move(callbacks));
}

}  // namespace daduz
