// The standard dialogs on the offscreen platform: from Dialogs::Message called to the
// dialog's first paint, beside creating and showing a bare top-level widget with one label
// (the floor) in the same iteration; a theme switch with five dialogs open, and one over a
// window of 200 kit rows. Run on an
// X server (QT_QPA_PLATFORM=xcb, a window manager running) it also measures the time from
// the call to the window being mapped and exposed, beside the bare top level's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

// Notes the first paint of any widget inside a top-level window of the given kind, or
// (mapped) the first exposure of such a window by the window system.
class FirstPaint final : public QObject {
  public:
    // The filter is installed on the application, so it sees the events of every object before
    // they are delivered. It returns false on each path, so it never swallows one. Once painted is
    // set, it ignores everything until a caller clears the flag.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (painted)
            return false;
        if (!mapped && event->type() == QEvent::Paint && watched->isWidgetType()) {
            // The paint may reach a child such as a label first, so the check is made on the
            // top-level window that contains the widget.
            painted = Ours(static_cast<QWidget*>(watched)->window());
        } else if (mapped && event->type() == QEvent::Expose && watched->isWindowType()) {
            // Expose events go to a QWindow, not to a widget, so the owning widget is looked up
            // through its windowHandle(). The event is also sent when a window stops being
            // visible, which is why isExposed() is tested.
            auto* window = static_cast<QWindow*>(watched);
            if (window->isExposed())
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->windowHandle() == window && Ours(top))
                        painted = true;
        }
        return false;
    }
    // Accepts either one exact window or, with dialogs set, any QtDialogWindow. The second form is
    // needed because the dialog is created inside the call being timed and its address is not
    // known beforehand.
    bool Ours(QWidget* top) const {
        return top == target || (dialogs && dynamic_cast<QtDialogWindow*>(top));
    }
    bool mapped = false;
    QWidget* target = nullptr;
    bool dialogs = false;
    bool painted = false;
};

void PumpUntil(const bool& done) {
    // The flag is taken by reference because it changes during processEvents, through the filter
    // or a finished coroutine. There is no time limit: if nothing the event loop runs can set the
    // flag, this never returns. The 5 limits one round to about 5 ms.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Members are constructed in this order and destroyed in reverse: builder needs context and
// styles, and host needs builder. The context is given the host's address, so host has to live as
// long as dialogs can be opened.
struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs host{builder};
    QtWindow owner;
    World() {
        styles.SetTheme("Light");
        context.SetDialogHost(&host);
        context.Window(owner, "owner");
        owner.resize(800, 600);
        owner.show();
        QCoreApplication::processEvents();
    }
};

// Made on first use and dropped before the application ends (widgets need it alive).
std::unique_ptr<World>& Worlds() {
    static std::unique_ptr<World> world;
    return world;
}

World& TheWorld() {
    if (!Worlds())
        Worlds() = std::make_unique<World>();
    return *Worlds();
}

// The time covers building the widget, its layout and its label, showing it and waiting for its
// paint. The function re-aims watch at its own window, which is destroyed on return, so callers
// have to set target, dialogs and painted again before their own measurement.
double BareTopLevel(FirstPaint& watch) {
    QElapsedTimer timer;
    timer.start();
    auto bare = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(bare.get());
    layout->addWidget(new QLabel("Этикетка сохранена."));
    bare->resize(440, 150);
    watch.target = bare.get();
    watch.dialogs = false;
    // Cleared before show(), because the filter ignores events while the flag is still set from an
    // earlier wait.
    watch.painted = false;
    bare->show();
    PumpUntil(watch.painted);
    const double ms = timer.nsecsElapsed() / 1e6;
    bare->close();
    return ms;
}

// The coroutine holds references to world and done while the dialog is open. MessageTo therefore
// waits for done before the iteration ends, since the flag goes out of scope there.
Task<void> Shown(World& world, bool& done) {
    co_await Dialogs::Message(FlowContext(), world.context, world.owner, "Этикетка сохранена.",
                              std::string("Сообщение"), "Закрыть");
    done = true;
}

void MessageTo(benchmark::State& state, bool mapped) {
    World& world = TheWorld();
    FirstPaint watch;
    watch.mapped = mapped;
    qApp->installEventFilter(&watch);
    double floor = 0, dialog = 0;
    for (auto _ : state) {
        floor += BareTopLevel(watch);
        QElapsedTimer timer;
        timer.start();
        // Aims the filter at any dialog instead of the bare window. This is done before Start, so
        // that a paint cannot arrive while the old settings are in force.
        watch.target = nullptr;
        watch.dialogs = true;
        watch.painted = false;
        bool done = false;
        Start(Shown(world, done));
        PumpUntil(watch.painted);
        dialog += timer.nsecsElapsed() / 1e6;
        // The timer has already been read, so closing is not measured. A closed dialog can still
        // be in the list of top-level widgets, hence the visibility test.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
                d->Close();
        }
        PumpUntil(done);
    }
    // The filter is a local object, so it is taken off the application before it goes out of
    // scope.
    qApp->removeEventFilter(&watch);
    const double n = static_cast<double>(state.iterations());
    state.counters["dialog_ms"] = dialog / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? dialog / floor : 0;
}

void BM_MessageToFirstPaint(benchmark::State& state) {
    MessageTo(state, false);
}
BENCHMARK(BM_MessageToFirstPaint)->Unit(benchmark::kMillisecond);

