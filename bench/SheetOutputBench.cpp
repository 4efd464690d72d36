// Sheets of a composition written out: 100 A4 sheets of 24 Code 128 labels as one PDF on
// every core beside the same sheets built and written on one core; sheets as 300 dpi PNG
// files beside their pictures drawn on one core with no file; a Code 128 sequence beside
// the bare atomic writes of the same bytes; an export press's work on the pool beside bare
// copies of its sheets. Each reports its ratio against the floor of the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "core/base/Task.h"
#include "core/culture/PrintClock.h"
#include "core/storage/Paths.h"
#include "output/BarcodeSequence.h"
#include "output/CompositionPrint.h"
#include "output/PreparedLabels.h"
#include "output/OutputNumbering.h"
#include "output/SheetExport.h"
#include "output/SheetOutput.h"
#include "output/SheetPictures.h"
#include "output/SheetPrint.h"
#include "print/sheets/SheetOutputPolicy.h"
#include "print/sheets/SheetRendering.h"
#include "render/SceneBuildSupport.h"
#include "render/draw/SceneExport.h"
#include "render/output/OutputFormats.h"
#include "render/text/TextShaperPool.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"

namespace {

namespace fs = std::filesystem;
using namespace daduz;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Rig {
    Rig() {
        char pattern[] = "/tmp/daduz-sheet-output-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        Paths::ResetRootForTesting();
        const JsonValue file = test::ReadLabel("sheets/one-label.qxsheet");
        JsonValue label = *file.Find("imported")->Items()[0].Find("document");
        label.Find("daduz")->Set("heightMM", JsonValue::Number(35));
        templ = SheetLayout::Default();
        templ.Set("cellWidthMM", JsonValue::Integer(70));
        templ.Set("cellHeightMM", JsonValue::Integer(37));
        templ.Set("rows", JsonValue::Integer(8));
        for (const char* side : {"marginLeftMM", "marginRightMM"}) templ.Set(side, JsonValue::Integer(0));
        for (const char* side : {"marginTopMM", "marginBottomMM"}) templ.Set(side, JsonValue::Number(0.5));
        plan.CellsPerSheet = 24;
        for (int32_t i = 0; i < 2400; ++i) {
            JsonValue one = label;
            for (JsonValue& e : one.Find("elements")->Items()) {
                if (e.Find("kind")->AsString() == "code128")
                    e.Set("barcodeValue", JsonValue::String("CELL-" + std::to_string(i)));
            }
            job.Labels.push_back(std::move(one));
            job.Positions.push_back(i);
            plan.Placements[i] = i;
        }
        plan.LabelCount = 2400;
        job.Plan = &plan;
        job.Template = &templ;
        job.Turn = "no";
        job.CellWidth = 70;
        job.CellHeight = 37;
        SheetOutput::LayOut(composition, job, nullptr);
        sheets = composition.Tree().Find("sheets")->Items();
    }
    ~Rig() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    JsonValue templ;
    SheetPlan plan;
    SheetOutput::Job job;
    Composition composition = PraloComposition::New();
    std::vector<JsonValue> sheets;
    TextShaperPool shapers;
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

// One PDF of the 100 sheets through the parallel PDF writer, and the floor: each sheet built
// in turn and written by the bare cairo writer on this thread.
void BM_SheetsPdf(benchmark::State& state) {
    Rig& rig = TheRig();
    const int32_t count = static_cast<int32_t>(rig.sheets.size());
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        std::vector<Scene> scenes;
        for (const JsonValue& sheet : rig.sheets) scenes.push_back(SheetRendering::Build(sheet, &test::Shaper(), false));
        const std::vector<uint8_t> alone = OutputFormats::PDF(scenes);
        for (Scene& scene : scenes) scene.Dispose();
        const double one = Seconds(start);
        start = Clock::now();
        TextShaperPool* pool = &rig.shapers;
        // As the sheet export draws them: on the worker pool, a shaper each.
        std::future<std::vector<uint8_t>> drawing = OutputFormats::PDFPagesOnPool(
            count,
            [&rig, pool](int32_t i) {
                const TextShaperPool::Lease shaper = pool->Take();
                return SheetRendering::Build(rig.sheets[size_t(i)], shaper.get(), false);
            },
            {});
        const std::vector<uint8_t> pdf = drawing.get();
        const double all = Seconds(start);
        state.counters["one_core_s"] = one;
        state.counters["all_cores_s"] = all;
        state.counters["ratio"] = one / all;
        state.counters["pdf_bytes"] = double(pdf.size());
        benchmark::DoNotOptimize(alone.data());
    }
    state.counters["sheets"] = count;
}
BENCHMARK(BM_SheetsPdf)->Unit(benchmark::kSecond)->Iterations(1);

// The work of an export's press over the 2,400 placements, which runs on the pool before the
// choice is asked (the sheets captured) and after it (the composition file encoded, for that
// format only; the labels dated, numbered and copied for the other formats), beside its
// floor: the bare copies of the same sheets.
void BM_ExportPressWork(benchmark::State& state) {
    Rig& rig = TheRig();
    const std::vector<int32_t> all = SheetOutputPolicy::Indices(rig.composition, true);
    const JsonValue::Array& sheets = rig.composition.Tree().Find("sheets")->Items();
    double capture = 0, encode = 0, copy = 0, prepare = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(SheetOutputPolicy::CaptureSheets(*rig.composition.SharedTree(), all));
        capture = Seconds(start) * 1000;
        start = Clock::now();
        benchmark::DoNotOptimize(Composition::EncodeScope(rig.composition.Tree(), all, rig.composition.Validator()));
        encode = Seconds(start) * 1000;
        start = Clock::now();
        std::vector<JsonValue> copies(sheets.begin(), sheets.end());
        benchmark::DoNotOptimize(copies.data());
        copy = Seconds(start) * 1000;
        // After the format is chosen: the labels dated and numbered, and kept unnumbered for
        // the pictures' road.
        std::unique_ptr<FieldNumbering> numbering = OutputNumbering::NewNumbering(false, {});
        start = Clock::now();
        benchmark::DoNotOptimize(SheetExport::Prepare(copies, *numbering, PrintClock::Now(), true));
        prepare = Seconds(start) * 1000;
    }
    state.counters["capture_ms"] = capture;
    state.counters["encode_ms"] = encode;
    state.counters["copy_floor_ms"] = copy;
    state.counters["ratio_capture_to_copy"] = capture / copy;
    state.counters["prepare_ms"] = prepare;
    size_t placements = 0;
    for (const JsonValue& sheet : sheets) placements += sheet.Find("placements")->Size();
    state.counters["placements"] = double(placements);
}
BENCHMARK(BM_ExportPressWork)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a print of the 2,400 labels on sheets does before its first sheet is drawn: the
// labels laid out on a new composition, the sheets copied and numbered, and their sizes,
// digests and counts of labels for the page plan. It runs on the pool; before, on the
// interface thread. Beside the floor of bare copies of the sheets.
void BM_SheetPrintLayOutWork(benchmark::State& state) {
    Rig& rig = TheRig();
    double work = 0, copy = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const SheetPrint::Laid laid = SheetPrint::LayOut(rig.job, nullptr, false);
        benchmark::DoNotOptimize(laid.Pages.data());
        work = Seconds(start) * 1000;
        const std::vector<JsonValue>& sheets = *laid.Sheets;
        start = Clock::now();
        std::vector<JsonValue> copies(sheets.begin(), sheets.end());
        benchmark::DoNotOptimize(copies.data());
        copy = Seconds(start) * 1000;
    }
    state.counters["work_ms"] = work;
    state.counters["copy_floor_ms"] = copy;
    state.counters["labels"] = double(rig.job.Labels.size());
}
BENCHMARK(BM_SheetPrintLayOutWork)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a print of the composition's 100 sheets does for its print window's rows: every
// placed label dated, numbered and copied. At delivery on the pool; before, on the interface
// thread at every change of the rows. Beside the floor of bare copies of the sheets.
void BM_CompositionArrangeWork(benchmark::State& state) {
    Rig& rig = TheRig();
    std::vector<int32_t> rows(rig.sheets.size());
    std::iota(rows.begin(), rows.end(), 0);
    double work = 0, copy = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(CompositionPrint::Arrange(
            rig.sheets, rows, [](const std::vector<const JsonValue*>& d) { return PrintRun::PrepareLabels(d); }));
        work = Seconds(start) * 1000;
        start = Clock::now();
        std::vector<JsonValue> copies(rig.sheets.begin(), rig.sheets.end());
        benchmark::DoNotOptimize(copies.data());
        copy = Seconds(start) * 1000;
    }
    state.counters["work_ms"] = work;
    state.counters["copy_floor_ms"] = copy;
    state.counters["ratio"] = work / copy;
}
BENCHMARK(BM_CompositionArrangeWork)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ten sheets as 300 dpi PNG files drawn ahead on the worker pool, and the floor: the same
// pictures drawn on one core and kept in memory.
void BM_SheetsPng(benchmark::State& state) {
    Rig& rig = TheRig();
    constexpr size_t kPictures = 10;
    const std::string folder = (rig.root / "pictures").string();
    fs::create_directories(folder);
    for (auto _ : state) {
        SheetPictures::Run run;
        run.Sheets.assign(rig.sheets.begin(), rig.sheets.begin() + kPictures);
        run.Format = "png";
        run.Dpi = 300;
        run.Shapers = &rig.shapers;
        std::vector<int32_t> indices;
        for (size_t k = 0; k < kPictures; ++k) indices.push_back(int32_t(k));
        for (const std::string& path : SheetOutput::PictureTargets(folder, indices, "png"))
            run.Targets.push_back(Paths::Selection::Make(path, true));
        Clock::time_point start = Clock::now();
        for (size_t i = 0; i < kPictures; ++i) {
            Scene scene = SheetRendering::Build(rig.sheets[i], &test::Shaper(), false);
            benchmark::DoNotOptimize(OutputFormats::Bytes(scene, "png", 300).size());
            scene.Dispose();
        }
        const double floor = Seconds(start);
        start = Clock::now();
        std::vector<std::string> written;
        SheetPictures::Write(run, &test::Shaper(), {}, written);
        const double files = Seconds(start);
        state.counters["one_core_s"] = floor;
        state.counters["files_s"] = files;
        state.counters["ratio"] = floor / files;
    }
    state.counters["pictures"] = kPictures;
}
BENCHMARK(BM_SheetsPng)->Unit(benchmark::kSecond)->Iterations(1);

