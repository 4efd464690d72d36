// The symbol library: the symbol window's first paint over a personal library of 512
// symbols (about 256 MiB) beside the same window over an empty library (the files are
// checked on the workers, so the window does not wait for them); a publish that renames a
// category in that library beside copying its files with a plain read and write loop and
// hashing them twice; one thumbnail of a 2 MiB JPEG beside decoding it alone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "BenchMeasures.h"
#include "app/symbols/ISymbolWindowOwner.h"
#include "app/symbols/SymbolWindow.h"
#include "core/base/Base64.h"
#include "core/base/Executor.h"
#include "core/base/Sha256.h"
#include "core/json/Json.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"
#include "render/raster/RasterAsset.h"
#include "templates/SymbolPictures.h"
#include "templates/SymbolStore.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// Times three costs of a symbol library, each beside a floor taken in the same iteration, and
// reports averages and ratios as counters. A lazily built World, shared by the window and publish
// benchmarks, holds the Qt objects and two profiles in a temporary folder. OpenToFirstPaint opens
// a real window on stub owner classes and pumps the event loop until a filter sees its paint. The
// publish benchmark changes the full library on disk, while the thumbnail benchmark needs no
// World. The application must exist before the World is built, and main drops the World before the
// application goes.
constexpr int kSymbols = 512;

// Noise does not compress: a picture of `side` × `side` whose file is about its pixels.
Bitmap Noise(int side, uint32_t seed) {
    // A fixed seed gives the same bytes on each run, so hashes and file sizes stay comparable
    // between runs.
    Bitmap bitmap(side, side, true);
    std::mt19937 random(seed);
    uint8_t* p = bitmap.Pixels();
    // The fourth byte of a pixel is set to 255, which makes the picture opaque; just the other
    // three are noise, taken from the low byte of the generator.
    for (int64_t i = 0; i < bitmap.ByteCount(); ++i)
        p[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(random());
    return bitmap;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A target that accepts an insert and does nothing: the coroutine ends at once and drops the bytes
// it was handed.
class Origin final : public ISymbolOrigin {
  public:
    bool IsCurrent() const override { return true; }
    void FocusEditor() const override {}
    Task<void> Insert(std::vector<uint8_t>, std::string, std::string, bool) override { co_return; }
};

// Holds the builder and the main window by reference, so both must outlive it. The change callback
// is dropped and a fixed id returned, so the window hears of no changes through this owner and
// unsubscribing has nothing to undo.
class Owner final : public ISymbolWindowOwner {
  public:
    Owner(UiBuilder& builder, QtWindow& main, std::string profile)
        : builder_(builder), main_(main), profile_(std::move(profile)) {}
    UiBuilder& Builder() override { return builder_; }
    QtWindow& MainWindow() override { return main_; }
    std::string ProfileFolder() override { return profile_; }
    // The member function hides the type of the same name inside this class, so the word "class"
    // is needed to name the type.
    std::unique_ptr<ISymbolOrigin> Origin() override { return std::make_unique<class Origin>(); }
    int64_t SubscribeChanged(std::function<void()>) override { return 1; }
    void UnsubscribeChanged(int64_t) override {}

  private:
    UiBuilder& builder_;
    QtWindow& main_;
    std::string profile_;
};

class FirstPaint final : public QObject {
  public:
    // Installed on the application, it sees events for all objects of the GUI thread before they
    // are delivered, so the time taken is that of the first paint's arrival, not of its end.
    // Comparing window() also accepts a paint of a child widget. The isWidgetType test must come
    // before the cast. Returning false lets the event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && target && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == target)
            painted = true;
        return false;
    }
    // Null until the window is made; paints that arrive before then are ignored.
    QWidget* target = nullptr;
    bool painted = false;
};

// Waits on the GUI thread while still running its events, in slices of up to 5 ms. There is no
// time limit, so the condition must be one that the event loop or a worker will make true.
void PumpUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Members are built in the order declared and destroyed in reverse. The folder comes first because
// the styles file and both profile paths are taken from it; its destructor deletes the files on
// disk.
struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs host{builder};
    QtWindow main;
    std::string empty = folder.filePath("empty").toStdString();
    std::string full = folder.filePath("full").toStdString();
    std::vector<uint8_t> picture;

    World() {
        styles.SetTheme("Light");
        context.SetDialogHost(&host);
        context.Window(main, "editor");
        main.resize(400, 300);
        main.show();
        fs::create_directories(empty);
        // 512 symbols of one noisy PNG of half a megabyte each, in one own category.
        picture = ImageEncoder::Png(Noise(362, 7).View(), true);
        // The index is written by hand, without the store. The layout is Assets, then the
        // generation's id, then one file named after each symbol's id, with index.json beside
        // Assets.
        SymbolIndex index;
        index.Generation = Guid::New();
        index.Categories.push_back({Guid::New(), "Коробки"});
        const std::string root = SymbolStore::RootIn(full);
        const std::string assets = root + "/Assets/" + index.Generation.Hyphenated();
        // Creates the root as well; an ofstream does not make folders, so this must come before
        // the files and the index are written.
        fs::create_directories(assets);
        // All the files hold the same bytes, so one hash serves for the 512 entries.
        const std::string hash = Sha256::Hex(Text(picture));
        for (int i = 0; i < kSymbols; ++i) {
            SymbolAsset asset;
            asset.Id = Guid::New();
            asset.Name = "знак " + std::to_string(i);
            asset.FileName = asset.Id.Hyphenated() + ".png";
            asset.Mime = "image/png";
            asset.CategoryID = index.Categories[0].Id;
            asset.Hash = hash;
            std::ofstream(assets + "/" + asset.FileName, std::ios::binary) << Text(picture);
            index.Images.push_back(asset);
        }
        std::ofstream(root + "/index.json", std::ios::binary) << index.Serialize();
    }
};

