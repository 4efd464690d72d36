// Dragging one text on the 200-element label at 1920 × 1080, offscreen, one core: pointer
// moves of 0.5 mm each through the canvas widget's handlers to the painted frame (the
// damaged viewport drawn), and the engine's move preview alone, beside two floors measured
// in the same run: the bare blit of a 1920 × 1080 layer and a from-scratch build of the
// label's scene (validation and a builder with nothing kept).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "CanvasBenchLabel.h"
#include "app/canvas/CanvasWorkspace.h"
#include "app/canvas/PaperCanvas.h"
#include "core/document/CompleteValues.h"
#include "editor/StageEditor.h"
#include "render/build/SceneBuilder.h"

using namespace daduz;
using bench_canvas::Document;
using bench_canvas::Shaper;

namespace {

constexpr int kW = 1920, kH = 1080;

double Median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The floor: a 1920 × 1080 premultiplied layer blitted over an opaque frame with QPainter.
void BM_BareBlit(benchmark::State& state) {
    QImage layer(kW, kH, QImage::Format_ARGB32_Premultiplied);
    layer.fill(QColor(255, 255, 255, 200));
    QImage frame(kW, kH, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QPainter p(&frame);
        p.fillRect(frame.rect(), QColor(0xED, 0xF0, 0xF2));
        p.drawImage(0, 0, layer);
        p.end();
        times.push_back(Ms(t0, std::chrono::steady_clock::now()));
    }
    state.counters["median_ms"] = Median(times);
}
BENCHMARK(BM_BareBlit)->Unit(benchmark::kMillisecond);

// The other floor: the label's scene built from nothing, as every preview built it before.
void BM_FromScratchBuild(benchmark::State& state) {
    const JsonValue doc = Document();
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CompleteValues::Validate(doc);
        Scene scene = SceneBuilder().Build(doc, &Shaper());
        benchmark::DoNotOptimize(scene);
        times.push_back(Ms(t0, std::chrono::steady_clock::now()));
    }
    state.counters["median_ms"] = Median(times);
}
BENCHMARK(BM_FromScratchBuild)->Unit(benchmark::kMillisecond);

// Of that: the document's rules alone.
void BM_Validate(benchmark::State& state) {
    const JsonValue doc = Document();
    for (auto _ : state) {
        CompleteValues::Validate(doc);
    }
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);

// The move preview alone: the engine's copy moved by 0.5 mm more each time and its scene.
void BM_PreviewMove(benchmark::State& state) {
    StageEditor editor(Shaper());
    const JsonValue doc = Document();
    editor.CurrentDocument().New(doc, false);
    const std::string id = doc.Find("elements")->Items()[0].Find("id")->AsString();
    editor.SelectSet({id}, id);
    const int64_t gesture = editor.BeginGesture();
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        const double dx = 0.5 * (++step % 40);
        const auto t0 = std::chrono::steady_clock::now();
        editor.PreviewMove(gesture, dx, 0);
        times.push_back(Ms(t0, std::chrono::steady_clock::now()));
    }
    state.counters["median_ms"] = Median(times);
}
BENCHMARK(BM_PreviewMove)->Unit(benchmark::kMillisecond);

// Pointer moves through the widget: the press on the text, then each move handled and the
// viewport painted; the frame's parts counted apart.
void BM_PointerMoveToFrame(benchmark::State& state) {
    StageEditor editor(Shaper());
    const JsonValue doc = Document();
    editor.CurrentDocument().New(doc, false);
    QScrollArea scroll;
    auto* canvas = new PaperCanvas(&editor, nullptr, nullptr);
    auto workspace = std::make_unique<CanvasWorkspace>(scroll, *canvas);
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.resize(kW, kH);
    scroll.show();
    QApplication::processEvents();
    workspace->FitEditorDocument();
    QApplication::processEvents();
    QImage frame(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        const CanvasView::Point o = canvas->View().Offset();
        frame.fill(QColor(0xED, 0xF0, 0xF2));
        canvas->render(&frame, QPoint(), QRegion(int(o.X), int(o.Y), kW, kH), QWidget::DrawChildren);
    };
    paint();
    const CanvasView::Point centre = canvas->View().ToScreen(50, 75);
    const double mm = CanvasView::kPxPerMm * canvas->View().Zoom();
    const auto send = [&](QEvent::Type type, double x, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(x, centre.Y), canvas->mapToGlobal(QPointF(x, centre.Y)),
                      Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseButtonPress, centre.X, Qt::LeftButton);
    std::vector<double> total, preview, drawing;
    const int64_t fullBefore = canvas->Layer().FullRedraws();
    int64_t redrawn = 0;
    int step = 0;
    for (auto _ : state) {
        const double x = centre.X + mm * 0.5 * (++step % 40 + 10);
        const auto t0 = std::chrono::steady_clock::now();
        send(QEvent::MouseMove, x, Qt::LeftButton);
        QApplication::sendPostedEvents();
        QApplication::processEvents();  // the gathered move: one preview
        redrawn += canvas->Layer().RedrawnPixels();
        const auto t1 = std::chrono::steady_clock::now();
        paint();
        const auto t2 = std::chrono::steady_clock::now();
        redrawn += canvas->Layer().RedrawnPixels();
        preview.push_back(Ms(t0, t1));
        drawing.push_back(Ms(t1, t2));
        total.push_back(Ms(t0, t2));
    }
    send(QEvent::MouseButtonRelease, centre.X, Qt::NoButton);
    state.counters["median_ms"] = Median(total);
    state.counters["preview_ms"] = Median(preview);
    state.counters["canvas_ms"] = Median(drawing);
    // Tiles of 128² redrawn per move, and moves that redrew the whole layer.
    state.counters["tiles_per_move"] =
        double(redrawn) / (128.0 * 128.0) / double(std::max<size_t>(total.size(), 1));
    state.counters["full_redraws"] = double(canvas->Layer().FullRedraws() - fullBefore);
    workspace.reset();
}
BENCHMARK(BM_PointerMoveToFrame)->Unit(benchmark::kMillisecond);

// The floors once more, warmed like the rows they are compared with.
BENCHMARK(BM_BareBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromScratchBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