// A Code 128 sequence of 1,000 files the plain way, and the floor: the same PNG bytes
// written atomically, nothing drawn.
void BM_Sequence(benchmark::State& state) {
    Rig& rig = TheRig();
    const JsonValue document = test::ReadLabel("labels/barcodes-linear.qx");
    const JsonValue& barcode = document.Find("elements")->Items()[0];
    JsonValue series = BarcodeSequence::Defaults();
    series.Set("count", JsonValue::String("1000"));
    const std::vector<std::string> values = BarcodeSequence::Values(series);
    const std::string folder = (rig.root / "sequence").string();
    fs::create_directories(folder);
    const std::vector<Paths::Selection> targets = BarcodeSequence::Targets(folder, int32_t(values.size()));
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        BarcodeSequence::WritePlain(barcode, document, values, targets, SceneBuilder(), &test::Shaper(), {}, {});
        const double plain = Seconds(start);
        const std::vector<uint8_t> png = test::Bytes(targets[0].Path);
        const std::string bytes(png.begin(), png.end());
        start = Clock::now();
        for (const Paths::Selection& target : targets) Paths::Atomic(target.Path, bytes, BarcodeSequence::kMaxPicture);
        const double bare = Seconds(start);
        state.counters["plain_s"] = plain;
        state.counters["bare_writes_s"] = bare;
        state.counters["ratio_to_bare"] = plain / bare;
    }
    state.counters["files"] = double(values.size());
}
BENCHMARK(BM_Sequence)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
