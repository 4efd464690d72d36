// A run of labels through the caches a run keeps (the builder's shapes, barcodes and
// validated document, the engine's outlines, the raster cache) gives, label after label,
// exactly what building and drawing each one from scratch gives: the same scene digest,
// SVG text, ink, budget charges and progress calls, and the same raster and job bytes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/PrintClock.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/jobs/PrintRasterCache.h"
#include "print/PrintTestSupport.h"
#include "render/SceneBuildSupport.h"
#include "render/budget/OperationBudget.h"
#include "render/budget/RecordingBudget.h"
#include "render/draw/SceneExport.h"

namespace daduz {
namespace {

class RunCachesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    }
    void TearDown() override { PrintClock::FixForTesting(std::nullopt); }
};

// What one build gave, and what it charged and reported on the way.
struct Built {
    std::optional<Scene> scene;
    std::string error;
    std::vector<int64_t> charges;
    std::vector<std::string> progress;
};

Built BuildWith(const SceneBuilder& builder, const JsonValue& doc, TextShaper& shaper) {
    Built b;
    OperationBudget budget;
    RecordingBudget recording(budget);
    try {
        b.scene.emplace(builder.Build(
            doc, &shaper, [&](std::string_view what) { b.progress.emplace_back(what); },
            &recording));
    } catch (const std::exception& e) {
        b.error = e.what();
    }
    b.charges = recording.Charges();
    return b;
}

JsonValue& ElementOf(JsonValue& doc, std::string_view id) {
    for (JsonValue& e : test::Elements(doc).Items()) {
        if (e.Find("id")->AsString() == id) {
            return e;
        }
    }
    throw std::logic_error("no such element");
}

TEST_F(RunCachesTest, RunOfVariantsMatchesBuildingAndDrawingEachFromScratch) {
    // The sample label with shapes, a picture and retail, matrix and linear codes over it.
    JsonValue doc = test::ReadLabel("sample-label.qx");
    JsonValue shapes = test::ReadLabel("labels/shapes.qx");
    JsonValue images = test::ReadLabel("labels/image.qx");
    JsonValue retail = test::ReadLabel("labels/barcodes-retail.qx");
    JsonValue matrix = test::ReadLabel("labels/barcodes-matrix.qx");
    JsonValue linear = test::ReadLabel("labels/barcodes-linear.qx");
    auto& items = test::Elements(doc).Items();
    for (size_t i : {1, 2, 3, 4}) {
        items.push_back(test::At(shapes, i));
    }
    items.push_back(test::At(images, 1));
    items.push_back(test::At(retail, 0));
    items.push_back(test::At(matrix, 0));
    items.push_back(test::At(linear, 4));
    const std::string ean = test::At(retail, 0).Find("id")->AsString();
    const std::string oval = test::At(shapes, 2).Find("id")->AsString();
    const std::string qr = test::At(matrix, 0).Find("id")->AsString();
    const std::string name = "82e2aa5d-8c32-4def-906b-a97b9f7d26a0";
    const JsonValue original = doc;

    int64_t counter = 1;
    const auto counters = [&](const JsonValue&) { return counter; };
    const SceneBuilder run(counters);
    PrintRasterCache rasters;
    const DaduzPrinterProfile profile = test::Example();
    struct Label {
        const char* what;
        std::function<void(JsonValue&)> change;  // kept for the labels after it
    };
    const Label labels[] = {
        {"first", [](JsonValue&) {}},
        {"next number", [&](JsonValue&) { ++counter; }},
        {"next number again", [&](JsonValue&) { ++counter; }},
        {"retail code changed",
         [&](JsonValue& d) {
             ElementOf(d, ean).Set("barcodeValue", JsonValue::String("4601234567893"));
         }},
        {"retail code the symbology refuses",
         [&](JsonValue& d) { ElementOf(d, ean).Set("barcodeValue", JsonValue::String("12")); }},
        {"oval moved", [&](JsonValue& d) { ElementOf(d, oval).Set("yMM", JsonValue::Number(9)); }},
        {"code hidden",
         [&](JsonValue& d) { ElementOf(d, qr).Set("hidden", JsonValue::Bool(true)); }},
        // The numbered text fits its frame by a layout the drawing then reuses; past the
        // frame's edge the frame grows and the drawing lays out the grown frame.
        {"number past its frame's edge", [&](JsonValue&) { counter = 123456789012345; }},
        {"next number, frame grown", [&](JsonValue&) { ++counter; }},
        {"number back within its frame", [&](JsonValue&) { counter = 7; }},
        {"mirrored", [](JsonValue& d) { d.Set("mirrorsOutput", JsonValue::Bool(true)); }},
        {"mirrored, next number", [&](JsonValue&) { ++counter; }},
        {"inverted", [](JsonValue& d) { d.Set("invertsOutput", JsonValue::Bool(true)); }},
        {"text changed",
         [&](JsonValue& d) {
             ElementOf(d, name).Set("text", JsonValue::String("Сыр «Тильзитер»"));
         }},
        {"text too long for its frame",
         [&](JsonValue& d) {
             ElementOf(d, name).Set("text", JsonValue::String(std::string(4000, 'W')));
         }},
        {"all back as at first",
         [&](JsonValue& d) {
             d = original;
             counter = 1;
         }},
        {"same again", [](JsonValue&) {}},
    };
    // The engine holds the picture from here on.
    SceneBuilder().Build(doc, &test::Shaper());
    for (const Label& label : labels) {
        label.change(doc);
        const Built cached = BuildWith(run, doc, test::Shaper());
        // A new builder on the same engine charges and reports the same (the engine's own
        // picture cache charges nothing for a picture it holds, so a new engine would not).
        const Built once = BuildWith(SceneBuilder(counters), doc, test::Shaper());
        ASSERT_EQ(cached.error, once.error) << label.what;
        EXPECT_EQ(cached.charges, once.charges) << label.what;
        EXPECT_EQ(cached.progress, once.progress) << label.what;
        // The bytes are those of a new builder on a new engine.
        TextShaper fresh;
        const Built scratch = BuildWith(SceneBuilder(counters), doc, fresh);
        ASSERT_EQ(cached.error, scratch.error) << label.what;
        if (!scratch.scene) {
            continue;
        }
        const Scene& a = *cached.scene;
        const Scene& b = *scratch.scene;
        EXPECT_EQ(a.Digest(), b.Digest()) << label.what;
        EXPECT_EQ(SceneExport::SVG(a), SceneExport::SVG(b)) << label.what;
        ASSERT_EQ(a.Paths().size(), b.Paths().size()) << label.what;
        for (size_t i = 0; i < a.Paths().size(); ++i) {
            EXPECT_EQ(a.Paths()[i].Parse(), b.Paths()[i].Parse()) << label.what << ", path " << i;
        }
        ASSERT_TRUE(a.Ink() && b.Ink());
        EXPECT_EQ(*a.Ink(), *b.Ink()) << label.what;
        const MonoRaster raster = rasters.Raster(a, profile);
        const MonoRaster drawn = DaduzPrinterJob::Raster(b, profile);
        ASSERT_EQ(raster, drawn) << label.what;
        EXPECT_EQ(DaduzPrinterJob::Tspl(profile, raster, 1, true),
                  DaduzPrinterJob::Tspl(profile, drawn, 1, true))
            << label.what;
    }
}

}  // namespace
}  // namespace daduz