// Gives out the pointer itself so that main can reset it. Left to static destruction, the widgets
// would be destroyed after the application object had gone.
std::unique_ptr<World>& Worlds() {
    static std::unique_ptr<World> world;
    return world;
}

World& TheWorld() {
    if (!Worlds())
        Worlds() = std::make_unique<World>();
    return *Worlds();
}

// Make and open the window over `profile` until it first paints; the milliseconds.
double OpenToFirstPaint(World& world, const std::string& profile) {
    // Declared before the window because the window is made from a reference to it; it stays alive
    // until the window has been released below.
    Owner owner(world.builder, world.main, profile);
    FirstPaint watch;
    qApp->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<SymbolWindow> window = SymbolWindow::Make(owner);
    // The window does not exist before Make, so the filter can be aimed no earlier; it must be
    // aimed before Open.
    watch.target = window->Window();
    window->Open();
    PumpUntil([&] { return watch.painted; });
    const double ms = timer.nsecsElapsed() / 1e6;
    qApp->removeEventFilter(&watch);
    // The personal part follows; the next round starts from a closed window.
    PumpUntil([&] { return window->Library() != nullptr; });
    window->Window()->Close();
    // Work still in flight may hold the window. Waiting until this is the last reference means
    // reset destroys it here, and no leftover work runs into the next timing.
    PumpUntil([&] { return window.use_count() == 1; });
    window.reset();
    QCoreApplication::processEvents();
    return ms;
}

