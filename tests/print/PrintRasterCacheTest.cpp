// A run's rasters through the cache are byte for byte those drawn from scratch, whatever
// changes from one label to the next.
#include <gtest/gtest.h>

#include "core/culture/PrintClock.h"
#include "print/DaduzPrinterJob.h"
#include "print/PrintRasterCache.h"
#include "print/PrintTestSupport.h"
#include "render/SceneBuildSupport.h"

namespace daduz {
namespace {

// The print clock stands at one fixed moment during each test, so two drawings of a label cannot
// differ through the time; TearDown lifts it again for the tests that follow.
class PrintRasterCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    }
    void TearDown() override { PrintClock::FixForTesting(std::nullopt); }
};

// One cache and one profile serve all rows, so each row is drawn against what the earlier rows
// left behind, and their order matters.
TEST_F(PrintRasterCacheTest, RunOfVariantsMatchesDrawingEachFromScratch) {
    const JsonValue sample = test::ReadLabel("sample-label.qx");
    int64_t counter = 1;
    // The counter is captured by reference, so a build sees its current value: 1 for the first
    // row, 2 and 3 for the two "next" rows, and 3 from then on.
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
        // Each row starts from the untouched sample, which is why "frame back" undoes the move
        // with an empty change.
        JsonValue doc = sample;
        l.change(doc);
        // The row's name steers the counter: a "next" row that is renamed would no longer move it
        // on.
        if (std::string(l.what).starts_with("next")) {
            ++counter;
        }
        profile.Dpi = l.dpi;
        const Scene scene = builder.Build(doc, &test::Shaper());
        const MonoRaster cached = cache.Raster(scene, profile);
        EXPECT_EQ(cached, DaduzPrinterJob::Raster(scene, profile)) << l.what;
        // A bound of 0 accepts any count, so for those rows the byte comparison alone decides.
        EXPECT_GE(cache.ReusedSteps(), l.reusedAtLeast) << l.what;
    }
}

TEST_F(PrintRasterCacheTest, RefusalsAreThoseOfTheRaster) {
    const JsonValue sample = test::ReadLabel("sample-label.qx");
    const Scene scene = SceneBuilder().Build(sample, &test::Shaper());
    PrintRasterCache cache;
    DaduzPrinterProfile profile = test::Example();
    // One field is wrong at a time: the width returns to 58 before the speed becomes 0. The last
    // comparison checks that the same cache still draws correctly after two refusals.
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
