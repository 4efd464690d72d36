/*
 * One press of printing labels on sheets is carried through here, ending either at a printer or in
 * a PDF. PrintOnSheets runs the label checks first, then has LayOut build, capture and number the
 * sheets on the pool, and asks about missing codes before any output. Its steps follow one another
 * through co_await, and a refused question ends the press with false. Window state that could
 * change meanwhile is copied before the layout starts. Install connects all this to the print
 * hook.
 */
#include "output/SheetPrint.h"

#include <numeric>

#include "core/base/Errors.h"
#include "output/IOutputOwner.h"
#include "output/NumberedPrint.h"
#include "output/OutputNumbering.h"
#include "output/OutputWork.h"
#include "output/PreparedLabels.h"
#include "print/sheets/PrintAdapters.h"
#include "print/sheets/SheetOutputPolicy.h"
#include "print/sheets/SheetRendering.h"
#include "print/sheets/SheetSceneBuilder.h"
#include "render/text/TextShaperPool.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"

namespace daduz {

// Returns false when a check or question is declined, and throws when no sheet printer or template
// is available. request and context are taken by value, so they live in the coroutine across every
// wait.
Task<bool> SheetPrint::PrintOnSheets(PrintRun::Context context, SheetPrintRequest request) {
    PrintState& state = context.State;
    IOutputOwner& owner = context.Owner;
    // A PDF needs no printer, so a missing target stops physical printing alone. This check is
    // also what allows target to be dereferenced further down.
    if (!request.Pdf && !state.LastTarget) throw InvalidDataError(PrintDelivery::kNoSheets);
    // The printer of the press: the window's may change while the sheets are made.
    const std::optional<PrintTarget> target = state.LastTarget;
    const std::vector<JsonValue> templates =
        state.SheetTemplates ? state.SheetTemplates() : std::vector<JsonValue>{};
    const JsonValue* record = PrintGroups::PrintSheetTemplate(templates, state.SheetTemplateId);
    if (record == nullptr) throw InvalidDataError(PrintDelivery::kNoSheets);

    // Plain pointers into request.Labels, which keeps the labels alive while the samples are
    // confirmed.
    std::vector<const JsonValue*> documents;
    documents.reserve(request.Labels.size());
    for (const std::shared_ptr<const JsonValue>& label : request.Labels) documents.push_back(label.get());
    // The labels are shared and never changed: they are copied on the pool as they are looked at.
    auto shared = std::make_shared<const std::vector<std::shared_ptr<const JsonValue>>>(request.Labels);
    {
        Task<bool> checking = OutputPreflight::Many(
            context.Flow.WithStop(request.Stop), owner.Context(), owner.PrintOwner(), shared->size(),
            [shared](size_t i) { return *(*shared)[i]; }, std::nullopt, false, owner.Preflight(),
            OutputWork::PoolIssues(owner.Shapers()), owner.QueueWarnings());
        // Declining here or at the samples below ends the press before anything is laid out or
        // numbered.
        if (!co_await std::move(checking)) co_return false;
    }
    {
        Task<bool> samples = PrintRun::ConfirmSamples(context, documents);
        if (!co_await std::move(samples)) co_return false;
    }

    // Laid out, copied, numbered and planned on the pool: thousands of labels on sheets held
    // the window for a long moment. The job holds its own plan, as the window's may change.
    auto templ = std::make_shared<const JsonValue>(SheetLayout::FromRecord(*record));
    // The job refers to plan and template by raw pointer; the lambda's shared copies keep both
    // alive until LayOut returns.
    auto plan = std::make_shared<const SheetPlan>(state.Plan);
    // Uses the same SheetTurn that goes into the job as Landscape, so the cell size matches the
    // direction the sheets are laid out in.
    const SheetGeometry geometry = PrintGroups::Geometry(*record, state.SheetTurn);
    std::shared_ptr<PreparedLabels> prepared = request.Prepared;
    Laid laid;
    {
        // Everything is captured by value: the state may change on the window's side while this
        // runs on the pool.
        Task<Laid> laying = Background([shared, positions = request.Positions, templ, plan, geometry, prepared,
                                        landscape = state.SheetTurn, turn = state.Turn, pdf = request.Pdf.has_value()] {
            SheetOutput::Job job;
            job.Labels.reserve(shared->size());
            for (const std::shared_ptr<const JsonValue>& label : *shared) job.Labels.push_back(*label);
            job.Positions = positions;
            job.Plan = plan.get();
            job.Template = templ.get();
            job.Landscape = landscape;
            job.Turn = turn;
            job.CellWidth = geometry.CellWidth;
            job.CellHeight = geometry.CellHeight;
            return LayOut(job, prepared, pdf);
        });
        laid = co_await std::move(laying);
    }
    const std::shared_ptr<const std::vector<JsonValue>> sheets = laid.Sheets;
    const std::shared_ptr<FieldNumbering> numbering = laid.Numbering;
    const bool physical = !request.Pdf;
    // A PDF carries no printer name, even when a target is remembered from an earlier press.
    numbering->SetPrinter(target && physical ? target->Printer.DisplayName : "");
    numbering->SetPhysical(physical);
    // Asked after the layout, because LayOut takes the numbers when none were prepared, and before
    // the PDF or the printer gets a sheet. Without consent nothing is output.
    if (!numbering->Shortage().empty()) {
        Task<bool> pooling = OutputWork::PoolActiveOnPool();
        const bool pooled = co_await std::move(pooling);
        IOutputOwner* ownerPtr = &owner;
        Task<bool> confirming = OutputNumbering::ConfirmNumbers(
            context.Flow.WithStop(request.Stop), owner.Context(), owner.PrintOwner(), *numbering,
            false, pooled, [ownerPtr](UiWindow& window) { ownerPtr->ShowHonestCodes(window); });
        if (!co_await std::move(confirming)) co_return false;
    }

    // Each sheet is drawn on the caller's thread or the PDF writer's workers, one shaper
    // each from the owner's pool.
    std::shared_ptr<TextShaperPool> shapers = owner.Shapers();
    // Captures shared ownership of sheets and shapers, so a copy of this function held by a writer
    // stays usable by itself. The lease lasts for one build, and i is the 0-based sheet index.
    auto page = [sheets, shapers](int32_t i) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return SheetRendering::Build((*sheets)[size_t(i)], shaper.get(), false);
    };
    const int32_t count = static_cast<int32_t>(sheets->size());
    // The PDF branch ends here; LayOut left Pages and Counts empty for it, and only the code below
    // reads them.
    if (request.Pdf) {
        Task<bool> writing = PrintRun::WritePdf(numbering, *request.Pdf, count, page, request.Stop);
        co_return co_await std::move(writing);
    }

