/*
 * Turns a composition's sheets into a print run or one PDF, with the print window treating each
 * sheet as a row. Print chooses and captures the sheets as JSON, and Input wraps that copy in the
 * callbacks the window calls. The window's deliver callback goes through ArrangedDelivery to
 * Arrange, which prepares the labels on a worker, and then to Deliver, which asks the remaining
 * questions and sends. Captured sheets are shared as a constant vector, so previews and repeated
 * deliveries start from the same data. Labels, placement numbers and sheet counts all follow one
 * order, sheet by sheet and cell by cell.
 */
#include "output/CompositionPrint.h"

#include "core/base/Errors.h"
#include "output/IOutputOwner.h"
#include "output/NumberedPrint.h"
#include "output/OutputNumbering.h"
#include "output/OutputPreviews.h"
#include "output/OutputWork.h"
#include "output/PreparedLabels.h"
#include "output/PrintDelivery.h"
#include "output/SheetOutput.h"
#include "output/SheetPrint.h"
#include "print/sheets/PrintAdapters.h"
#include "print/sheets/SheetOutputPolicy.h"
#include "print/sheets/SheetRendering.h"
#include "print/sheets/SheetSceneBuilder.h"
#include "render/text/TextShaperPool.h"
#include "settings/PrintPagePlan.h"
#include "sheets/Composition.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

namespace {

using Sheets = std::shared_ptr<const std::vector<JsonValue>>;

// The returned function owns both shared pointers by copy, so it can outlive its caller and run on
// a worker. An index outside the vector throws std::out_of_range.
std::function<Scene(int32_t)> SheetPages(Sheets sheets, std::shared_ptr<TextShaperPool> shapers) {
    return [sheets, shapers](int32_t i) {
        // Each call takes its own lease and holds it until Build has returned, so pages built at
        // the same time do not share one.
        const TextShaperPool::Lease shaper = shapers->Take();
        return SheetRendering::Build(sheets->at(size_t(i)), shaper.get(), false);
    };
}

// The chosen rows arranged on the pool, then delivered.
Task<bool> ArrangedDelivery(PrintRun::Context context, Sheets sheets, std::vector<int32_t> rows,
                            std::optional<PrintTarget> target, std::optional<Paths::Selection> pdf) {
    std::shared_ptr<const CompositionPrint::Arranged> arranged;
    {
        // The worker gets its own copies of the shared pointer and the row list, so nothing in it
        // refers to this coroutine's parameters.
        Task<std::shared_ptr<const CompositionPrint::Arranged>> arranging = Background([sheets, rows] {
            try {
                return std::make_shared<const CompositionPrint::Arranged>(CompositionPrint::Arrange(
                    *sheets, rows, [](const std::vector<const JsonValue*>& d) { return PrintRun::PrepareLabels(d); }));
            } catch (const std::bad_alloc&) {
                // std::bad_alloc derives from std::exception, so without this handler the next one
                // would turn a lack of memory into a data error.
                throw;
            } catch (const std::exception& e) {
                // Other standard exceptions keep their text but reach the caller as one type,
                // InvalidDataError.
                throw InvalidDataError(e.what());
            }
        });
        arranged = co_await std::move(arranging);
    }
    Task<bool> delivering = CompositionPrint::Deliver(std::move(context), std::move(arranged), std::move(target),
                                                      std::move(pdf));
    co_return co_await std::move(delivering);
}

}  // namespace

JsonValue CompositionPrint::SheetDocument(double widthPt, double heightPt) {
    JsonValue size = JsonValue::MakeObject();
    size.Set("widthMM", JsonValue::Number(widthPt / SheetPrint::kPointsPerMm));
    size.Set("heightMM", JsonValue::Number(heightPt / SheetPrint::kPointsPerMm));
    JsonValue document = JsonValue::MakeObject();
    document.Set("title", JsonValue::String(kTitle));
    document.Set("daduz", std::move(size));
    return document;
}

