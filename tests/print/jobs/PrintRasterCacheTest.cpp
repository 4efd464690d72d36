// A run's rasters through the cache are byte for byte those drawn from scratch, whatever
// changes from one label to the next.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/culture/PrintClock.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/jobs/PrintRasterCache.h"
#include "print/PrintTestSupport.h"
#include "render/SceneBuildSupport.h"

namespace daduz {
namespace {

class PrintRasterCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    }
    void TearDown() override { PrintClock::FixForTesting(std::nullopt); }
};

TEST_F(PrintRasterCacheTest, RunOfVariantsMatchesDrawingEachFromScratch) {
    const JsonValue sample = test::ReadLabel("sample-label.qx");
    int64_t counter = 1;
    const SceneBuilder builder([&](const JsonValue&) { return counter; });
    DaduzPrinterProfile profile = test::Example();
    PrintRasterCache cache;
    struct Label {
        const char* what;
        std::function<void(JsonValue&)> change;
        int dpi;
        size_t reusedAtLeast;  // steps taken from the kept picture
    };
    const Label labels[] = {
        {"first", [](JsonValue&) {}, 203, 0},
        // The counter shows in the third element: the first two come from the kept picture.
        {"next number", [](JsonValue&) {}, 203, 2},
        {"next number again", [](JsonValue&) {}, 203, 2},
        // A change to the lowest element invalidates everything above it.
        {"frame moved", [](JsonValue& d) { test::At(d, 0).Set("xMM", JsonValue::Number(1.5)); },
         203, 0},
        {"frame back", [](JsonValue&) {}, 203, 0},
        {"top element changed",
         [](JsonValue& d) { test::At(d, 4).Set("barcodeValue", JsonValue::String("ART-1")); }, 203,
         2},
        {"other resolution", [](JsonValue&) {}, 300, 0},
        {"same at 300", [](JsonValue&) {}, 300, 2},
        {"taller label",
         [](JsonValue& d) { d.Find("daduz")->Set("heightMM", JsonValue::Number(40.1)); }, 300, 0},
    };
    for (const auto& l : labels) {
        JsonValue doc = sample;
        l.change(doc);
        if (std::string(l.what).starts_with("next")) {
            ++counter;
        }
        profile.Dpi = l.dpi;
        const Scene scene = builder.Build(doc, &test::Shaper());
        const MonoRaster cached = cache.Raster(scene, profile);
        EXPECT_EQ(cached, DaduzPrinterJob::Raster(scene, profile)) << l.what;
        EXPECT_GE(cache.ReusedSteps(), l.reusedAtLeast) << l.what;
    }
}

// A counter's first changed letter moves back whenever a digit before the last one changes:
// the picture kept below its step, not the one up to the letter, is drawn from then.
TEST_F(PrintRasterCacheTest, CounterCarryingOverMatchesDrawingEachFromScratch) {
    JsonValue sample = test::ReadLabel("sample-label.qx");
    // Letters close enough that each one's pixels reach into its neighbours'.
    test::At(sample, 2).Set("kerningPt", JsonValue::Number(-1.5));
    // The frame under the texts moves now and then: what was kept below the counter's step
    // is stale from then on.
    const struct {
        int64_t counter;
        double frameX;
    } labels[] = {{8, 1},   {9, 1},    {10, 1},  {11, 1},   {12, 1},   {19, 1},
                  {20, 1},  {99, 1},   {100, 1}, {101, 1},  {100, 1},  {7, 1},
                  {8, 1.5}, {10, 1.5}, {9, 1.5}, {19, 1},   {20, 1},   {29, 1.5},
                  {30, 1},  {31, 1},   {40, 1},  {1099, 1}, {1100, 1}, {1100, 1}};
    int64_t counter = 0;
    const SceneBuilder builder([&](const JsonValue&) { return counter; });
    const DaduzPrinterProfile profile = test::Example();
    // The stamps within a budget that keeps them all, the pool's, one that keeps a few
    // and one too small for any: letters let go are drawn again.
    for (const size_t budget : {PrintRasterCache::kStampBytes, PrintRasterCache::kPooledStampBytes,
                                size_t(8192), size_t(1)}) {
        PrintRasterCache cache(budget);
        for (const auto& l : labels) {
            counter = l.counter;
            JsonValue doc = sample;
            test::At(doc, 0).Set("xMM", JsonValue::Number(l.frameX));
            const Scene scene = builder.Build(doc, &test::Shaper());
            ASSERT_EQ(cache.Raster(scene, profile), DaduzPrinterJob::Raster(scene, profile))
                << l.counter << " with the frame at " << l.frameX << " within " << budget << " bytes";
        }
    }
}

