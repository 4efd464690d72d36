// The canvas widget at 1920 × 1080 (offscreen) painting the 200-element label with 1,000
// guides shown, beside the same frame of the same label without guides (the floor),
// measured alternately in one run; "ratio" is guides ÷ floor, "guides_ms" the frame. Once
// with the guides as they were, once with a guide chosen and let go by turns.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollArea>

#include <chrono>
#include <memory>

#include "CanvasBenchLabel.h"
#include "app/canvas/CanvasWorkspace.h"
#include "app/canvas/PaperCanvas.h"
#include "authoring/GuideRules.h"
#include "editor/StageEditor.h"

using namespace daduz;

namespace {

constexpr int kW = 1920, kH = 1080;

struct Canvas {
    StageEditor editor{bench_canvas::Shaper()};
    QScrollArea scroll;
    PaperCanvas* canvas = nullptr;
    std::unique_ptr<CanvasWorkspace> workspace;
    QImage frame{kW, kH, QImage::Format_ARGB32_Premultiplied};

    explicit Canvas(size_t guides) {
        JsonValue doc = bench_canvas::Document();
        JsonValue list = JsonValue::MakeArray();
        // Half across, half down, spread over the 100 × 150 mm label.
        for (size_t i = 0; i < guides; ++i)
            list.Push(GuideRules::NewGuide(i % 2 ? "horizontal" : "vertical",
                                           i % 2 ? 150.0 * double(i) / double(guides) : 100.0 * double(i) / double(guides)));
        doc.Set("guides", std::move(list));
        doc.Set("guidesVisible", JsonValue::Bool(true));
        editor.CurrentDocument().New(doc, false);
        canvas = new PaperCanvas(&editor, nullptr, nullptr);
        workspace = std::make_unique<CanvasWorkspace>(scroll, *canvas);
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.resize(kW, kH);
        scroll.show();
        QApplication::processEvents();
        workspace->FitEditorDocument();
        Paint();
    }
    ~Canvas() { workspace.reset(); }
    void Paint() {
        const CanvasView::Point o = canvas->View().Offset();
        frame.fill(QColor(0xED, 0xF0, 0xF2));
        canvas->render(&frame, QPoint(), QRegion(int(o.X), int(o.Y), kW, kH), QWidget::DrawChildren);
    }
};

double Seconds(Canvas& c) {
    const auto t0 = std::chrono::steady_clock::now();
    c.Paint();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Report(benchmark::State& state, double floor, double guides) {
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["guides_ms"] = guides / n * 1e3;
    state.counters["ratio"] = guides / floor;
}

void BM_ThousandGuidesFrame(benchmark::State& state) {
    Canvas plain(0), guided(1000);
    double floor = 0, guides = 0;
    for (auto _ : state) {
        floor += Seconds(plain);
        guides += Seconds(guided);
    }
    Report(state, floor, guides);
}
BENCHMARK(BM_ThousandGuidesFrame)->Unit(benchmark::kMillisecond);

// A guide chosen and let go by turns: the lines are drawn again every frame.
void BM_ThousandGuidesChangingFrame(benchmark::State& state) {
    Canvas plain(0), guided(1000);
    const JsonValue& first = guided.editor.DocumentBase().View()->Find("guides")->Items()[0];
    const std::string id = first.Find("id")->AsString();
    double floor = 0, guides = 0;
    bool chosen = false;
    for (auto _ : state) {
        chosen = !chosen;
        guided.canvas->Gesture().SelectGuide(chosen ? std::optional<std::string>(id) : std::nullopt);
        floor += Seconds(plain);
        guides += Seconds(guided);
    }
    Report(state, floor, guides);
}
BENCHMARK(BM_ThousandGuidesChangingFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