// Works in two passes: the first copies the chosen sheets and collects each cell's document, then
// a single prepare call handles them all, and the second pass writes the results back by a running
// offset. Sheets with 2 and 3 cells use prepared labels 0-1 and 2-4.
CompositionPrint::Arranged CompositionPrint::Arrange(
    const std::vector<JsonValue>& captured, const std::vector<int32_t>& rows,
    const std::function<std::shared_ptr<PreparedLabels>(const std::vector<const JsonValue*>&)>& prepare) {
    Arranged arranged;
    arranged.Sheets.reserve(rows.size());
    for (const int32_t row : rows) {
        if (row < 0 || static_cast<size_t>(row) >= captured.size()) throw InvalidDataError("Неверный лист");
        // A copy leaves the captured sheet unprepared for the next delivery, and a row listed
        // twice becomes two separate sheets.
        arranged.Sheets.push_back(captured[size_t(row)]);
    }
    std::vector<std::vector<std::string>> orders;
    // These pointers lead into arranged.Sheets, so that vector must not grow and its documents
    // must not be replaced until prepare has returned.
    std::vector<const JsonValue*> documents;
    for (const JsonValue& sheet : arranged.Sheets) {
        const JsonValue* placements = sheet.IsObject() ? sheet.Find("placements") : nullptr;
        if (placements == nullptr) throw InvalidDataError("Неверная ячейка размещения");
        // The order is kept for the second pass, which has to visit the cells exactly as they were
        // collected or labels would land in the wrong cells.
        orders.push_back(SheetOutput::CellOrder(*placements));
        for (const std::string& key : orders.back()) {
            const JsonValue* placement = placements->Find(key);
            const JsonValue* document = placement->IsObject() ? placement->Find("document") : nullptr;
            if (document == nullptr || !document->IsObject()) throw InvalidDataError("Неверная ячейка размещения");
            documents.push_back(document);
        }
    }
    arranged.Prepared = prepare(documents);
    int32_t offset = 0;
    for (size_t s = 0; s < arranged.Sheets.size(); ++s) {
        JsonValue& sheet = arranged.Sheets[s];
        for (const std::string& key : orders[s]) {
            *sheet.Find("placements")->Find(key)->Find("document") = arranged.Prepared->Daduz(offset);
            // Prepared labels are counted from 0 and placements from 1: the first cell takes label
            // 0 and is remembered as placement 1.
            ++offset;
            arranged.Prepared->Numbering->RememberPlacement(offset, sheet, key);
        }
    }
    return arranged;
}

