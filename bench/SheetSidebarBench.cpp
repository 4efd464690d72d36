// The editor's sheet sidebar: the compact preview of a 5 × 13 sheet of the fixture label
// (text and Code 128) beside building its scene and rasterising it alone, and one pass of
// the sources over 20 unchanged tabs beside 20 deep comparisons of the same documents.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <fstream>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "app/sheets/SheetGridView.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "print/sheets/SheetRendering.h"
#include "render/draw/SceneDrawing.h"
#include "render/text/TextShaper.h"
#include "sheets/Composition.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"
#include "sheetviews/SheetSources.h"

namespace daduz {
namespace {

using bench::Ms;

JsonValue FixtureLabel() {
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return StrictJson::ParseDocument(bytes);
}

// A 5 × 13 sheet of 38 × 21 mm cells, every cell holding the label.
JsonValue FullSheet() {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    Composition c = PraloComposition::New();
    JsonValue templ = SheetLayout::Default();
    templ.Set("columns", JsonValue::Integer(5));
    templ.Set("rows", JsonValue::Integer(13));
    templ.Set("cellWidthMM", JsonValue::Number(38));
    templ.Set("cellHeightMM", JsonValue::Number(21));
    templ.Set("marginLeftMM", JsonValue::Number(10));
    templ.Set("marginRightMM", JsonValue::Number(10));
    templ.Set("marginTopMM", JsonValue::Number(12));
    templ.Set("marginBottomMM", JsonValue::Number(12));
    c.ChangeGeometry(&templ, std::nullopt, true);
    const std::string id = c.AddSource(FixtureLabel(), "Этикетка", std::nullopt, "native",
                                       std::nullopt, std::nullopt);
    c.SelectedSource() = id;
    c.MarkedSources() = {id};
    std::vector<int32_t> all;
    for (int32_t i = 0; i < 65; ++i) {
        all.push_back(i);
    }
    c.Selection(all);
    c.PlaceSelected(true);
    return c.Sheet();
}

void BM_CompactPreviewBesideSceneAndRaster(benchmark::State& state) {
    const JsonValue sheet = FullSheet();
    TextShaper shaper;
    // The sidebar's width: 240 px at a render scaling of 1.
    const double shown = 240 - 24;
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += Ms([&] { benchmark::DoNotOptimize(SheetGridView::Picture(sheet, shaper, shown)); });
        floor += Ms([&] {
            const Scene scene = SheetRendering::Build(sheet, &shaper, true);
            const double dpi = SceneDrawing::PreviewDpi(scene, 2048);
            benchmark::DoNotOptimize(SceneDrawing::Raster(scene, false, false, dpi, dpi));
        });
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["floor_ms"] = floor / double(state.iterations());
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_CompactPreviewBesideSceneAndRaster)->Unit(benchmark::kMillisecond)->Iterations(5);

class Tabs final : public IWorkspaceSources {
  public:
    std::vector<WorkspaceSource> sources;
    std::vector<JsonValue> documents;
    std::vector<WorkspaceSource> Sources() const override { return sources; }
    std::optional<WorkspaceSource> Active() const override { return sources.front(); }
    JsonValue Document(const WorkspaceSource& source) const override {
        return documents[SheetSources::Resolve(sources, source)];
    }
};

void BM_SyncPassOverTwentyUnchangedTabs(benchmark::State& state) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    Tabs tabs;
    const JsonValue label = FixtureLabel();
    for (int i = 0; i < 20; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i + 1);
        char tab[40];
        std::snprintf(tab, sizeof tab, "11111111-0000-4000-8000-%012d", i + 1);
        JsonValue doc = label;
        doc.Set("id", JsonValue::String(id));
        tabs.documents.push_back(doc);
        tabs.sources.push_back({tab, "/labels/" + std::to_string(i) + ".qx", id, "Этикетка", 1});
    }
    Composition c = PraloComposition::New();
    SheetSources::Sync(c, tabs);
    const std::vector<JsonValue> copies = tabs.documents;
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += Ms([&] { SheetSources::Sync(c, tabs); });
        floor += Ms([&] {
            bool same = true;
            for (size_t i = 0; i < copies.size(); ++i) {
                const JsonValue copy = tabs.documents[i];
                same = same && JsonValue::DeepEquals(copy, copies[i]);
            }
            benchmark::DoNotOptimize(same);
        });
    }
    state.counters["ours_ms"] = ours / double(state.iterations());
    state.counters["floor_ms"] = floor / double(state.iterations());
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_SyncPassOverTwentyUnchangedTabs)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
