// A key press (Left on the canvas) through the command router, the availability test and the
// guarded runner to a done "nudge.left" on a label of 200 selected elements, beside the
// editor engine's own nudge of the same selection (the floor), in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands/AppCommands.h"
#include "app/commands/MainCommands.h"
#include "core/base/Executor.h"
#include "core/base/Guid.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaper.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/commands/CommandList.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

// Lays the 200 elements out as 20 columns of 10 rows: n % 20 gives the column and n / 20 the row.
// Element 0 sits at 10, 10 and element 199 at 10 + 19 * 4 = 86, 10 + 9 * 8 = 82, so with 3 mm
// sides the grid ends at 89, 85, inside the 100 by 100 mm label.
JsonValue Label() {
    JsonValue::Array elements;
    for (int n = 0; n < 200; ++n) {
        JsonValue e = ValueRules::Policy("element");
        e.Set("id", JsonValue::String(Guid::New().Hyphenated()));
        e.Set("kind", JsonValue::String(n % 2 ? "rectangle" : "oval"));
        e.Set("name", JsonValue::String("e" + std::to_string(n)));
        e.Set("xMM", JsonValue::Number(10 + (n % 20) * 4));
        e.Set("yMM", JsonValue::Number(10 + (n / 20) * 8));
        e.Set("widthMM", JsonValue::Number(3));
        e.Set("heightMM", JsonValue::Number(3));
        elements.push_back(std::move(e));
    }
    JsonValue doc = ValueRules::Policy("document");
    JsonValue label = ValueRules::Policy("daduz");
    label.Set("widthMM", JsonValue::Number(100));
    label.Set("heightMM", JsonValue::Number(100));
    doc.Set("daduz", std::move(label));
    doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
    return doc;
}

// Joins the router to MainCommands: the question and the run are passed on unchanged, so a press
// reaches the real commands. The pointer is not owned and must be set before the router first
// asks.
struct Owner : IApplicationCommandOwner {
    MainCommands* commands = nullptr;
    std::string folder;
    std::vector<AppCommand> DefineCommands() override { return CommandList::Define(); }
    bool CanCommand(const AppCommand& c, QWidget* w, bool key) override {
        return commands->Can(c, w, key);
    }
    Task<void> ExecuteCommand(const AppCommand& c, QWidget* w) override {
        return commands->Execute(c, w);
    }
    bool CancelCommand(QWidget*, const std::string&) override { return false; }
    Task<void> ExecuteRecentMenu(std::string) override { co_return; }
    std::string ProfileFolder() override { return folder; }
};

// Members are destroyed in reverse order: the router goes before the commands and owner it works
// with, and the editor before its shaper. Keep a member below everything it is built from.
struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtWindow window;
    // Owned by the window, its Qt parent, so it is not deleted here.
    QWidget* canvas = nullptr;
    std::unique_ptr<TextShaper> shaper;
    std::unique_ptr<StageEditor> editor;
    Owner owner;
    std::unique_ptr<MainCommands> commands;
    std::unique_ptr<AppCommands> router;

    World() {
        const std::string home = folder.path().toStdString() + "/home";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // Both variables are changed before this reset, so that a root worked out from them falls
        // inside the temporary folder.
        Paths::ResetRootForTesting();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        owner.folder = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(owner.folder);
        shaper = std::make_unique<TextShaper>();
        editor = std::make_unique<StageEditor>(*shaper);
        editor->CurrentDocument().New(Label(), false);
        // Both benchmarks nudge this selection, which stays in place between them.
        editor->SelectAll();
        context.Window(window, "editor");
        canvas = new QWidget(&window);
        canvas->setFocusPolicy(Qt::StrongFocus);
        (new QVBoxLayout(&window))->addWidget(canvas);
        MainCommands::Host host;
        host.Builder = &builder;
        host.Main = &window;
        host.Editor = editor.get();
        // Asked anew at each call through the captured this, so a World must stay at one address;
        // the unique_ptr that holds it sees to that.
        host.DocumentOpen = [this] { return editor->DocumentBase().View() != nullptr; };
        host.Canvas = [this] { return canvas; };
        commands = std::make_unique<MainCommands>(host);
        // Set before the router exists, so no forwarded call meets the null pointer.
        owner.commands = commands.get();
        router = std::make_unique<AppCommands>(owner, builder);
        builder.SetRouter(router.get());
        builder.AttachWindow(window);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Activation arrives through events, so they are pumped for at most 50 rounds; the setup
        // goes on even if the window is still inactive.
        for (int i = 0; i < 50 && !window.isActiveWindow(); ++i)
            QCoreApplication::processEvents();
        canvas->setFocus();
        QCoreApplication::processEvents();
    }
};

// One static pointer handed out by reference, so that Shared() can fill it and TakeDown() can
// empty it.
std::unique_ptr<World>& SharedWorld() {
    static std::unique_ptr<World> world;
    return world;
}
World& Shared() {
    if (!SharedWorld())
        SharedWorld() = std::make_unique<World>();
    return *SharedWorld();
}

// Expects an open document with at least one element; an xMM that is not a number reads as 0.
double FirstX(World& w) {
    return w.editor->DocumentBase().View()->Find("elements")->Items()[0].Find("xMM")->ToDouble().value_or(0);
}

void BM_EngineNudgeFloor(benchmark::State& state) {
    World& w = Shared();
    // The moves add up: nothing puts the label back between iterations or benchmarks.
    for (auto _ : state)
        w.editor->Nudge(-0.1, 0);
}
BENCHMARK(BM_EngineNudgeFloor)->Unit(benchmark::kMicrosecond);

void BM_KeyToDoneNudge(benchmark::State& state) {
    // Called before the loop, so building the world is not timed.
    World& w = Shared();
    const double before = FirstX(w);
    for (auto _ : state) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
        // sendEvent delivers at once and returns after the handlers; processEvents below then runs
        // what they queued, so that work is timed too.
        QApplication::sendEvent(w.canvas, &down);
        QApplication::sendEvent(w.canvas, &up);
        QCoreApplication::processEvents();
    }
    // Shows that the presses really moved the label: a first x going from 10 to 5 over 50 presses
    // gives 0.1, while presses that ran nothing would give 0.
    state.counters["mm_per_press"] = (before - FirstX(w)) / double(state.iterations());
}
BENCHMARK(BM_KeyToDoneNudge)->Unit(benchmark::kMicrosecond);

}  // namespace

void TakeDown() {
    SharedWorld().reset();
}

}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt reads the platform variable while this object is built, so it is set first; its last
    // argument 0 keeps a value already in the environment.
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Widgets must be gone before the application object, which ends with main.
    daduz::TakeDown();
    benchmark::Shutdown();
    return 0;
}