// Number confirmation, preflight and sample confirmation run in that order, and a refusal at any
// of them returns false before a PDF or a printer is touched. When both destinations are given,
// the PDF wins.
Task<bool> CompositionPrint::Deliver(PrintRun::Context context, std::shared_ptr<const Arranged> arranged,
                                     std::optional<PrintTarget> target, std::optional<Paths::Selection> pdf) {
    if (!arranged || arranged->Sheets.empty() || !arranged->Prepared) co_return false;
    IOutputOwner& owner = context.Owner;
    std::shared_ptr<PreparedLabels> prepared = arranged->Prepared;
    FieldNumbering& numbering = *prepared->Numbering;
    // A printer chosen alongside a PDF does not make the run physical. The numbering must know
    // this and the printer's name before the questions below are asked.
    const bool physical = target.has_value() && !pdf;
    numbering.SetPrinter(target ? target->Printer.DisplayName : "");
    numbering.SetPhysical(physical);
    // Callbacks below keep this plain pointer, so the owner must outlive the whole delivery.
    IOutputOwner* ownerPtr = &owner;
    if (numbering.Any()) {
        Task<bool> confirming = OutputNumbering::ConfirmNumbers(
            context.Flow, owner.Context(), owner.PrintOwner(), numbering, false, false,
            [ownerPtr](UiWindow& window) { ownerPtr->ShowHonestCodes(window); });
        if (!co_await std::move(confirming)) co_return false;
    }
    {
        Task<bool> checking = OutputPreflight::Many(context.Flow, owner.Context(), owner.PrintOwner(),
                                                    prepared->EveryTemplate(), std::nullopt, true, owner.Preflight(),
                                                    OutputWork::PoolIssues(owner.Shapers()), owner.QueueWarnings());
        if (!co_await std::move(checking)) co_return false;
    }
    {
        // The pointers refer to templates inside prepared, which this coroutine keeps alive across
        // the wait.
        std::vector<const JsonValue*> documents;
        for (const JsonValue& t : prepared->Templates) documents.push_back(&t);
        Task<bool> samples = PrintRun::ConfirmSamples(context, documents);
        if (!co_await std::move(samples)) co_return false;
    }
    // The page function and the print run share this vector and build scenes from it later,
    // independent of the arranged object.
    const Sheets sheets = std::make_shared<const std::vector<JsonValue>>(arranged->Sheets);
    const std::function<Scene(int32_t)> page = SheetPages(sheets, owner.Shapers());
    const auto count = static_cast<int32_t>(sheets->size());
    if (pdf) {
        // The flow's stop ends the drawing and publishes nothing.
        Task<bool> writing = PrintRun::WritePdf(prepared->Numbering, *pdf, count, page, context.Flow.Stop());
        co_return co_await std::move(writing);
    }
    // With the PDF case already returned, a printer is the only destination left, so having
    // neither ends in an error instead of false.
    if (!target) throw InvalidDataError(PrintDelivery::kChoosePrinter);
    PrintPagePlanArray pages;
    pages.reserve(size_t(count));
    // The plan's sizes and digests come from the sheets themselves: no sheet is built on
    // this thread.
    for (const JsonValue& sheet : *sheets) {
        const SheetSceneBuilder::Page plan = SheetSceneBuilder::PageOf(sheet);
        pages.emplace_back(plan.WidthPt / SheetPrint::kPointsPerMm, plan.HeightPt / SheetPrint::kPointsPerMm,
                           plan.Digest, 1);
    }
    // The printer reports whole sheets while numbering works in labels. These per-sheet counts let
    // SheetLabels translate one into the other, both for sending and for progress.
    const std::vector<int32_t> counts = SheetOutput::PlacementCounts(*sheets);
    PrintAdapters::Run run;
    run.Target = *target;
    run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(pages)), "100%", 0, "sheets");
    run.PageScene = page;
    // A sheet is the same scene whenever it is built: a sheet printer's parts are drawn on
    // the pool.
    run.PagesOnPool = !target->Direct;
    // The run prints its own copy of the sheets, which later edits to the composition do not
    // reach, so there is nothing to compare again.
    run.StillCurrent = [] { return true; };
    // The numbering belongs to prepared, which this coroutine holds until printing ends, so the
    // plain pointer stays valid in the callback.
    FieldNumbering* numberingPtr = &numbering;
    run.Sending = [numberingPtr, counts](int32_t last) {
        numberingPtr->Attempt(NumberedPrint::SheetLabels(counts, last));
    };
    DirectPrintProgress::Ui ui = context.Ui;
    // The lambda is mutable because each call installs a new progress callback in its own copy of
    // run before sending.
    NumberedPrint::Send send = [ui, run, counts](NumberedPrint::Progress progress) mutable {
        run.Progress = [progress, counts](int32_t p) { progress(NumberedPrint::SheetLabels(counts, p)); };
        return PrintAdapters::Send(ui, run);
    };
    // Works in two steps: the number handed over is fixed first, and the returned test then
    // answers for one code id at a time. Both closures hold prepared, so the answer can be asked
    // for late.
    NumberedPrint::UsedCodes used = [prepared](int32_t handed) {
        return [prepared, handed](const std::string& id) { return prepared->Handed(handed, id); };
    };
    NumberedPrint::Hooks hooks;
    hooks.RefreshCounterView = [ownerPtr] { ownerPtr->RefreshCounterView(); };
    Task<bool> printing = NumberedPrint::Run(numbering, true, std::move(send), std::move(used), {}, hooks);
    co_return co_await std::move(printing);
}

