// The home window on the offscreen platform: from construction to its first paint with
// twelve listed labels (text, barcode and picture labels), beside the same window with an
// empty list (the floor) in the same iteration; until all twelve pictures are in, cold and
// after a rebuild that takes them from the cache; and a cache hit beside reading and
// hashing the same bytes alone; and the main window showing its home window (what the "home"
// command runs) until it is on screen (exposed), beside the About window (the floor).
// Run under Xvfb with QT_QPA_PLATFORM=xcb for the mapped windows of a real X server.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/home/HomePreparation.h"
#include "app/home/HomeWindow.h"
#include "app/commands/PlatformAbout.h"
#include "app/window/PraloShell.h"
#include "app/window/ShellHome.h"
#include "core/base/Executor.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentTarget.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLabels = {
    "sample-label.qx",           "labels/text.qx",          "labels/barcodes-linear.qx",
    "labels/barcodes-matrix.qx", "labels/barcodes-gs1.qx",  "labels/barcodes-retail.qx",
    "labels/barcodes-postal.qx", "labels/image.qx",         "labels/shapes.qx",
    "labels/variables.qx",       "labels/sheet-circles.qx", "labels/text.qx"};

struct Owner final : IHomeWindowOwner {
    std::string profile;
    HomeSceneCache::Builder build = HomePreparation::Make();
    std::string ProfileFolder() override { return profile; }
    HomeSceneCache::Builder Preparation() override { return build; }
    Task<void> NewDaduzManual() override { co_return; }
    Task<void> ChooseFormat() override { co_return; }
    Task<void> OpenDocument() override { co_return; }
    Task<bool> OpenPath(std::string) override { co_return true; }
};

// Notes the first paint of any widget inside the watched window.
class FirstPaint final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !painted &&
            static_cast<QWidget*>(watched)->window() == target)
            painted = true;
        return false;
    }
    QWidget* target = nullptr;
    bool painted = false;
};

struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    Owner full;
    Owner empty;
    std::vector<std::string> paths;

    World() {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        DocumentsHost::Configure([](const DiagnosticRecord&) {}, [](const JsonValue&) {});
        styles.SetTheme("Light");
        const std::string root = folder.path().toStdString();
        full.profile = root + "/full";
        empty.profile = root + "/empty";
        fs::create_directories(full.profile);
        fs::create_directories(empty.profile);
        std::string list = "[";
        for (size_t i = 0; i < kLabels.size(); ++i) {
            const std::string path = root + "/label" + std::to_string(i) + ".qx";
            fs::copy_file(std::string(DADUZ_TEST_DATA) + "/" + kLabels[i], path);
            paths.push_back(path);
            char id[64];
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012llu",
                          static_cast<unsigned long long>(i + 1));
            list += std::string(i ? "," : "") + "{\"Id\":\"" + id + "\",\"Path\":\"" + path + "\"}";
        }
        std::ofstream(full.profile + "/recent-documents.json") << list << "]";
        // A 16 MiB label: the picture label with white space before its last brace, so a
        // hit reads and hashes as much as a large label's file.
        std::ifstream in(paths[7], std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.insert(text.rfind('}'), std::string(16u << 20, ' '));
        large = root + "/large.qx";
        std::ofstream(large, std::ios::binary) << text;
    }
    std::string large;
};

World& TheWorld() {
    static World world;
    return world;
}

