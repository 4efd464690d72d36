// The controls on the offscreen platform: the first paint and a theme switch of a window of
// 500 buttons and 100 fields, beside a window of as many bare widgets that fill one
// rectangle each (the floor), in the same run; and how many captions one keystroke in a
// long field measures.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/base/Executor.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/ControlTrace.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

// The 600 controls fill a grid of 20 columns and 30 rows. With cells of 60 by 30 pixels that is
// exactly the 1200 by 900 window, so changing a count also means changing the grid or the window
// size in World.
constexpr int kButtons = 500;
constexpr int kFields = 100;

class Bare final : public QWidget {
  public:
    using QWidget::QWidget;
    // BM_ThemeSwitch writes this field directly and then calls update(), which is the floor's
    // counterpart of a theme change.
    QColor colour = Qt::white;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour);
    }
};

// The order of the members matters: styles takes the folder and the timers, and builder takes the
// context and styles, so each must be constructed before the member that uses it. The pointers in
// bare and typed do not own anything; the widgets belong to their parent windows.
struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtWindow controls;
    QWidget floor;
    std::vector<Bare*> bare;
    UField* typed = nullptr;

    World() {
        styles.SetTheme("Light");
        context.Window(controls, "bench");
        controls.resize(1200, 900);
        floor.resize(1200, 900);
        for (int i = 0; i < kButtons + kFields; ++i) {
            // Control 0 lands at (0, 0) and control 599 at (1140, 870). The size of 58 by 28
            // leaves a gap of 2 pixels between cells. The bare widget gets the same rectangle, so
            // both windows have the same areas to paint.
            const int x = (i % 20) * 60;
            const int y = (i / 20) * 30;
            const std::string id = "bench.c" + std::to_string(i);
            QWidget* made;
            if (i < kButtons)
                made = builder.Button(id, "Кнопка " + std::to_string(i), [] {}, std::nullopt,
                                      i % 3 ? "button" : "row", i % 7 ? "" : "primary", 28,
                                      &controls);
            else
                made = builder.Field(id, "Поле", "Текст " + std::to_string(i), "", &controls);
            made->setGeometry(x, y, 58, 28);
            auto* b = new Bare(&floor);
            b->setGeometry(x, y, 58, 28);
            bare.push_back(b);
        }
        typed = builder.Field("bench.typed", "Длинное поле", std::string(10'000, 'a'), "",
                              &controls);
        typed->setGeometry(0, 870, 400, 28);
        controls.show();
        floor.show();
        // Showing a window queues layout and paint events. They are worked off here so that they
        // do not fall into the first timed section.
        Settle();
    }
    static void Settle() {
        // Handling one event can post others, so a single pass may leave work behind; five passes
        // let such chains run out.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

World& Shared() {
    // The world is never deleted, so no widget is destroyed during static destruction, when the
    // application object is already gone. The first call must come after UiApplication has been
    // constructed, because World creates widgets.
    static World* world = new World;
    return *world;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FirstPaint(benchmark::State& state) {
    World& w = Shared();
    double ours = 0, floor = 0;
    for (auto _ : state) {
        // grab() renders the window and its children into a pixmap before it returns, so no event
        // loop is needed here. Both windows are drawn in the same iteration, and a slowdown of the
        // machine affects both sides of the ratio.
        ours += Seconds([&] { benchmark::DoNotOptimize(w.controls.grab()); });
        floor += Seconds([&] { benchmark::DoNotOptimize(w.floor.grab()); });
    }
    state.counters["ratio_to_floor"] = ours / floor;
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_ThemeSwitch(benchmark::State& state) {
    World& w = Shared();
    double ours = 0, floor = 0;
    uint64_t flushes = 0;
    int64_t switches = 0;
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        // The two flush counts only make sense as a difference, since they run on over the life of
        // styles. The count is read again after the timed section, which includes the event
        // processing and the grab.
        const uint64_t before = w.styles.PlainFlushes() + w.styles.MetricFlushes();
        ours += Seconds([&] {
            w.styles.SetTheme(dark ? "Dark" : "Light");
            // Queued restyling and repainting are run inside the timed section, so their cost
            // counts as part of the switch.
            World::Settle();
            benchmark::DoNotOptimize(w.controls.grab());
        });
        flushes += w.styles.PlainFlushes() + w.styles.MetricFlushes() - before;
        ++switches;
        floor += Seconds([&] {
            for (Bare* b : w.bare) {
                b->colour = dark ? Qt::black : Qt::white;
                // update() only schedules a paint, so the repaints of all the bare widgets are
                // delivered together by Settle below.
                b->update();
            }
            World::Settle();
            benchmark::DoNotOptimize(w.floor.grab());
        });
    }
    state.counters["ratio_to_floor"] = ours / floor;
    state.counters["flushes_per_switch"] = static_cast<double>(flushes) / switches;
}
BENCHMARK(BM_ThemeSwitch)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInALongField(benchmark::State& state) {
    World& w = Shared();
    w.typed->LineEditor()->setFocus();
    int64_t measures = 0, keys = 0;
    for (auto _ : state) {
        const int64_t before = ControlTrace::Measures();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
        // The event goes straight to the editor and is handled before sendEvent returns, without
        // passing through the window system. Settle then runs whatever the key press queued, so
        // that measurements made later are counted too.
        QApplication::sendEvent(w.typed->LineEditor(), &key);
        World::Settle();
        measures += ControlTrace::Measures() - before;
        ++keys;
    }
    state.counters["caption_measures_per_key"] = static_cast<double>(measures) / keys;
}
BENCHMARK(BM_KeystrokeInALongField)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform while the application is being constructed, so the variable has to be
    // set before this line. The last argument, 0, leaves a value from the environment in place.
    // The scope below is declared after the application and therefore ends before it.
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
