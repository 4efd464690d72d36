// The printers window with 50 queues on a private cupsd, offscreen: the first paint of a
// window opened when the queues were listed before (the last known list shows at once), and
// the longest the interface loop waits while the refresh and the link checks run (a 5 ms
// timer's largest gap); beside the floor, the catalogue's own listing of the same queues.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "app/printers/PrintersWindow.h"
#include "core/base/Executor.h"
#include "print/PrivateCupsd.h"
#include "print/transport/PrinterCatalog.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

constexpr int kQueues = 50;

class FirstPaint final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && target && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == target) {
            painted = true;
        }
        return false;
    }
    QWidget* target = nullptr;
    bool painted = false;
};

void PumpUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs host{builder};
    test::PrivateCupsd cupsd;

    World() {
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
        for (int i = 0; i < kQueues; ++i) {
            cupsd.AddQueue("Q" + std::to_string(i), cupsd.CaptureUri(),
                           ppd + (i % 2 ? "tspl.ppd" : "office.ppd"));
        }
        styles.SetTheme("Light");
        context.SetDialogHost(&host);
    }
    std::unique_ptr<PrintersWindow> Window() {
        auto window = std::make_unique<PrintersWindow>(PrintersWindow::Parts{
            builder, PrinterSettingsStore(folder.filePath("printer-settings.json").toStdString()),
            PrintJournal(folder.filePath("journal.jsonl").toStdString()), nullptr});
        context.Window(*window, PrintersWindow::kId);
        return window;
    }
};

std::unique_ptr<World>& Worlds() {
    static std::unique_ptr<World> world;
    return world;
}

World& TheWorld() {
    if (!Worlds()) {
        Worlds() = std::make_unique<World>();
    }
    return *Worlds();
}

void BM_PrintersWindow50Queues(benchmark::State& state) {
    World& world = TheWorld();
    // Listed once before: the window then shows the last known list at once.
    (void)PrinterCatalog::List();
    FirstPaint watch;
    qApp->installEventFilter(&watch);
    double listing = 0, painted = 0, longestGap = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(PrinterCatalog::Cups::List().size());
        listing += timer.nsecsElapsed() / 1e6;

        // The loop probe: a 5 ms timer whose largest gap is how long the loop was busy.
        QElapsedTimer since;
        since.start();
        double gap = 0;
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            gap = std::max(gap, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        timer.restart();
        auto window = world.Window();
        watch.target = window.get();
        watch.painted = false;
        window->show();
        PumpUntil([&watch] { return watch.painted; });
        painted += timer.nsecsElapsed() / 1e6;
        since.restart();
        probe.start();
        PumpUntil([&window] {
            return !window->Loading() && window->Printers().size() == size_t(kQueues);
        });
        // The link checks go on after the list: give them a second under the probe.
        QElapsedTimer checks;
        checks.start();
        PumpUntil([&checks] { return checks.elapsed() > 1000; });
        probe.stop();
        longestGap = std::max(longestGap, gap);
        window->Close();
        window.reset();
        QCoreApplication::processEvents();
    }
    qApp->removeEventFilter(&watch);
    const double n = static_cast<double>(state.iterations());
    state.counters["list_ms"] = listing / n;
    state.counters["first_paint_ms"] = painted / n;
    state.counters["first_paint_ratio"] = listing > 0 ? painted / listing : 0;
    state.counters["longest_loop_wait_ms"] = longestGap;
}
BENCHMARK(BM_PrintersWindow50Queues)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    daduz::Worlds().reset();
    return 0;
}
