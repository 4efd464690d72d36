// The editor screen's adaptive arrangement at 40 widths from 1920 down to 640, beside a bare
// layout pass of the same window at the same size (the floor), in the same iteration; and a
// save of the editor layout file beside the bare atomic write of the same bytes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/settings/EditorAdaptive.h"
#include "app/settings/EditorSettings.h"
#include "app/window/PraloShell.h"
#include "authoring/EditorLayoutFile.h"
#include "core/base/Executor.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/UiApplication.h"

namespace daduz {
namespace {

// Two benchmarks time the program's own work and its floor by turns inside each iteration, then
// report the averages and their ratio. Both keep their files in one temporary profile, made on the
// first call to Profile() and removed at exit, with HOME and the data root pointed at it. The
// window needs the application object that main creates first, and queued work needs the executor
// scope that main holds open while the benchmarks run.
const std::string& Profile() {
    static const std::string profile = [] {
        char pattern[] = "/tmp/daduz-bench-arrange-XXXXXX";
        static const std::string temp = ::mkdtemp(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(temp, ec);
        });
        ::setenv("HOME", temp.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp + "/share").c_str(), 1);
        Paths::ResetRootForTesting();
        const std::string folder = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(folder);
        return folder;
    }();
    return profile;
}

void BM_ArrangeAtFortyWidths(benchmark::State& state) {
    // The benchmark library may call this function several times while it looks for an iteration
    // count, so the hooks are emptied before each install and again once the window is gone.
    PraloShell::Extend() = {};
    EditorSettings::Install(PraloShell::Extend());
    auto shell = std::make_unique<PraloShell>(Profile());
    shell->resize(1920, 1000);
    shell->Show();
    QCoreApplication::processEvents();
    EditorAdaptive& adaptive = EditorAdaptive::Of(*shell);
    QLayout* layout = shell->layout();
    double arranged = 0, bare = 0, alone = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            // Multiplying before dividing makes the integer steps end exactly at 640: i = 1 gives
            // 1920 - 1280 / 39 = 1888, and i = 39 gives 1920 - 1280 = 640. A step rounded first to
            // 32 would stop at 672.
            const int width = 1920 - i * (1920 - 640) / 39;
            const QRect room(0, 0, width, 1000);
            shell->resize(width, 1000);
            QElapsedTimer timer;
            timer.start();
            // The resize may already have laid the window out at this size, and a layout that is
            // not invalidated can skip a second setGeometry with the same rectangle.
            layout->invalidate();
            layout->setGeometry(room);
            bare += timer.nsecsElapsed() / 1e6;
            timer.restart();
            adaptive.ArrangeEditor();
            adaptive.ArrangeToolbar();
            // The timer runs on from here, so this reading covers the arranging alone and the
            // later one covers arranging plus the layout pass.
            alone += timer.nsecsElapsed() / 1e6;
            layout->invalidate();
            layout->setGeometry(room);
            arranged += timer.nsecsElapsed() / 1e6;
            ++passes;
        }
    }
    shell.reset();
    PraloShell::Extend() = {};
    state.counters["pass_ms"] = arranged / double(passes);
    state.counters["arrange_only_ms"] = alone / double(passes);
    state.counters["floor_ms"] = bare / double(passes);
    state.counters["ratio"] = bare > 0 ? arranged / bare : 0;
}
BENCHMARK(BM_ArrangeAtFortyWidths)->Unit(benchmark::kMillisecond);

void BM_LayoutFileSave(benchmark::State& state) {
    const std::string folder = Profile() + "/layout-bench";
    std::filesystem::create_directories(folder);
    EditorLayoutStore store(folder);
    ArrangeState arrangement;
    store.Load(arrangement, {});
    EditorLayoutFile::Saved saved;
    for (int i = 0; i < 10; ++i)
        saved.Sections.emplace_back("section" + std::to_string(i), i % 2 == 0);
    // Composed once ahead of the loop, so the floor pays for writing the text and not for building
    // it.
    const std::string bytes =
        JsonWriter::Indented(EditorLayoutFile::Compose(JsonValue::MakeObject(), saved));
    const std::string bareFile = folder + "/bare.json";
    double save = 0, bare = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The width flips between 270 and 271, so no save is handed the same values as the one
        // before it.
        saved.Widths.Left = saved.Widths.Left == 270 ? 271 : 270;
        store.Save(saved);
        save += timer.nsecsElapsed() / 1e6;
        timer.restart();
        Paths::Atomic(bareFile, bytes, EditorLayoutFile::kLimit);
        bare += timer.nsecsElapsed() / 1e6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = save / n;
    state.counters["floor_ms"] = bare / n;
    state.counters["ratio"] = bare > 0 ? save / bare : 0;
}
BENCHMARK(BM_LayoutFileSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/daduz-bench-bus", 1);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