void BM_SymbolWindowFirstPaint(benchmark::State& state) {
    World& world = TheWorld();
    double floor = 0, full = 0;
    // Both profiles are opened in turn within an iteration, so a slow spell of the machine weighs
    // on both. The benchmark's own time also includes the closing; the counters hold the time to
    // first paint alone.
    for (auto _ : state) {
        floor += OpenToFirstPaint(world, world.empty);
        full += OpenToFirstPaint(world, world.full);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["empty_first_paint_ms"] = floor / n;
    state.counters["full_first_paint_ms"] = full / n;
    state.counters["first_paint_ratio"] = floor > 0 ? full / floor : 0;
}
BENCHMARK(BM_SymbolWindowFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of a publish: every file read, written to a new file and hashed twice.
double CopyAndHashTwice(const std::string& root, const std::string& into) {
    // The target folder is emptied outside the timing; files left from the round before would make
    // O_EXCL fail.
    fs::remove_all(into);
    fs::create_directories(into);
    return bench::Ms([&] {
        std::string buffer(65'536, '\0');
        for (const auto& entry : fs::recursive_directory_iterator(root + "/Assets")) {
            if (!entry.is_regular_file())
                continue;
            const int in = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            const std::string target = into + "/" + entry.path().filename().string();
            const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            std::string whole;
            // Stops at the end of the file, where read returns 0, or on an error, where it returns
            // -1. The bytes are also gathered in memory, so the two hashes need no second read.
            for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;) {
                whole.append(buffer.data(), size_t(n));
                (void)!::write(out, buffer.data(), size_t(n));
            }
            ::fsync(out);
            ::close(out);
            ::close(in);
            benchmark::DoNotOptimize(Sha256::Hex(whole));
            benchmark::DoNotOptimize(Sha256::Hex(whole));
        }
    });
}

void BM_PublishRenameOf512Symbols(benchmark::State& state) {
    World& world = TheWorld();
    const std::string root = SymbolStore::RootIn(world.full);
    auto store = std::make_shared<SymbolStore>(root);
    if (store->Failure()) {
        state.SkipWithError(store->Failure()->c_str());
        return;
    }
    WorkQueue queue;
    double floor = 0, publish = 0;
    int round = 0;
    for (auto _ : state) {
        floor += CopyAndHashTwice(root, world.folder.filePath("copy").toStdString());
        // Read again each round, after the previous publish, and copied so that it does not depend
        // on the index staying in place.
        const Guid category = store->Index().Categories[0].Id;
        // A new name each time, "Коробки 1", then "Коробки 2", so that no round asks for the name
        // already set.
        const std::string name = "Коробки " + std::to_string(++round);
        publish += bench::Ms([&] { RunToEnd(queue, store->RenameCategory(category, name)); });
    }
    fs::remove_all(world.folder.filePath("copy").toStdString());
    const double n = static_cast<double>(state.iterations());
    state.counters["copy_and_hash_twice_ms"] = floor / n;
    state.counters["publish_ms"] = publish / n;
    state.counters["publish_ratio"] = floor > 0 ? publish / floor : 0;
}
BENCHMARK(BM_PublishRenameOf512Symbols)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThumbnailOf2MiBJpeg(benchmark::State& state) {
    // Noise at quality 92 on 1400 × 1400: a JPEG of about 2 MiB.
    const std::vector<uint8_t> jpeg = ImageEncoder::Jpeg(Noise(1400, 3).View(), 92);
    double floor = 0, thumbnail = 0;
    for (auto _ : state) {
        // The decoder takes a picture as an image element's fields, as the thumbnail does.
        floor += bench::Ms([&] {
            JsonValue fields = JsonValue::MakeObject();
            // The Base64 encoding is inside the timing, so the floor is somewhat more than the
            // bare JPEG decoding.
            fields.Set("imageBase64", JsonValue::String(Base64::Encode(jpeg)));
            fields.Set("imageMime", JsonValue::String("image/jpeg"));
            OperationBudget budget;
            std::shared_ptr<RasterAsset> decoded = RasterAsset::Decode(fields, budget);
            benchmark::DoNotOptimize(decoded->Width());
            decoded->Dispose();
        });
        thumbnail += bench::Ms([&] { benchmark::DoNotOptimize(SymbolPictures::ThumbnailPng(jpeg, "image/jpeg")); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["jpeg_mib"] = jpeg.size() / 1048576.0;
    state.counters["decode_ms"] = floor / n;
    state.counters["thumbnail_ms"] = thumbnail / n;
    state.counters["thumbnail_ratio"] = floor > 0 ? thumbnail / floor : 0;
}
BENCHMARK(BM_ThumbnailOf2MiBJpeg)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace daduz

// Locals are destroyed in reverse, so the executor scope ends before the application. The platform
// is set without overwriting, so a value from the caller's environment wins.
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
