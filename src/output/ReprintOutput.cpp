/*
 * Lists the printers a reprint can go to and sends stored labels to one of them. PrintChosen reads
 * the job afresh from the code store, picks the wanted labels, rebuilds their pages and passes
 * everything to Output. Output prepares per-label data that its drawing and size functions look up
 * by index, then follows one of three routes: the queue's target, a saved label printer or the
 * system print dialog. The journal note comes last, once the chosen route reports that something
 * was or may have been printed.
 */
#include "output/ReprintOutput.h"

#include <algorithm>
#include <memory>
#include <set>

#include "codes/HonestCodeStore.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "output/PrintScenes.h"
#include "output/ReprintTexts.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/sheets/PrintAdapters.h"
#include "print/sheets/PrintPageLayout.h"
#include "print/sheets/SheetRendering.h"
#include "render/text/TextShaperPool.h"
#include "sheets/SheetLayout.h"
#include "render/budget/OperationBudget.h"
#include "settings/HostJsonRecord.h"
#include "settings/PrintSheetOptions.h"
#include "print/transport/PrinterCatalog.h"

namespace daduz {
namespace {

// A missing or wrongly typed value at any level gives 0 rather than an error, so a page without
// sizes measures 0 by 0.
double Mm(const JsonValue& page, std::string_view key) {
    const JsonValue* daduz = page.IsObject() ? page.Find("daduz") : nullptr;
    const JsonValue* v = daduz != nullptr && daduz->IsObject() ? daduz->Find(key) : nullptr;
    return v != nullptr && v->IsNumber() ? v->ToDouble().value_or(0.0) : 0.0;
}

// Output compares this with the start of a direct print's problem text to recognise a failure in
// transit. Wording that no longer matches would drop that case from the journal rule.
constexpr std::string_view kTransferFailed = "не удалось передать принтеру: ";

}  // namespace

std::vector<std::pair<std::string, std::string>> ReprintOutput::PrinterChoices(
    const std::string& settingsPath, std::optional<std::string>* labelPrinter) {
    std::vector<std::pair<std::string, std::string>> choices;
    try {
        const PrinterSettings settings = PrinterSettingsStore(settingsPath).Read();
        const auto printers = PrinterCatalog::List();
        for (const auto& [queue, profile] : settings.Profiles) {
            std::string shown = queue;
            // The queue key stays as the shown name unless a listed printer with the same queue
            // has a non-empty display name.
            for (const auto& p : printers)
                if (p.Queue == queue && !p.DisplayName.empty()) shown = p.DisplayName;
            choices.emplace_back(queue, ReprintTexts::Plain(shown));
        }
        // Pairs sort by queue key first, not by shown name. The system dialog is added after
        // sorting and so stays at the end.
        std::sort(choices.begin(), choices.end());
        // Written only once the settings and the printer list have been read; on a failure the
        // caller's value is left as it was.
        if (labelPrinter) *labelPrinter = settings.DaduzPrinter;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // Drops entries added before the failure, so the caller gets the system dialog alone and
        // not a partial list.
        choices.clear();
    }
    choices.emplace_back(std::string(ReprintTexts::kSystemPrinter), "Системное окно печати");
    return choices;
}

Task<void> ReprintOutput::PrintChosen(Context context, std::string jobId,
                                      std::vector<int32_t> positions, std::string printerKey,
                                      std::string printerText, bool queue) {
    if (positions.empty()) co_return;
    // The set removes repeated positions, which the size comparison below relies on: {3, 3, 5}
    // asks for two labels, not three.
    const std::set<int32_t> wanted(positions.begin(), positions.end());
    std::optional<ReprintJob> job;
    for (ReprintJob& j : HonestCodeStore(context.CodeStore).Reprints())
        if (j.Id == jobId) job = std::move(j);
    if (!job) co_return;
    std::vector<ReprintDaduz> labels;
    // Labels are collected in the job's order, whatever order the positions came in.
    for (const ReprintDaduz& label : job->Labels)
        if (wanted.contains(label.Position)) labels.push_back(label);
    // One missing label stops the whole reprint, so a part of the choice is never printed as if it
    // were all of it.
    if (labels.size() != wanted.size()) co_return;
    std::vector<JsonValue> pages;
    for (const ReprintDaduz& label : labels) {
        // All pages are rebuilt before anything is sent; the first that cannot be ends the reprint
        // with nothing printed.
        std::optional<JsonValue> page = ReprintDocs::Page(label);
        if (!page) co_return;
        pages.push_back(std::move(*page));
    }
    co_await Output(std::move(context), std::move(*job), std::move(labels), std::move(pages),
                    std::move(printerKey), std::move(printerText), queue);
}

Task<void> ReprintOutput::Output(Context context, ReprintJob job, std::vector<ReprintDaduz> labels,
                                 std::vector<JsonValue> pages, std::string printerKey,
                                 std::string printerText, bool queue) {
    // A label placed on a sheet is printed again alone in its cell of that sheet.
    auto placements = std::make_shared<std::vector<std::optional<JsonValue>>>();
    // Placements, sheets, cells and pages are parallel lists: index i means the same label in
    // each, so a label without a sheet still adds an empty entry. They are held by shared pointers
    // because the drawing callbacks keep them too.
    for (const ReprintDaduz& label : labels) {
        if (!label.Placement) {
            placements->push_back(std::nullopt);
            continue;
        }
        std::optional<JsonValue> sheet = ReprintDocs::Load(*label.Placement);
        // Raised before any output starts, so no label has gone out when a sheet turns out to be
        // missing.
        if (!sheet) throw InvalidDataError("Данные изменились. Повторите действие");
        placements->push_back(std::move(sheet));
    }
    // Labels printed several to a sheet come out alone in their own cell of such a page.
    auto sheets = std::make_shared<std::vector<std::optional<PrintSheetOptions>>>();
    for (const ReprintDaduz& label : labels) {
        if (label.Sheet && label.Sheet->IsObject())
            sheets->push_back(HostJsonShape<PrintSheetOptions>::Entry().Read(
                *label.Sheet, HostJsonOptions::Default()));
        else
            sheets->push_back(std::nullopt);
    }
    auto cells = std::make_shared<std::vector<int32_t>>();
    for (const ReprintDaduz& label : labels) cells->push_back(label.Cell);
    // The date a label carried stays: every page is drawn with its dates as printed.
    auto shared = std::make_shared<std::vector<JsonValue>>();
    // Needs one label for each page, in the same order. A page for which FixDates returns nothing
    // is used unchanged.
    for (size_t i = 0; i < pages.size(); ++i) {
        const PrintMoment at = labels[i].At.Moment;
        shared->push_back(DocumentFields::FixDates(pages[i], at).value_or(pages[i]));
    }
    HonestCodeStore store(context.CodeStore);
    // Captures by reference, so it may be called only from within this coroutine, whose frame
    // holds the store, job and labels. It notes the full list of labels, not a part of it.
    const auto noted = [&] { store.Note(ReprintTexts::Noted(job, labels)); };
    const int32_t count = static_cast<int32_t>(shared->size());
    const auto labelScene = context.LabelScene;
    std::shared_ptr<TextShaperPool> shapers = context.Shapers ? context.Shapers : std::make_shared<TextShaperPool>();
    // Draws label i in one of three ways: inside its saved sheet, composed into its cell of a
    // sheet page, or alone. A saved placement wins over sheet options. Captures are by value
    // because the function is copied into callbacks handed to the print runs.
    const auto sceneOf = [labelScene, sheets, cells, placements, shapers](const JsonValue& page, int32_t dots,
                                                                          size_t i) {
        if (const std::optional<JsonValue>& placed = placements->at(i)) {
            // A copy, since the document is replaced below and the stored sheet must stay
            // unchanged if the label is drawn again.
            JsonValue sheet = *placed;
            JsonValue* only = sheet.Find("placements");
            // Exactly one placement is required: with more, the neighbouring labels would be
            // printed along with this one.
            if (only == nullptr || !only->IsObject() || only->Members().size() != 1)
                throw InvalidDataError("Данные изменились. Повторите действие");
            JsonValue& placement = only->Members().front().second;
            if (!placement.IsObject()) throw InvalidDataError("Данные изменились. Повторите действие");
            // Puts in the page whose dates were fixed above, in place of the document held in the
            // snapshot.
            placement.Set("document", page);
            const TextShaperPool::Lease shaper = shapers->Take();
            return SheetRendering::Build(sheet, shaper.get(), false);
        }
        Scene scene = labelScene(page, dots);
        const std::optional<PrintSheetOptions>& sheet = sheets->at(i);
        if (!sheet) return scene;
        std::vector<Scene> one;
        one.push_back(std::move(scene));
        OperationBudget budget;
        try {
            // The single-label scene is only an intermediate and is disposed here whether
            // composing succeeds or throws. The composed scene passes to the caller.
            Scene composed =
                PrintPageLayout::Compose(one, *sheet, &budget, one[0].Digest(), cells->at(i));
            one[0].Dispose();
            return composed;
        } catch (...) {
            one[0].Dispose();
            throw;
        }
    };
    // Tests placement, then sheet options, then the label's own size, in the same order as
    // sceneOf. Both must keep that order, or the page size would not belong to the scene drawn on
    // it.
    const auto sizeOf = [&](size_t i) -> DaduzPrinterRoute::Size {
        if (const auto& placed = placements->at(i)) return SheetLayout::Page(*placed);
        if (const auto& sheet = sheets->at(i)) return sheet->PageMm();
        return {Mm(shared->at(i), "widthMM"), Mm(shared->at(i), "heightMM")};
    };

    if (queue) {
        if (!context.QueueTarget || count == 0) co_return;
        // The first label's size alone selects the target, while the plan below still gives each
        // page its own size.
        const DaduzPrinterRoute::Size first = sizeOf(0);
        const std::optional<PrintTarget> target = context.QueueTarget(first);
        if (!target) co_return;
        PrintPagePlanArray plan;
        for (size_t i = 0; i < shared->size(); ++i) {
            const DaduzPrinterRoute::Size size = sizeOf(i);
            plan.emplace_back(size.first, size.second, job.Id, 1);
        }
        // The printer's resolution is used only for a direct target; otherwise the scenes are
        // asked for with 0 dots.
        const int32_t dots = target->Direct ? PrintTarget::Route(*target, first.first, first.second).Profile.Dpi : 0;
        PrintAdapters::Run run;
        run.Target = *target;
        run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(plan)), "100%", 0, "reprint");
        // Scenes are built on request, page by page, from lists this callback keeps alive itself.
        run.PageScene = [shared, sceneOf, dots](int32_t i) { return sceneOf(shared->at(size_t(i)), dots, size_t(i)); };
        run.StillCurrent = [] { return true; };
        Task<bool> sending = PrintAdapters::Send(context.Ui, std::move(run));
        // A run that returns false leaves no journal note.
        if (co_await std::move(sending)) noted();
        co_return;
    }

    if (printerKey != ReprintTexts::kSystemPrinter) {
        const bool market = job.Id.starts_with("market-");
        std::optional<DaduzPrinterRoute> route;
        std::optional<std::string> otherSize;
        try {
            const PrinterSettings settings = PrinterSettingsStore(context.PrinterSettings).Read();
            DaduzPrinterRoute::Sizes sizes;
            const DaduzPrinterProfile* saved = settings.Find(printerKey);
            // A marketplace page is fitted onto whatever roll the printer holds.
            if (market && saved != nullptr)
                sizes.emplace_back(saved->DaduzWidthMm, saved->DaduzHeightMm);
            else
                for (size_t i = 0; i < shared->size(); ++i) sizes.push_back(sizeOf(i));
            const DaduzPrinterRoute::Printers printers = PrinterCatalog::List();
            route = DaduzPrinterRoute::For(printerKey, sizes, settings, printers);
            // The printer is there and holds another roll: said so, not that it is unreachable.
            if (!route && saved != nullptr &&
                DaduzPrinterRoute::For(printerKey, {{saved->DaduzWidthMm, saved->DaduzHeightMm}}, settings, printers))
                for (const DaduzPrinterRoute::Size& size : sizes)
                    if (!DaduzPrinterRoute::Same(*saved, size.first, size.second) &&
                        !DaduzPrinterRoute::Sideways(*saved, size.first, size.second)) {
                        otherSize = ReprintTexts::OtherSize(printerText, size.first, size.second,
                                                            saved->DaduzWidthMm, saved->DaduzHeightMm);
                        break;
                    }
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // Unreadable settings or a failed printer listing end up like an absent route: the
            // user gets a message and nothing is sent.
            route.reset();
        }
        if (!route) {
            // Made before the wait: GCC 12 keeps a conditional's temporary badly in a co_await.
            const std::string text = otherSize ? *otherSize : ReprintTexts::Unavailable(printerText);
            co_await context.Ui.Dialogs->Message(FlowContext(), context.Ui.Owner, text,
                                                 "Повторная печать", "Закрыть");
            co_return;
        }
        DirectPrintProgress::Job run;
        run.Route = *route;
        run.Count = count;
        run.Kind = "reprint";
        DirectPrintProgress::Result result;
        // Without a FitPage function a marketplace job takes the other branch and is drawn as
        // ordinary scenes.
        if (market && context.FitPage) {
            const auto fit = context.FitPage;
            const DaduzPrinterRoute fitted = *route;
            // Holds copies of the route and the fitting function, so it does not depend on the
            // locals of this block.
            run.Label = [shared, fit, fitted](int32_t i, bool first) {
                return DaduzPrinterRoute::Commands(fitted, fit(shared->at(size_t(i)), fitted.Profile), first, 1);
            };
            Task<DirectPrintProgress::Result> sending = DirectPrintProgress::RunCommands(context.Ui, std::move(run));
            result = co_await std::move(sending);
        } else {
            const int32_t dots = route->Profile.Dpi;
            Task<DirectPrintProgress::Result> sending = DirectPrintProgress::Run(
                context.Ui, std::move(run),
                [shared, sceneOf, dots](int32_t i) {
                    return sceneOf(shared->at(size_t(i)), dots, size_t(i));
                },
                false);
            result = co_await std::move(sending);
        }
        int64_t handed = result.Handed;
        // A batch that failed in transit may have arrived whole.
        if (result.Problem && result.Problem->rfind(kTransferFailed, 0) == 0)
            handed = std::min<int64_t>(handed + DaduzPrinterRoute::kBatch, count);
        if (handed > 0) noted();
        co_return;
    }
    auto scenes = std::make_shared<std::vector<Scene>>();
    std::exception_ptr failure;
    bool printed = false;
    try {
        // Every scene is built before the dialog is opened, so a drawing error means nothing is
        // printed.
        for (size_t i = 0; i < shared->size(); ++i) scenes->push_back(sceneOf(shared->at(i), 0, i));
    } catch (...) {
        // Kept instead of leaving at once, because the scenes already built must be disposed
        // first.
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            printed = co_await PrintScenes::Run(context.Ui, scenes, "reprint", false);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Runs only after the print run has ended, since that run uses the same scenes, and on failure
    // too.
    for (Scene& scene : *scenes) scene.Dispose();
    // Rethrown before the note below, so a failed run is not recorded as a reprint.
    if (failure) std::rethrow_exception(failure);
    if (printed) noted();
}

}  // namespace daduz
