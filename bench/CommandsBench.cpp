// One key press through the command router's filter to the start of its command, with the
// program's whole command table, beside a bare application event filter that only reads the
// key (the floor), in the same run; both drain the interface queue after each press. The File
// menu's update on opening beside a bare menu of as many items that only enables them; the
// shortcuts window's first fill and a search keystroke's refill beside building as many bare
// label rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands/AppCommands.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/commands/CommandList.h"
#include "app/commands/NativeMenuBar.h"
#include "app/commands/ShellCommands.h"
#include "app/commands/ShortcutWindow.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

// Allows every command and does no work in it, so the time of a press is the router's own and not
// that of some real command.
struct Owner : IApplicationCommandOwner {
    std::string folder;
    // Grows by one for each command body run; the benchmark takes the difference around its loop.
    int64_t ran = 0;
    // The whole table; the pressed Ctrl+Shift+A is one of its last rows with a key.
    std::vector<AppCommand> DefineCommands() override {
        std::vector<AppCommand> rows = CommandList::Define();
        // Applied to the local rows before they are handed over, so the pressed row does not
        // depend on its own setting in the table.
        for (AppCommand& row : rows)
            row.Repeat = true;
        return rows;
    }
    bool CanCommand(const AppCommand&, QWidget*, bool) override { return true; }
    Task<void> ExecuteCommand(const AppCommand&, QWidget*) override {
        ++ran;
        co_return;
    }
    bool CancelCommand(QWidget*, const std::string&) override { return false; }
    Task<void> ExecuteRecentMenu(std::string) override { co_return; }
    std::string ProfileFolder() override { return folder; }
};

// Reads the key and nothing else.
class BareFilter final : public QObject {
  public:
    // The sum of the key codes rather than a count; it is given to DoNotOptimize at the end so
    // that the reading of the key cannot be dropped.
    int64_t seen = 0;

  protected:
    // Installed on the application, so it sees the events of every object; returning false lets
    // each go on to its receiver.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            seen += static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

// The builder is made from the context, styles and timers, and the router from the owner and
// builder. Members are built in the order written and destroyed in reverse, so this order has to
// be kept.
struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtWindow window;
    // A top-level widget of its own, never shown and never attached to the builder, that receives
    // the floor's presses.
    QWidget floor;
    Owner owner;
    std::unique_ptr<AppCommands> router;

    World() {
        const std::string home = folder.path().toStdString() + "/home";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // The home folder is switched before the reset and the root is asked for only after it, so
        // the profile folder is made from the new setting.
        Paths::ResetRootForTesting();
        owner.folder = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(owner.folder);
        context.Window(window, "editor");
        router = std::make_unique<AppCommands>(owner, builder);
        builder.SetRouter(router.get());
        builder.AttachWindow(window);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Gives the window up to 50 rounds of events to become active, then goes on either way.
        for (int i = 0; i < 50 && !window.isActiveWindow(); ++i)
            QCoreApplication::processEvents();
        floor.resize(400, 300);
    }
};

// Made on first use and taken down before the application object ends.
std::unique_ptr<World>& SharedWorld() {
    static std::unique_ptr<World> world;
    return world;
}
World& Shared() {
    if (!SharedWorld())
        SharedWorld() = std::make_unique<World>();
    return *SharedWorld();
}

// Used by the floor and by the router's benchmark alike, so making the events, delivering them and
// draining the queue weigh the same in both. The events are new each time, so no accepted flag
// carries over from the press before.
void Press(QWidget& to) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&to, &down);
    QApplication::sendEvent(&to, &up);
    QCoreApplication::processEvents();
}

void BM_BareFilterFloor(benchmark::State& state) {
    // Made here as well, so the router and its window exist while the floor is measured.
    World& w = Shared();
    BareFilter filter;
    qApp->installEventFilter(&filter);
    for (auto _ : state)
        Press(w.floor);
    // Taken off before the local filter goes out of scope and before the next benchmark runs.
    qApp->removeEventFilter(&filter);
    benchmark::DoNotOptimize(filter.seen);
}
BENCHMARK(BM_BareFilterFloor)->Unit(benchmark::kMicrosecond);

