// The main window on the offscreen platform: from constructing it to its first painted frame,
// beside constructing and showing a bare top-level window with one styled panel (the floor)
// in the same iteration.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/window/PraloShell.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/layouts/QtDockLayout.h"

namespace daduz {
namespace {

// Notes the first paint of any widget inside one top-level window.
class FirstPaint final : public QObject {
  public:
    // The filter sits on the application, so it sees each event before the widget does. A child's
    // paint counts as well, because window() climbs to the top-level widget that holds it. With no
    // target set nothing matches.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && target &&
            static_cast<QWidget*>(watched)->window() == target)
            painted = true;
        // False lets the event travel on to its widget; true would swallow the paint being timed.
        return false;
    }
    // Borrowed, and only ever compared as an address. Whoever changes it also clears painted, or
    // the previous window's paint would end the new wait at once.
    QWidget* target = nullptr;
    bool painted = false;
};

// Takes the flag by reference because the event filter sets it from inside processEvents. The flag
// is read again only after that call returns, so the paint that set it has been handled by then.
// The window must already be shown, as nothing but the flag ends the loop.
void PumpUntil(const bool& done) {
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A data root of the benchmark's own.
const std::string& Profile() {
    // Runs once, on the first call. The folder name is static so that the exit handler, which
    // captures nothing, can reach it; the handler is registered after the string is built, so it
    // runs before the string is destroyed.
    static const std::string profile = [] {
        char pattern[] = "/tmp/daduz-bench-window-XXXXXX";
        static const std::string temp = ::mkdtemp(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(temp, ec);
        });
        ::setenv("HOME", temp.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp + "/share").c_str(), 1);
        // Both variables are set before the root is dropped and asked for again, so that the new
        // root can follow them.
        Paths::ResetRootForTesting();
        const std::string folder = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(folder);
        return folder;
    }();
    return profile;
}

// The clock starts before the timers and styles are built, so their cost belongs to the floor, and
// it is read before the teardown.
double BarePanel(FirstPaint& watch) {
    QElapsedTimer timer;
    timer.start();
    QtTimers timers;
    InterfaceStyles styles(
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        Profile() + "/interface-style.json");
    auto window = std::make_unique<QtWindow>();
    auto* panel = new UPanel(
        styles,
        UiContext::Describe("bare.root", "Окно", "panel", "chrome", nullptr, false, true, false),
        nullptr);
    auto* layout = new QtDockLayout(window.get());
    layout->Add(panel, QtDockLayout::Side::Top);
    window->resize(1280, 800);
    // Set before show(), so a paint delivered during show() itself is not missed.
    watch.target = window.get();
    watch.painted = false;
    window->show();
    PumpUntil(watch.painted);
    const double ms = timer.nsecsElapsed() / 1e6;
    // The panel goes while the styles it was given are still alive. A QObject takes itself out of
    // its parent when destroyed, so the window does not delete it a second time.
    delete panel;
    window.reset();
    return ms;
}

// The benchmark's own time covers both windows of a round; the counters tell them apart. Sums of
// 30 ms of floor and 120 ms of shell over 3 rounds give 10, 40 and a ratio of 4.
void BM_MainWindowToFirstFrame(benchmark::State& state) {
    // Creates the folder before any clock runs, otherwise the first floor would pay for it.
    Profile();
    FirstPaint watch;
    qApp->installEventFilter(&watch);
    double floor = 0, shell = 0;
    for (auto _ : state) {
        floor += BarePanel(watch);
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<PraloShell>(Profile());
        watch.target = window.get();
        watch.painted = false;
        window->Show();
        PumpUntil(watch.painted);
        shell += timer.nsecsElapsed() / 1e6;
        window.reset();
        // Handles what the closed window left in the queue, so the next round's floor is not
        // charged for it.
        QCoreApplication::processEvents();
    }
    qApp->removeEventFilter(&watch);
    const double n = static_cast<double>(state.iterations());
    state.counters["window_ms"] = shell / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? shell / floor : 0;
}
BENCHMARK(BM_MainWindowToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

// The platform is set without overwriting, so a value from the caller's environment wins, while
// the bus address is replaced outright. Both must be in place before the application object
// exists, since Qt picks its platform plugin while constructing it.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // No desktop portal: the theme stays as the settings ask.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/daduz-bench-bus", 1);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
