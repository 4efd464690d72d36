// 100 A4 sheets of 24 labels sent to a sheet printer: from the page plan through composing
// every sheet (each label's scene built and placed in its cell), the PDF, the print folder
// and the silent print to a capture queue of a private cupsd; beside the floor, the same
// 100 page scenes written by the PDF writer alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/base/Task.h"
#include "core/culture/PrintClock.h"
#include "core/storage/Paths.h"
#include "print/CutSheets.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/sheets/PrintAdapters.h"
#include "print/PrivateCupsd.h"
#include "render/SceneBuildSupport.h"
#include "render/output/OutputFormats.h"
#include "render/text/TextShaperPool.h"

namespace {

namespace fs = std::filesystem;
using namespace daduz;

constexpr int kSheets = 100;

struct Rig {
    Rig() {
        char pattern[] = "/tmp/daduz-sheet-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        Paths::ResetRootForTesting();
        const std::string folder = cupsd.CaptureFolder() + "/Sheets";
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 01777);
        cupsd.AddQueue("Sheets", cupsd.CaptureUri() + "/Sheets", {}, {"-D", "Офисный принтер"});
        // The sample label's frame alone. With its text and barcodes each sheet charges the PDF's
        // budget over 5 MiB (a path a bar), so one document holds 11 such sheets.
        sheet = test::CutSheet(test::Keep(test::ReadLabel("sample-label.qx"), {0}));
    }
    ~Rig() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    test::PrivateCupsd cupsd;
    JsonValue sheet;
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

// The run to the capture queue, its sheets made by `page`; on the worker pool with `pooled`.
void PlanToCups(benchmark::State& state, std::function<Scene(int32_t)> page, bool pooled) {
    Rig& rig = TheRig();
    PrintPagePlanArray pages(kSheets, PrintPagePlan(210, 297, std::nullopt));
    const SoftwarePrintPlan plan(Shared<PrintPagePlanArray>(std::move(pages)));
    PrintTarget target;
    target.Printer.Queue = "Sheets";
    target.Printer.DisplayName = "Офисный принтер";
    target.Printer.DeviceUri = rig.cupsd.CaptureUri() + "/Sheets";
    HeadlessPrintDialogs dialogs;
    WorkQueue queue;
    for (auto _ : state) {
        PrintAdapters::Run run;
        run.Target = target;
        run.Plan = plan;
        run.PageScene = page;
        run.PagesOnPool = pooled;
        const bool ok = RunToEnd(queue, PrintAdapters::Send({&dialogs, nullptr, nullptr}, run));
        if (!ok) {
            state.SkipWithError("the print system refused the sheets");
            break;
        }
    }
    state.counters["sheets"] = kSheets;
}

void BM_PlanToCups(benchmark::State& state) {
    Rig& rig = TheRig();
    PlanToCups(state, [&rig](int32_t i) { return test::CutSheetPage(rig.sheet, i); }, false);
}
BENCHMARK(BM_PlanToCups)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same run with its sheets made on the worker pool (Run::PagesOnPool), a shaper each,
// and written by the program's own page writer.
void BM_PlanToCupsOnPool(benchmark::State& state) {
    Rig& rig = TheRig();
    TextShaperPool shapers;
    PlanToCups(
        state,
        [&rig, &shapers](int32_t i) {
            const TextShaperPool::Lease shaper = shapers.Take();
            OperationBudget budget;
            int64_t n = int64_t{i} * test::kCutSheetCells;
            return SheetSceneBuilder::Build(
                rig.sheet,
                [&n, &shaper](const JsonValue& doc) {
                    const int64_t value = ++n;
                    return SceneBuilder([value](const JsonValue&) { return value; }).Build(doc, shaper.get());
                },
                &budget, true);
        },
        true);
}
BENCHMARK(BM_PlanToCupsOnPool)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same page scenes, built beforehand, written by the PDF writer.
void BM_PdfWriterAlone(benchmark::State& state) {
    Rig& rig = TheRig();
    std::vector<Scene> scenes;
    for (int i = 0; i < kSheets; ++i) {
        scenes.push_back(test::CutSheetPage(rig.sheet, i));
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> pdf = OutputFormats::PDF(scenes);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PdfWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