// Pictures, fills, strokes and texts over and under each other; each change redraws only
// what it touches (as it was and as it is) and still gives the raster drawn from scratch.
TEST_F(PrintRasterCacheTest, ChangedPixelsAloneAreDrawnAgainAndMatchDrawingFromScratch) {
    JsonValue doc = test::ReadLabel("sample-label.qx");
    JsonValue images = test::ReadLabel("labels/image.qx");
    JsonValue shapes = test::ReadLabel("labels/shapes.qx");
    auto& items = test::Elements(doc).Items();
    // A filled dotted oval under the texts, a turned picture over the code, a turned line
    // and a tinted box with bevelled corners over the bars.
    items.insert(items.begin() + 1, test::At(shapes, 2));
    items.push_back(test::At(images, 1));
    items.push_back(test::At(shapes, 4));
    items.push_back(test::At(shapes, 3));
    const auto element = [](JsonValue& d, std::string_view id) -> JsonValue& {
        for (JsonValue& e : test::Elements(d).Items()) {
            if (e.Find("id")->AsString() == id) {
                return e;
            }
        }
        throw std::logic_error("no such element");
    };
    const std::string oval = test::At(shapes, 2).Find("id")->AsString();
    const std::string picture = test::At(images, 1).Find("id")->AsString();
    const std::string line = test::At(shapes, 4).Find("id")->AsString();
    const std::string box = test::At(shapes, 3).Find("id")->AsString();
    const std::string name = "82e2aa5d-8c32-4def-906b-a97b9f7d26a0";

    int64_t counter = 1;
    const SceneBuilder builder([&](const JsonValue&) { return counter; });
    const DaduzPrinterProfile profile = test::Example();
    PrintRasterCache cache;
    struct Change {
        const char* what;
        std::function<void(JsonValue&)> change;  // kept for the labels after it
        double share;  // at most this part of the page drawn again; below 0: any
    };
    const Change changes[] = {
        {"first", [](JsonValue&) {}, 1},
        {"next number", [&](JsonValue&) { ++counter; }, 0.3},
        {"nothing changed", [](JsonValue&) {}, 0},
        {"picture turned",
         [&](JsonValue& d) { element(d, picture).Set("rotation", JsonValue::Number(35)); }, -1},
        {"oval under the texts moved",
         [&](JsonValue& d) { element(d, oval).Set("xMM", JsonValue::Number(9)); }, 0.3},
        {"line widened",
         [&](JsonValue& d) { element(d, line).Set("lineWidthMM", JsonValue::Number(1.5)); }, -1},
        {"tinted box recoloured",
         [&](JsonValue& d) { element(d, box).Find("fill")->Set("r", JsonValue::Number(0.5)); }, 1},
        {"text hidden",
         [&](JsonValue& d) { element(d, name).Set("hidden", JsonValue::Bool(true)); }, 0.3},
        {"text shown",
         [&](JsonValue& d) { element(d, name).Set("hidden", JsonValue::Bool(false)); }, 0.3},
        {"top element removed", [](JsonValue& d) { test::Elements(d).Items().pop_back(); }, -1},
        {"element added on top",
         [](JsonValue& d) {
             JsonValue copy = test::At(d, 3);
             copy.Set("id", JsonValue::String("00000000-0000-4000-8000-00000000c0de"));
             copy.Set("yMM", JsonValue::Number(30));
             test::Elements(d).Push(std::move(copy));
         },
         -1},
        {"two elements swapped", [](JsonValue& d) { std::swap(test::At(d, 1), test::At(d, 2)); },
         -1},
        {"inverted", [](JsonValue& d) { d.Set("invertsOutput", JsonValue::Bool(true)); }, 1},
        {"inverted, next number", [&](JsonValue&) { ++counter; }, 0.3},
    };
    for (const auto& c : changes) {
        c.change(doc);
        const Scene scene = builder.Build(doc, &test::Shaper());
        const MonoRaster cached = cache.Raster(scene, profile);
        ASSERT_EQ(cached, DaduzPrinterJob::Raster(scene, profile)) << c.what;
        if (c.share >= 0) {
            EXPECT_LE(cache.RedrawnPixels(), int64_t(c.share * 464 * 320)) << c.what;
        }
    }
}

