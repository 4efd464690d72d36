// The ready templates window: opening it to its first paint with 200 own templates and no
// picture made yet, beside the same window whose pictures are all there; the picture of a
// built-in beside building and drawing its scene alone at 424 × 340; a cache hit beside the
// digest of its document alone. Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "OffscreenWindows.h"
#include "core/base/Executor.h"
#include "app/templates/ReadyTemplatesWindow.h"
#include "authoring/BuiltInTables.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/ElementOperations.h"
#include "render/build/SceneBuilder.h"
#include "render/draw/SceneDrawing.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"
#include "render/text/TextShaper.h"
#include "templates/DocumentThumbnail.h"
#include "templates/ReadyTemplates.h"
#include "templates/TemplateLibrary.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using bench::Ms;

// Handling one event can queue others, such as a layout request that leads to a paint, so the
// queue is drained several times. The fixed count ends the wait even if events keep coming.
void Settle() {
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

std::vector<JsonValue> Builtins() {
    const std::vector<SampleGoods>& table = BuiltInTables::SampleGoodsList();
    return ReadyTemplates::BuildBuiltins({table.begin(), table.end()});
}

// Answers what the window asks of its host, with the pictures either all there or all missing. It
// keeps references to the builder and the library, so both have to outlive it.
class Owner final : public IReadyTemplatesOwner {
  public:
    Owner(UiBuilder& builder, TemplateLibrary& library, const std::string& profile, bool cached)
        : builder_(builder), library_(library), categories_(profile), cached_(cached),
          builtins_(Builtins()), picture_(424, 340, QImage::Format_ARGB32_Premultiplied) {
        picture_.fill(Qt::white);
    }
    UiBuilder& ReadyBuilder() override { return builder_; }
    TemplateLibrary& Templates() override { return library_; }
    ReadyCategories& Categories() override { return categories_; }
    const std::vector<JsonValue>& ReadyBuiltins() override { return builtins_; }
    std::string MeasurementUnits() const override { return "mm"; }
    QSize MainSize() const override { return {1280, 800}; }
    bool LabelOpen() const override { return false; }
    // Without the cache the picture is asked for and comes later, as from the pool.
    std::optional<QImage> Thumbnail(const JsonValue&, std::function<void(QImage)>) override {
        // One white picture serves every template; copies of a QImage share their pixels, so
        // handing it out costs next to nothing.
        if (cached_)
            return picture_;
        // The callback is dropped, so no picture arrives later and the window stays without them
        // for the whole measurement.
        return std::nullopt;
    }
    Task<std::optional<std::string>> SaveAsReadyTemplate(UiWindow&, std::optional<std::string>) override {
        co_return std::nullopt;
    }
    Task<std::optional<std::string>> PickSetting(UiWindow&, std::string,
                                                 std::vector<std::pair<std::string, std::string>>) override {
        co_return std::nullopt;
    }

  private:
    UiBuilder& builder_;
    TemplateLibrary& library_;
    ReadyCategories categories_;
    bool cached_;
    std::vector<JsonValue> builtins_;
    QImage picture_;
};

using World = bench::LabelRulesWorld;

World& Shared() {
    return World::Shared();
}

ReadyTemplatesWindow* Shown() {
    // The window is looked up among the top-level widgets rather than taken from Choose. The
    // visibility test passes over one that is closed but not yet deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<ReadyTemplatesWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

double OpenToFirstPaint(World& w, Owner& owner) {
    // The time runs from the request, through the events that follow, to grab, which renders the
    // window into a pixmap.
    const double ms = Ms([&] {
        Start(ReadyTemplatesWindow::Choose(owner, w.owner));
        while (!Shown())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        Settle();
        (void)Shown()->grab();
    });
    // Closed outside the timed part and before the next opening: a window still visible would be
    // found by Shown() at once and end the next wait too early.
    Shown()->Close();
    Settle();
    return ms;
}

void BM_OpenWith200OwnAndNoPictures(benchmark::State& state) {
    World& w = Shared();
    const std::string profile = Paths::Root() + "/runtime/profile";
    std::filesystem::create_directories(profile);
    TemplateLibrary library(profile);
    const std::vector<JsonValue> builtins = Builtins();
    // The 200 own templates cycle through the first eight built-ins, so number 9 holds the
    // document of built-in 1. The list must have at least eight entries.
    for (int i = 0; i < 200; ++i) {
        JsonValue record = ReadySave::Record("Шаблон " + std::to_string(i),
                                             *builtins[static_cast<size_t>(i % 8)].Find("document"),
                                             "mine", nullptr);
        library.Put(record, nullptr);
    }
    // Both owners share the builder, library and profile and differ only in whether pictures are
    // there, so the ratio shows what missing pictures cost.
    Owner empty(w.builder, library, profile, false);
    Owner full(w.builder, library, profile, true);
    double open = 0, floor = 0;
    for (auto _ : state) {
        // Each pass overwrites both times, so the counters report the last of the three passes,
        // after the earlier ones have warmed things up.
        floor = OpenToFirstPaint(w, full);
        open = OpenToFirstPaint(w, empty);
    }
    state.counters["open_empty_cache_ms"] = open;
    state.counters["floor_full_cache_ms"] = floor;
    state.counters["ratio_open_to_floor"] = open / floor;
}
BENCHMARK(BM_OpenWith200OwnAndNoPictures)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BuiltinPicture(benchmark::State& state) {
    Shared();
    const std::vector<JsonValue> builtins = Builtins();
    const JsonValue& record = builtins[1];
    JsonValue holder = JsonValue::MakeObject();
    holder.Set("document", *record.Find("document"));
    TextShaper shaper;
    const SceneBuilder builder;
    double made = 0, floor = 0, hit = 0, digest = 0;
    ReadyThumbnailCache<Bitmap> cache;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            made += Ms([&] {
                Bitmap picture = DocumentThumbnail::Make(
                    holder, 424, 340, 16, 16,
                    [&](const JsonValue& document) { return builder.Build(document, &shaper); });
                // Key and Store are timed together with the making. The hits further down look for
                // this entry, so this loop has to come first.
                cache.Store(ReadyTemplates::Id(record), cache.Key(record), std::move(picture));
            });
            // The floor: the scene built and drawn onto a 424 × 340 raster, nothing more.
            floor += Ms([&] {
                const Scene scene = builder.Build(*record.Find("document"), &shaper);
                Bitmap bitmap(424, 340, true);
                Canvas canvas(bitmap);
                // 392 and 308 are 424 and 340 less 16 on both sides, matching the 16s passed to
                // Make. The smaller ratio keeps the proportions: a 100 × 50 pt scene gets
                // min(3.92, 6.16) = 3.92 and covers 392 × 196 pixels.
                const float r = static_cast<float>(
                    std::min(392 / scene.WidthPt(), 308 / scene.HeightPt()));
                canvas.Scale(r, r);
                SceneDrawing::Draw(canvas, scene, false);
                canvas.Flush();
            });
        }
        // Apart from the drawing, which leaves the caches cold for whatever follows it.
        for (int i = 0; i < 10; ++i) {
            // Digest and hit alternate, so both run under like conditions. The hit computes its
            // key anew each time, so its figure holds the key as well as the lookup.
            digest += Ms([&] { benchmark::DoNotOptimize(ValueRules::Digest(*record.Find("document"))); });
            hit += Ms([&] { benchmark::DoNotOptimize(cache.Find(cache.Key(record))); });
        }
    }
    // The sums cover ten rounds an iteration, 50 with the five iterations set below, so dividing
    // by both gives the time of one. The ratios divide sums of equal counts and need no such step.
    state.counters["picture_ms"] = made / 10 / static_cast<double>(state.iterations());
    state.counters["floor_scene_draw_ms"] = floor / 10 / static_cast<double>(state.iterations());
    state.counters["ratio_picture_to_floor"] = made / floor;
    state.counters["hit_ms"] = hit / 10 / static_cast<double>(state.iterations());
    state.counters["floor_digest_ms"] = digest / 10 / static_cast<double>(state.iterations());
    state.counters["ratio_hit_to_digest"] = hit / digest;
}
BENCHMARK(BM_BuiltinPicture)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    return daduz::bench::OffscreenMain(argc, argv);
}