void Pump(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double ToFirstPaint(World& world, Owner& owner, FirstPaint& watch,
                    std::unique_ptr<HomeWindow>& window) {
    QElapsedTimer timer;
    timer.start();
    window = std::make_unique<HomeWindow>(owner, world.builder);
    watch.target = window.get();
    watch.painted = false;
    window->show();
    Pump([&] { return watch.painted; });
    return timer.nsecsElapsed() / 1e6;
}

void Close(std::unique_ptr<HomeWindow>& window) {
    Pump([&] { return window->Pending() == 0; });
    window->Close();
    window.reset();
    QCoreApplication::processEvents();
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    World& world = TheWorld();
    FirstPaint watch;
    qApp->installEventFilter(&watch);
    double floor = 0, full = 0, pictures = 0, warm = 0;
    {
        // Fonts, shapers and styles are made once per process, outside the figures.
        std::unique_ptr<HomeWindow> window;
        ToFirstPaint(world, world.full, watch, window);
        Close(window);
    }
    for (auto _ : state) {
        std::unique_ptr<HomeWindow> window;
        floor += ToFirstPaint(world, world.empty, watch, window);
        Close(window);
        QElapsedTimer timer;
        timer.start();
        full += ToFirstPaint(world, world.full, watch, window);
        Pump([&] { return window->Pending() == 0; });
        pictures += timer.nsecsElapsed() / 1e6;
        timer.restart();
        window->Reload();
        Pump([&] { return window->Pending() == 0; });
        warm += timer.nsecsElapsed() / 1e6;
        Close(window);
    }
    qApp->removeEventFilter(&watch);
    const double n = static_cast<double>(state.iterations());
    state.counters["first_paint_ms"] = full / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? full / floor : 0;
    state.counters["all_pictures_ms"] = pictures / n;
    state.counters["warm_rebuild_ms"] = warm / n;
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CacheHitBesideReadAndHash(benchmark::State& state) {
    World& world = TheWorld();
    // The picture label as it is (5 KB), or padded to 16 MiB.
    const std::string path = state.range(0) ? world.large : world.paths[7];
    HomeSceneCache cache;
    const auto selection = Paths::Selection::Make(path, false);
    cache.Read(selection, world.full.build).Dispose();
    double floor = 0, hit = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::string bytes = DocumentTarget::Read(path);
        benchmark::DoNotOptimize(ValueRules::Hash(bytes));
        floor += timer.nsecsElapsed() / 1e6;
        timer.restart();
        Scene scene = cache.Read(selection, world.full.build);
        hit += timer.nsecsElapsed() / 1e6;
        scene.Dispose();
    }
    cache.Dispose();
    const double n = static_cast<double>(state.iterations());
    state.counters["hit_ms"] = hit / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? hit / floor : 0;
}
BENCHMARK(BM_CacheHitBesideReadAndHash)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

bool OnScreen(QWidget* window) {
    return window && window->isVisible() && window->windowHandle() &&
           window->windowHandle()->isExposed();
}

QWidget* Titled(const char* title) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QString::fromUtf8(title))
            return top;
    return nullptr;
}

// Pumps until `done` or ten seconds; false when it did not come.
bool PumpFor(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_HomeCommandBesideAbout(benchmark::State& state) {
    World& world = TheWorld();
    ShellHome home;
    const PraloShell::Extensions saved = PraloShell::Extend();
    PraloShell::Extend().MakeHome = [&home](PraloShell& shell) { return home.Make(shell); };
    // The main window's profile under the data root, listing the same twelve labels.
    const std::string profile = Paths::At("runtime/profile");
    fs::create_directories(profile);
    fs::copy_file(world.full.profile + "/recent-documents.json",
                  profile + "/recent-documents.json", fs::copy_options::overwrite_existing);
    auto shell = std::make_unique<PraloShell>(profile);
    shell->Show();
    if (!PumpFor([&] { return OnScreen(shell.get()); })) {
        state.SkipWithError("the main window did not come on screen");
        return;
    }
    double about = 0, shown = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Start(PlatformAbout::Show(shell->Builder(), *shell), QtExecutor::Interface());
        if (!PumpFor([] { return OnScreen(Titled(PlatformAbout::kTitle)); })) {
            state.SkipWithError("the About window did not come on screen");
            break;
        }
        about += timer.nsecsElapsed() / 1e6;
        Titled(PlatformAbout::kTitle)->close();
        PumpFor([] { return Titled(PlatformAbout::kTitle) == nullptr; });

        timer.restart();
        shell->ShowHome();
        if (!PumpFor([&] { return OnScreen(shell->Home()); })) {
            state.SkipWithError("the home window did not come on screen");
            break;
        }
        shown += timer.nsecsElapsed() / 1e6;
        shell->Home()->close();
        PumpFor([&] { return shell->Home() == nullptr; });
    }
    shell.reset();
    QCoreApplication::processEvents();
    PraloShell::Extend() = saved;
    const double n = static_cast<double>(state.iterations());
    state.counters["home_ms"] = shown / n;
    state.counters["about_ms"] = about / n;
    state.counters["ratio"] = about > 0 ? shown / about : 0;
}
BENCHMARK(BM_HomeCommandBesideAbout)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A data root of the benchmark's own, never the user's.
    char pattern[] = "/tmp/daduz-bench-home-XXXXXX";
    const std::string root = ::mkdtemp(pattern);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/share").c_str(), 1);
    // No desktop portal: the theme stays as the settings ask.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/daduz-bench-bus", 1);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