void BM_KeyThroughTheRouter(benchmark::State& state) {
    World& w = Shared();
    const int64_t before = w.owner.ran;
    for (auto _ : state)
        Press(w.window);
    // One command for each press gives 1: with 1000 iterations, a count going from 40 to 1040 is
    // (1040 - 40) / 1000. A value below 1 means that some presses started nothing.
    state.counters["ran_per_press"] =
        static_cast<double>(w.owner.ran - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeyThroughTheRouter)->Unit(benchmark::kMicrosecond);

// The program's main window with its menu bar and command owner.
struct ShellWorld {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    // Made from the builder, so it is declared after it; the context gets its address before the
    // commands are made.
    QtDialogs dialogs{builder};
    QtWindow window;
    std::unique_ptr<ShellCommands> commands;

    ShellWorld() {
        context.SetDialogHost(&dialogs);
        context.Window(window, "editor");
        // Not leaked: the layout belongs to the window passed as its parent, and is in place
        // before ShellCommands receives that window.
        new QVBoxLayout(&window);
        commands = std::make_unique<ShellCommands>(ShellCommands::Services{
            builder, styles, window, [] {}, folder.path().toStdString()});
        window.resize(960, 640);
        window.show();
        window.activateWindow();
        for (int i = 0; i < 50 && !window.isActiveWindow(); ++i)
            QCoreApplication::processEvents();
    }
    // Finds the bar by its object name and takes the menu of its first entry, without tests: the
    // bar must exist and File must stay first.
    QMenu* File() {
        return window.findChild<QMenuBar*>("menu.bar")->actions().front()->menu();
    }
};

// Kept apart from the other world, so a run filtered to the key benchmarks never builds the main
// window.
std::unique_ptr<ShellWorld>& SharedShell() {
    static std::unique_ptr<ShellWorld> world;
    return world;
}
ShellWorld& Shell() {
    if (!SharedShell())
        SharedShell() = std::make_unique<ShellWorld>();
    return *SharedShell();
}

// Must be called while the application object lives. Resetting an empty pointer does nothing, so
// it also holds when a filter skipped one world or both; the events still queued are run at the
// end.
void TakeDown() {
    SharedShell().reset();
    SharedWorld().reset();
    QCoreApplication::processEvents();
}

void BM_BareMenuFloor(benchmark::State& state) {
    QMenu menu;
    // Counted from the real File menu, separators included, so both loops deal with the same
    // number of actions.
    const qsizetype items = Shell().File()->actions().size();
    // arg() fills both places of the marker: i = 3 gives item 3 with Ctrl+3 after the tab, which
    // Qt shows in the shortcut column.
    for (qsizetype i = 0; i < items; ++i)
        menu.addAction(QString("Пункт %1\tCtrl+%1").arg(i));
    QObject::connect(&menu, &QMenu::aboutToShow, [&menu] {
        for (QAction* a : menu.actions())
            a->setEnabled(true);
    });
    // Emitting the signal by hand runs the connected handlers directly and opens no menu, so only
    // the update is timed.
    for (auto _ : state)
        emit menu.aboutToShow();
}
BENCHMARK(BM_BareMenuFloor)->Unit(benchmark::kMicrosecond);

void BM_FileMenuUpdate(benchmark::State& state) {
    // Looked up once outside the loop, so the search for the bar is not part of the time.
    QMenu* file = Shell().File();
    for (auto _ : state)
        emit file->aboutToShow();
}
BENCHMARK(BM_FileMenuUpdate)->Unit(benchmark::kMicrosecond);

// 85 rows of a label each in a scroll area, made and laid out.
void BM_BareRowsFloor(benchmark::State& state) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    host.resize(920, 640);
    host.show();
    for (auto _ : state) {
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        for (int i = 0; i < 85; ++i)
            rows->addWidget(new QLabel(QString("Команда %1").arg(i)));
        // The host becomes the parent; the list is shown and laid out in the event round that
        // follows, not here.
        layout->addWidget(list);
        QCoreApplication::processEvents();
        // Deleting the list also removes it from the layout, so each iteration starts with an
        // empty host. The deletion is part of the time.
        delete list;
    }
}
BENCHMARK(BM_BareRowsFloor)->Unit(benchmark::kMillisecond);

void BM_ShortcutsFirstFill(benchmark::State& state) {
    ShellWorld& w = Shell();
    for (auto _ : state) {
        // Made and destroyed within the iteration, so every fill is a first one; construction,
        // hiding and destruction are all counted.
        ShortcutWindow window(w.commands->Router(), w.builder, std::nullopt);
        window.Window()->show();
        QCoreApplication::processEvents();
        window.Window()->hide();
    }
}
BENCHMARK(BM_ShortcutsFirstFill)->Unit(benchmark::kMillisecond);

void BM_ShortcutsSearchRefill(benchmark::State& state) {
    ShellWorld& w = Shell();
    // Unlike in the first fill, one window serves all iterations and is shown before the loop,
    // leaving only the refills in the time.
    ShortcutWindow window(w.commands->Router(), w.builder, std::nullopt);
    window.Window()->show();
    QCoreApplication::processEvents();
    // Found by type among all the child widgets. The last UField met is kept, so the window must
    // hold one, and a second one added after it would be picked instead.
    UField* search = nullptr;
    for (QWidget* widget : window.Window()->findChildren<QWidget*>())
        if (auto* field = dynamic_cast<UField*>(widget))
            search = field;
    // Flips before each use: the first iteration types the letter, the second clears it, so each
    // call changes the text.
    bool toggle = false;
    for (auto _ : state) {
        // One keystroke: "т" typed, then taken away, each a refill of every section's rows.
        search->SetText((toggle = !toggle) ? "т" : "");
        QCoreApplication::processEvents();
    }
    window.Window()->hide();
}
BENCHMARK(BM_ShortcutsSearchRefill)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    daduz::UiApplication app(argc, argv);
    // Declared after the application, so it ends before it.
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    daduz::TakeDown();
    benchmark::Shutdown();
    return 0;
}
