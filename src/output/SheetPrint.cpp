#include "output/SheetPrint.h"

#include <numeric>

#include "core/base/Errors.h"
#include "output/IOutputOwner.h"
#include "output/NumberedPrint.h"
#include "output/OutputNumbering.h"
#include "output/OutputWork.h"
#include "output/PreparedLabels.h"
#include "output/SheetOutput.h"
#include "print/sheets/PrintAdapters.h"
#include "print/sheets/SheetOutputPolicy.h"
#include "print/sheets/SheetRendering.h"
#include "print/sheets/SheetSceneBuilder.h"
#include "render/text/TextShaperPool.h"
#include "settings/PrintPagePlan.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"

namespace daduz {

Task<bool> SheetPrint::PrintOnSheets(PrintRun::Context context, SheetPrintRequest request) {
    PrintState& state = context.State;
    IOutputOwner& owner = context.Owner;
    if (!request.Pdf && !state.LastTarget) throw InvalidDataError(PrintDelivery::kNoSheets);
    const std::vector<JsonValue> templates =
        state.SheetTemplates ? state.SheetTemplates() : std::vector<JsonValue>{};
    const JsonValue* record = PrintGroups::PrintSheetTemplate(templates, state.SheetTemplateId);
    if (record == nullptr) throw InvalidDataError(PrintDelivery::kNoSheets);

    std::vector<const JsonValue*> documents;
    std::vector<JsonValue> labels;
    documents.reserve(request.Labels.size());
    labels.reserve(request.Labels.size());
    for (const std::shared_ptr<const JsonValue>& label : request.Labels) {
        documents.push_back(label.get());
        labels.push_back(*label);
    }
    {
        Task<bool> checking = OutputPreflight::Many(
            context.Flow.WithStop(request.Stop), owner.Context(), owner.PrintOwner(), labels,
            std::nullopt, false, owner.Preflight(), OutputWork::PoolIssues(owner.Shapers()),
            owner.QueueWarnings());
        if (!co_await std::move(checking)) co_return false;
    }
    {
        Task<bool> samples = PrintRun::ConfirmSamples(context, documents);
        if (!co_await std::move(samples)) co_return false;
    }

    const JsonValue templ = SheetLayout::FromRecord(*record);
    const SheetGeometry geometry = PrintGroups::Geometry(*record, state.SheetTurn);
    SheetOutput::Job job;
    job.Labels = std::move(labels);
    job.Positions = request.Positions;
    job.Plan = &state.Plan;
    job.Template = &templ;
    job.Landscape = state.SheetTurn;
    job.Turn = state.Turn;
    job.CellWidth = geometry.CellWidth;
    job.CellHeight = geometry.CellHeight;
    std::shared_ptr<PreparedLabels> prepared = request.Prepared;
    Composition composition = PraloComposition::New();
    SheetOutput::LayOut(composition, job, prepared ? prepared->Numbering.get() : nullptr);

    std::vector<int32_t> indices(composition.Tree().Find("sheets")->Items().size());
    std::iota(indices.begin(), indices.end(), 0);
    auto sheets = std::make_shared<std::vector<JsonValue>>(
        SheetOutputPolicy::CaptureSheets(composition, indices));
    std::shared_ptr<FieldNumbering> numbering;
    if (prepared) {
        numbering = prepared->Numbering;
    } else {
        numbering.reset(OutputNumbering::NewNumbering(false, {}).release());
        SheetOutput::NumberSheets(*sheets, *numbering);
    }
    const bool physical = !request.Pdf;
    numbering->SetPrinter(state.LastTarget && physical ? state.LastTarget->Printer.DisplayName : "");
    numbering->SetPhysical(physical);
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
    auto page = [sheets, shapers](int32_t i) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return SheetRendering::Build((*sheets)[size_t(i)], shaper.get(), false);
    };
    const int32_t count = static_cast<int32_t>(sheets->size());
    if (request.Pdf) {
        Task<bool> writing = PrintRun::WritePdf(numbering, *request.Pdf, count, page, request.Stop);
        co_return co_await std::move(writing);
    }

    PrintPagePlanArray pages;
    pages.reserve(size_t(count));
    // The plan's sizes and digests come from the sheets themselves: no sheet is built on
    // this thread.
    for (const JsonValue& sheet : *sheets) {
        const SheetSceneBuilder::Page plan = SheetSceneBuilder::PageOf(sheet);
        pages.emplace_back(plan.WidthPt / kPointsPerMm, plan.HeightPt / kPointsPerMm, plan.Digest, 1);
    }
    const std::vector<int32_t> counts = SheetOutput::PlacementCounts(*sheets);
    PrintAdapters::Run run;
    run.Target = *state.LastTarget;
    run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(pages)), "100%", 0, "sheets");
    run.PageScene = page;
    // A sheet is the same scene whenever it is built: a sheet printer's parts are drawn on
    // the pool.
    run.PagesOnPool = !state.LastTarget->Direct;
    run.Token = request.Stop;
    run.StillCurrent = [] { return true; };
    FieldNumbering* numberingPtr = numbering.get();
    run.Sending = [numberingPtr, counts](int32_t last) {
        numberingPtr->Attempt(NumberedPrint::SheetLabels(counts, last));
    };
    DirectPrintProgress::Ui ui = context.Ui;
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

void SheetPrint::Install(std::function<PrintRun::Context()> make) {
    PrintHooks::Get().PrintOnSheets = [make](SheetPrintRequest request) {
        return PrintOnSheets(make(), std::move(request));
    };
}

}  // namespace daduz
