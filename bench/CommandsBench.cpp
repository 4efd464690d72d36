// One key press through the command router's filter to the start of its command, with a
// table of 200 rows, beside a bare application event filter that only reads the key (the
// floor), in the same run. Both drain the interface queue after each press.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands/AppCommands.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/commands/ShortcutMetadata136.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

constexpr int kRows = 200;

struct Owner : IApplicationCommandOwner {
    std::string folder;
    int64_t ran = 0;
    std::vector<AppCommand> DefineCommands() override {
        std::vector<AppCommand> rows;
        for (int i = 0; i < kRows; ++i) {
            AppCommand c;
            c.Id = "command." + std::to_string(i);
            c.Title = c.Id;
            const Key key = static_cast<Key>(static_cast<int>(Key::A) + i % 26);
            c.Win = {{key, i % 2 ? kControl : kControl | kShift}};
            c.Repeat = true;
            rows.push_back(std::move(c));
        }
        // The pressed command is the last row, so every row is looked at.
        rows.back().Win = {{Key::F5, kControl | kAlt}};
        return ShortcutMetadata136::Apply(std::move(rows));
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
    int64_t seen = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            seen += static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtWindow window;
    QWidget floor;
    Owner owner;
    std::unique_ptr<AppCommands> router;

    World() {
        const std::string home = folder.path().toStdString() + "/home";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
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
        for (int i = 0; i < 50 && !window.isActiveWindow(); ++i)
            QCoreApplication::processEvents();
        floor.resize(400, 300);
    }
};

World& Shared() {
    static World world;
    return world;
}

void Press(QWidget& to) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(&to, &down);
    QApplication::sendEvent(&to, &up);
    QCoreApplication::processEvents();
}

void BM_BareFilterFloor(benchmark::State& state) {
    World& w = Shared();
    BareFilter filter;
    qApp->installEventFilter(&filter);
    for (auto _ : state)
        Press(w.floor);
    qApp->removeEventFilter(&filter);
    benchmark::DoNotOptimize(filter.seen);
}
BENCHMARK(BM_BareFilterFloor)->Unit(benchmark::kMicrosecond);

void BM_KeyThroughTheRouter(benchmark::State& state) {
    World& w = Shared();
    const int64_t before = w.owner.ran;
    for (auto _ : state)
        Press(w.window);
    state.counters["ran_per_press"] =
        static_cast<double>(w.owner.ran - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeyThroughTheRouter)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