// Needs at least one captured sheet, because the page size is read from the first one and an empty
// vector throws std::out_of_range.
PrintWindowInput CompositionPrint::Input(PrintRun::Context context, std::vector<JsonValue> captured) {
    const Sheets sheets = std::make_shared<const std::vector<JsonValue>>(std::move(captured));
    std::shared_ptr<TextShaperPool> shapers = context.Owner.Shapers();
    PrintWindowInput input;
    {
        // The size as the first sheet's scene will have it, without building its labels here.
        const SheetSceneBuilder::Page first = SheetSceneBuilder::SizeOf(sheets->at(0));
        input.Doc = std::make_shared<const JsonValue>(SheetDocument(first.WidthPt, first.HeightPt));
    }
    for (size_t i = 0; i < sheets->size(); ++i) input.DaduzRows.push_back(static_cast<int32_t>(i));
    // Rows count from 0 but names from 1, so row 0 reads "Лист 1". Widening to 64 bits keeps the
    // addition from overflowing at the largest row.
    input.RowName = [](int32_t row) { return "Лист " + std::to_string(int64_t(row) + 1); };
    input.Preview = [sheets, shapers](int32_t row, int32_t) -> std::optional<PreviewPicture> {
        if (row < 0 || static_cast<size_t>(row) >= sheets->size()) return std::nullopt;
        Scene scene = SheetPages(sheets, shapers)(row);
        std::vector<uint8_t> picture = OutputPreviews::PreviewBitmap(scene);
        // The scene is released only after the bitmap has been made from it.
        scene.Dispose();
        return picture;
    };
    // A new arrangement replaces the last one. Its labels are prepared at delivery, on the
    // pool: thousands of them held the window at every change of the rows. One that fails
    // is told then.
    auto rows = std::make_shared<std::vector<int32_t>>();
    // Arrange and Deliver share this one vector, so a delivery uses the most recent choice. It is
    // empty until the window first arranges something.
    input.Arrange = [rows](const std::vector<int32_t>& chosen) { *rows = chosen; };
    input.Deliver = [context, sheets, rows](PrintWindowJob, std::optional<PrintTarget> target, PrintGroupList,
                                            std::optional<Paths::Selection> pdf) -> Task<bool> {
        // The row list is passed by value, so a new arrangement made while this delivery runs does
        // not change what it prints.
        return ArrangedDelivery(context, sheets, *rows, std::move(target), std::move(pdf));
    };
    return input;
}

Task<void> CompositionPrint::Print(PrintRun::Context context, const Composition& composition, bool all, Open open) {
    if (!SheetOutputPolicy::HasPrintableContent(composition, all)) co_return;
    const std::vector<int32_t> indices = SheetOutputPolicy::Indices(composition, all);
    IOutputOwner& owner = context.Owner;
    // Only marked sheets are counted and confirmed: three marked ones ask with "(3)". Printing
    // everything, or just the current sheet, goes straight on.
    if (!all && !composition.SelectedPages().empty()) {
        Task<bool> asking = Dialogs::Confirm(
            context.Flow, owner.Context(), owner.PrintOwner(), "sheet-print-count",
            "Напечатать отмеченные листы (" + std::to_string(indices.size()) + ")?", "Напечатать", false,
            std::nullopt);
        if (!co_await std::move(asking)) co_return;
    }
    std::vector<JsonValue> captured;
    {
        // The composition is held by reference and must live until this wait ends. From here on
        // only the captured JSON is used.
        Task<std::vector<JsonValue>> capturing = SheetOutputPolicy::CaptureOnPool(composition, indices);
        captured = co_await std::move(capturing);
    }
    PrintWindowInput input = Input(context, std::move(captured));
    PrintState& state = context.State;
    const std::string media = state.Media;
    state.Media = "a4";
    // A failure of the window is kept until the media has been set back, then thrown again, so
    // success and failure share one restoring line.
    std::exception_ptr failure;
    try {
        Task<void> shown = open(std::move(input));
        co_await std::move(shown);
    } catch (...) {
        failure = std::current_exception();
    }
    state.Media = media;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace daduz