// Letters that come back to where they were drawn before are stamped from that drawing,
// but only over the very pixels they were drawn over then.
TEST_F(PrintRasterCacheTest, LettersBackInPlaceAreStampedOnlyOverTheSamePixels) {
    JsonValue doc = test::ReadLabel("sample-label.qx");
    // A box under the end of the counter's line, white or black.
    JsonValue box = test::At(doc, 0);
    box.Set("id", JsonValue::String("00000000-0000-4000-8000-0000000000b0"));
    box.Set("xMM", JsonValue::Number(14));
    box.Set("yMM", JsonValue::Number(13.5));
    box.Set("widthMM", JsonValue::Number(16));
    box.Set("heightMM", JsonValue::Number(5));
    box.Set("fillEnabled", JsonValue::Bool(true));
    box.Set("strokeEnabled", JsonValue::Bool(false));
    auto& items = test::Elements(doc).Items();
    items.insert(items.begin() + 2, box);
    const auto fill = [](JsonValue& d, double shade) {
        JsonValue& colour = *test::At(d, 2).Find("fill");
        for (const char* c : {"r", "g", "b"}) {
            colour.Set(c, JsonValue::Number(shade));
        }
    };
    int64_t counter = 1;
    const SceneBuilder builder([&](const JsonValue&) { return counter; });
    const DaduzPrinterProfile profile = test::Example();
    PrintRasterCache cache;
    struct Label {
        int64_t counter;
        double shade;
        std::optional<bool> stamped;  // some letters stamped
    };
    // The first label is drawn whole and keeps no stamps.
    const Label labels[] = {
        {1, 1, false},
        {2, 1, false},
        {1, 1, false},
        {2, 1, true},
        // The box turns black under letters that were stamped over white.
        {1, 0, {}},
        {2, 0, {}},
        {1, 0, true},
        {2, 0, true},
        {1, 1, {}},
        {2, 1, true},
        {9, 1, {}},
        {11, 1, {}},
    };
    for (const Label& l : labels) {
        counter = l.counter;
        fill(doc, l.shade);
        const Scene scene = builder.Build(doc, &test::Shaper());
        const std::string what = std::to_string(l.counter) + " on " + std::to_string(l.shade);
        ASSERT_EQ(cache.Raster(scene, profile), DaduzPrinterJob::Raster(scene, profile)) << what;
        if (l.stamped) {
            EXPECT_EQ(cache.StampedParts() > 0, *l.stamped) << what;
        }
    }
}

TEST_F(PrintRasterCacheTest, RefusalsAreThoseOfTheRaster) {
    const JsonValue sample = test::ReadLabel("sample-label.qx");
    const Scene scene = SceneBuilder().Build(sample, &test::Shaper());
    PrintRasterCache cache;
    DaduzPrinterProfile profile = test::Example();
    profile.DaduzWidthMm = 58.6;
    EXPECT_EQ(test::ErrorOf([&] { cache.Raster(scene, profile); }),
              "PRINTER_PROFILE: daduz size differs from the profile");
    profile.DaduzWidthMm = 58;
    profile.SpeedIps = 0;
    EXPECT_EQ(test::ErrorOf([&] { cache.Raster(scene, profile); }), "PRINTER_PROFILE: speed");
    profile.SpeedIps = 4;
    EXPECT_EQ(cache.Raster(scene, profile), DaduzPrinterJob::Raster(scene, profile));
}

}  // namespace
}  // namespace daduz