    // Moved out once, then copied into the lambdas below, which turn sheet progress into label
    // progress.
    const std::vector<int32_t> counts = std::move(laid.Counts);
    PrintAdapters::Run run;
    run.Target = *target;
    run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(laid.Pages)), "100%", 0, "sheets");
    run.PageScene = page;
    // A sheet is the same scene whenever it is built: a sheet printer's parts are drawn on
    // the pool.
    run.PagesOnPool = !target->Direct;
    run.Token = request.Stop;
    // The job prints from its own copies of plan and sheets, so later changes in the window do not
    // make it outdated.
    run.StillCurrent = [] { return true; };
    FieldNumbering* numberingPtr = numbering.get();
    // Attempts are recorded in labels while the adapter reports sheets. The raw pointer stays
    // valid because numbering is held by this coroutine until the print has been awaited.
    run.Sending = [numberingPtr, counts](int32_t last) {
        numberingPtr->Attempt(NumberedPrint::SheetLabels(counts, last));
    };
    DirectPrintProgress::Ui ui = context.Ui;
    // mutable, since the lambda sets the progress callback on its own copy of run before sending
    // it.
    NumberedPrint::Send send = [ui, run, counts](NumberedPrint::Progress progress) mutable {
        run.Progress = [progress, counts](int32_t p) { progress(NumberedPrint::SheetLabels(counts, p)); };
        return PrintAdapters::Send(ui, run);
    };
    NumberedPrint::Hooks hooks;
    IOutputOwner* ownerPtr = &owner;
    hooks.RefreshCounterView = [ownerPtr] { ownerPtr->RefreshCounterView(); };
    // Physical output: what was handed stays used as the code store's attempt record says.
    Task<bool> printing = NumberedPrint::Run(*numbering, true, std::move(send), {}, {}, hooks);
    const bool sent = co_await std::move(printing);
    co_return sent;
}

// Runs on the pool and touches nothing of the window. The sheets are captured from a composition
// of its own, numbered if needed, and only then measured for the print plan.
SheetPrint::Laid SheetPrint::LayOut(const SheetOutput::Job& job, const std::shared_ptr<PreparedLabels>& prepared,
                                    bool pdf) {
    Composition composition = PraloComposition::New();
    // With prepared labels their numbering learns each label's cell during the layout; otherwise
    // NumberSheets tells the new numbering further down.
    SheetOutput::LayOut(composition, job, prepared ? prepared->Numbering.get() : nullptr);
    std::vector<int32_t> indices(composition.Tree().Find("sheets")->Items().size());
    // Selects every sheet: three sheets give the indices 0, 1, 2.
    std::iota(indices.begin(), indices.end(), 0);
    auto sheets = std::make_shared<std::vector<JsonValue>>(SheetOutputPolicy::CaptureSheets(composition, indices));
    Laid made;
    // Prepared labels come with their numbering, so it is kept and no numbers are taken a second
    // time.
    if (prepared) {
        made.Numbering = prepared->Numbering;
    } else {
        made.Numbering.reset(OutputNumbering::NewNumbering(false, {}).release());
        // Must come before the pages are read below: numbering rewrites the documents, and the
        // digests have to describe the sheets as they will be printed.
        SheetOutput::NumberSheets(*sheets, *made.Numbering);
    }
    if (!pdf) {
        // The plan's sizes and digests come from the sheets themselves: no sheet is built.
        made.Pages.reserve(sheets->size());
        for (const JsonValue& sheet : *sheets) {
            const SheetSceneBuilder::Page page = SheetSceneBuilder::PageOf(sheet);
            // Points become millimetres: at 72 points to the inch, 595.28 pt is about 210 mm.
            made.Pages.emplace_back(page.WidthPt / kPointsPerMm, page.HeightPt / kPointsPerMm, page.Digest, 1);
        }
        // Sheets holding 12, 12 and 5 labels give the counts 12, 12, 5, in the same order as
        // Pages.
        made.Counts = SheetOutput::PlacementCounts(*sheets);
    }
    // Handed over last, after sizes and counts were read; from here on the sheets are shared as
    // const.
    made.Sheets = std::move(sheets);
    return made;
}

// make is called at each press, so every print gets a context built at that moment and not the one
// from installation.
void SheetPrint::Install(std::function<PrintRun::Context()> make) {
    PrintHooks::Get().PrintOnSheets = [make](SheetPrintRequest request) {
        return PrintOnSheets(make(), std::move(request));
    };
}

}  // namespace daduz