// This one has no BENCHMARK macro: main registers it only on the xcb platform, where a window
// system sends the exposure it waits for.
void BM_MessageToMapped(benchmark::State& state) {
    MessageTo(state, true);
}

// The id is taken by value so that the coroutine keeps its own copy; the caller passes a temporary
// that is gone while the dialog is still open. World, owner and done are references and must
// outlive the answer.
Task<void> Asked(World& world, QtWindow& owner, std::string id, int& done) {
    co_await Dialogs::Confirm(FlowContext(), world.context, owner, std::move(id), "Продолжить?",
                              "Да", false, std::string("Вопрос"));
    ++done;
}

// Five dialogs over five owners; a switch flushes once and repaints them, beside the bare
// window's first paint.
void BM_ThemeSwitchFiveDialogs(benchmark::State& state) {
    World& world = TheWorld();
    std::vector<std::unique_ptr<QtWindow>> owners;
    int done = 0;
    for (int i = 0; i < 5; ++i) {
        // Each window has its own allocation, so its address stays the same when the vector grows.
        // The waiting coroutines hold references to these windows.
        owners.push_back(std::make_unique<QtWindow>());
        world.context.Window(*owners.back(), "owner" + std::to_string(i));
        owners.back()->resize(500, 400);
        owners.back()->show();
        Start(Asked(world, *owners.back(), "ask" + std::to_string(i), done));
    }
    // Works off the events from opening the dialogs, so that they are not charged to the first
    // switch.
    QCoreApplication::processEvents();
    FirstPaint watch;
    qApp->installEventFilter(&watch);
    double floor = 0, switching = 0;
    bool dark = false;
    for (auto _ : state) {
        floor += BareTopLevel(watch);
        dark = !dark;
        QElapsedTimer timer;
        timer.start();
        watch.target = nullptr;
        watch.dialogs = true;
        watch.painted = false;
        world.styles.SetTheme(dark ? "Dark" : "Light");
        // The wait ends at the first paint of any of the dialogs. The processEvents call after it
        // handles the events still pending, so the other dialogs' repaints are timed as well.
        PumpUntil(watch.painted);
        QCoreApplication::processEvents();
        switching += timer.nsecsElapsed() / 1e6;
    }
    qApp->removeEventFilter(&watch);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
            d->Close();
    }
    // Closing the dialogs lets the five coroutines finish, and each adds one to done. Only then
    // may the owners be closed and the local variables go, because the coroutines refer to both.
    while (done < 5)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto& owner : owners)
        owner->Close();
    const double n = static_cast<double>(state.iterations());
    state.counters["switch_ms"] = switching / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? switching / floor : 0;
}
BENCHMARK(BM_ThemeSwitchFiveDialogs)->Unit(benchmark::kMillisecond);

// A window of 200 kit list rows: a theme switch repaints them in one flush, beside the bare
// window's first paint.
void BM_ThemeSwitch200KitRows(benchmark::State& state) {
    World& world = TheWorld();
    QtWindow window;
    world.context.Window(window, "rows");
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setSpacing(0);
    for (int i = 0; i < 200; ++i)
        column->addWidget(DesignKit::ListRow(world.builder, "rows.list." + std::to_string(i),
                                             "document", "Этикетка " + std::to_string(i),
                                             "Изменено вчера", [] {}, i == 3, "Fill"));
    // In a scrolled view, as a window shows them.
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of rows, which was made without a parent. It is itself a
    // child of window, so the whole tree goes with the window at the end of the function.
    scroll->setWidget(rows);
    scroll->setGeometry(0, 0, 420, 600);
    window.resize(420, 600);
    window.show();
    QCoreApplication::processEvents();
    FirstPaint watch;
    qApp->installEventFilter(&watch);
    double floor = 0, switching = 0;
    // Read after the window has been shown, so the flushes caused by setting it up are left out of
    // the average per switch.
    const uint64_t flushes = world.styles.PlainFlushes() + world.styles.MetricFlushes();
    bool dark = false;
    for (auto _ : state) {
        floor += BareTopLevel(watch);
        dark = !dark;
        QElapsedTimer timer;
        timer.start();
        // BareTopLevel has left the filter aimed at its own window, so it is pointed back at this
        // one on every pass.
        watch.target = &window;
        watch.dialogs = false;
        watch.painted = false;
        world.styles.SetTheme(dark ? "Dark" : "Light");
        PumpUntil(watch.painted);
        QCoreApplication::processEvents();
        switching += timer.nsecsElapsed() / 1e6;
    }
    qApp->removeEventFilter(&watch);
    const double n = static_cast<double>(state.iterations());
    state.counters["flushes_per_switch"] =
        (world.styles.PlainFlushes() + world.styles.MetricFlushes() - flushes) / n;
    state.counters["switch_ms"] = switching / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? switching / floor : 0;
    window.Close();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ThemeSwitch200KitRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    // The platform is known only once the application exists, so the registration is made at run
    // time. It must come before RunSpecifiedBenchmarks to be included.
    if (QGuiApplication::platformName() == "xcb")
        benchmark::RegisterBenchmark("BM_MessageToMapped", daduz::BM_MessageToMapped)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The world holds widgets and has to go while app is still alive. Left to the static's own
    // destruction, it would be deleted after main had returned and app was gone.
    daduz::Worlds().reset();
    return 0;
}
