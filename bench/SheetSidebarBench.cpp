// The editor's sheet sidebar: the compact preview of a 5 × 13 sheet of the fixture label
// (text and Code 128) beside building its scene and rasterising it alone, and one pass of
// the sources over 20 unchanged tabs beside 20 deep comparisons of the same documents; and
// the interface loop while the sidebar grid renders a 10,000-cell sheet (wanted: its longest
// stall at most 16 ms, beside the render's own time in the same run).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "OffscreenWindows.h"
#include "SheetBenchLabel.h"
#include "app/sheets/SheetGridView.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "print/sheets/SheetRendering.h"
#include "render/draw/SceneDrawing.h"
#include "render/text/TextShaper.h"
#include "sheets/Composition.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"
#include "sheetviews/SheetGridGeometry.h"
#include "sheetviews/SheetSources.h"

namespace daduz {
namespace {

using bench::Ms;

using bench::Filled;

// A 5 × 13 sheet of 38 × 21 mm cells, every cell holding the label.
JsonValue FullSheet() { return Filled(5, 13, 38, 21, 12).Sheet(); }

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

// One paint of the sidebar grid over a 100 × 100 sheet at 640 px wide, the whole grid and
// a 240 px band of it as a scrolled sidebar shows it, beside drawing the same visible cells
// alone (their outlines and marks, nothing looked up): wanted at most 2× each.
void BM_GridPaintBesideTheVisibleCellsAlone(benchmark::State& state) {
    bench::OffscreenWorld world;
    Composition c = Filled(100, 100, 5, 4, 5);
    auto* grid = new SheetGridView(world.builder, "bench.sheet.grid", &world.owner);
    grid->resize(640, grid->heightForWidth(640));
    grid->show();
    grid->SetComposition(&c);
    bench::PumpUntil([&] { return grid->PictureCurrent() || grid->PreviewFailure(); });
    bench::Pump();
    QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
    const JsonValue& sheet = c.CurrentSheet();
    const SheetGridGeometry g =
        SheetGridGeometry::Fit(grid->width(), grid->height(), sheet, true);
    const SheetGridGeometry::Lattice lattice = g.Cells(sheet);
    // The cells a part of the grid shows, found once: the floor draws them and nothing else.
    const auto visible = [&](const QRect& part) {
        std::vector<QRectF> cells;
        for (int32_t i = 0; i < lattice.Columns * lattice.Rows; ++i) {
            const SheetGridGeometry::Rect r = lattice.Cell(i);
            const QRectF cell(r.X, r.Y, r.Width, r.Height);
            if (QRectF(part).intersects(cell)) {
                cells.push_back(cell);
            }
        }
        return cells;
    };
    const QRect whole(QPoint(0, 0), grid->size());
    const QRect band(0, grid->height() / 3, grid->width(), 240);
    struct Part {
        const char* name;
        QRect rect;
        std::vector<QRectF> cells;
        double ours = 0, floor = 0;
    } parts[] = {{"whole", whole, visible(whole)}, {"band", band, visible(band)}};
    QFont font = grid->font();
    font.setPixelSize(10);
    QStaticText mark(QStringLiteral("A"));
    mark.prepare(QTransform(), font);
    for (auto _ : state) {
        for (Part& part : parts) {
            image.fill(Qt::white);
            part.ours += Ms([&] { grid->render(&image, part.rect.topLeft(), QRegion(part.rect)); });
            image.fill(Qt::white);
            part.floor += Ms([&] {
                QPainter p(&image);
                p.setClipRect(part.rect);
                p.setPen(QPen(Qt::gray, 0.5));
                p.drawRects(part.cells.data(), int(part.cells.size()));
                p.setFont(font);
                for (const QRectF& r : part.cells) {
                    p.drawStaticText(QPointF(r.right() - 8, r.top() + 1), mark);
                }
            });
        }
    }
    const double n = double(state.iterations());
    for (const Part& part : parts) {
        const std::string name = part.name;
        state.counters[name + "_cells"] = double(part.cells.size());
        state.counters[name + "_ours_ms"] = part.ours / n;
        state.counters[name + "_floor_ms"] = part.floor / n;
        state.counters[name + "_ratio"] = part.floor > 0 ? part.ours / part.floor : 0;
    }
    state.counters["goal_ratio"] = 2;
    state.counters["goal_ms"] = 16;
    delete grid;
    bench::Pump();
}
BENCHMARK(BM_GridPaintBesideTheVisibleCellsAlone)->Unit(benchmark::kMillisecond)->Iterations(10);

// The stand-in loop probe: the sidebar grid shows a 100 × 100 sheet of the label and the
// loop is pumped until the picture is current; the longest stretch between two returns of
// the loop is the stall a user would feel. The floor is the render's whole time.
void BM_LoopAnswersWhileTenThousandCellsRender(benchmark::State& state) {
    bench::OffscreenWorld world;
    Composition c = Filled(100, 100, 5, 4, 5);
    double longest = 0, whole = 0, worst = 0, paint = 0;
    // The fonts are loaded first, as the program's are long before a sheet is shown: the
    // first text measured in a process reads the font configuration, a stall of its own.
    {
        QFont font = QApplication::font();
        font.setPixelSize(10);
        benchmark::DoNotOptimize(QFontMetricsF(font).horizontalAdvance(QStringLiteral("A")));
    }
    for (auto _ : state) {
        auto* grid = new SheetGridView(world.builder, "bench.sheet.grid", &world.owner);
        grid->resize(216, 216);
        grid->show();
        grid->SetComposition(&c);
        QElapsedTimer total;
        total.start();
        grid->Update();
        QElapsedTimer gap;
        gap.start();
        double stall = 0;
        while (!grid->PictureCurrent() && !grid->PreviewFailure() && total.elapsed() < 120'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            stall = std::max(stall, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        }
        whole += double(total.nsecsElapsed()) / 1e6;
        longest += stall;
        // One paint of the grid over the finished picture: the part of a stall that is ours
        // on the interface thread whatever the pool does.
        QElapsedTimer painting;
        painting.start();
        grid->repaint();
        paint += double(painting.nsecsElapsed()) / 1e6;
        worst = std::max(worst, stall);
        delete grid;
        bench::Pump();
    }
    const double n = double(state.iterations());
    state.counters["longest_stall_ms"] = longest / n;
    state.counters["worst_stall_ms"] = worst;
    state.counters["render_ms"] = whole / n;
    state.counters["paint_ms"] = paint / n;
    state.counters["stall_to_render"] = whole > 0 ? longest / whole : 0;
    state.counters["goal_ms"] = 16;
}
BENCHMARK(BM_LoopAnswersWhileTenThousandCellsRender)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    const JsonValue label = bench::SheetLabel();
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

int main(int argc, char** argv) { return daduz::bench::OffscreenMain(argc, argv); }
