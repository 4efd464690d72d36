// Draws the barcode samples, reads the pictures back with zxing-cpp and compares the text with the
// sample value of the kind. The fixture clears the samples before each test, so a picture found in
// the cache was drawn by that same test. The second test makes the whole ahead list on a worker
// pool, takes the results through a queue run by the test's own thread, and then stops another run
// after three pictures. The macro stands before the ZXing header because it makes text() return a
// UTF-8 std::string.
#define ZX_USE_UTF8 1

#include "authoring/BarcodeSamples.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "barcode/BarcodeRules.h"
#include "core/base/Executor.h"
#include "editor/EditorTestSupport.h"
#include "render/raster/RasterCodec.h"

namespace daduz {
namespace {

// The sample as zxing-cpp reads it from the PNG ("" when unreadable).
std::string Read(const BarcodeSamples::Png& png, ZXing::BarcodeFormat format) {
    // The picture is dereferenced here, so it must not be null; the caller asserts that before
    // calling.
    std::vector<uint32_t> argb(size_t(BarcodeSamples::kWidth) * BarcodeSamples::kHeight);
    EXPECT_TRUE(RasterCodec::DecodePng(*png, BarcodeSamples::kWidth, BarcodeSamples::kHeight,
                                       argb.data()));
    // The picture fills its frame edge to edge; a reader needs a quiet zone around it.
    constexpr int kMargin = 24;
    const int w = BarcodeSamples::kWidth + 2 * kMargin;
    const int h = BarcodeSamples::kHeight + 2 * kMargin;
    // White (0xFF) everywhere to begin with, so the margin needs no pass of its own.
    std::vector<uint8_t> lum(size_t(w) * h, 0xFF);
    // Sample pixel (0, 0) lands at (24, 24), index 24 * w + 24. Bits 8 to 15 of a pixel, its green
    // channel, serve as the grey level.
    for (int y = 0; y < BarcodeSamples::kHeight; ++y)
        for (int x = 0; x < BarcodeSamples::kWidth; ++x)
            lum[size_t(y + kMargin) * w + x + kMargin] = static_cast<uint8_t>(
                (argb[size_t(y) * BarcodeSamples::kWidth + x] >> 8) & 0xFF);
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    const ZXing::ImageView view(lum.data(), w, h, ZXing::ImageFormat::Lum);
    const auto result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? result.text() : "";
}

class BarcodeSamplesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::Definitions();
        BarcodeSamples::ClearForTesting();
    }
};

TEST_F(BarcodeSamplesTest, SamplesReadBackAsTheirKindsSampleValues) {
    const struct {
        const char* kind;
        ZXing::BarcodeFormat format;
        std::string expected;
    } cases[] = {
        {"code128", ZXing::BarcodeFormat::Code128, BarcodeRules::Sample("code128")},
        {"qr", ZXing::BarcodeFormat::QRCode, BarcodeRules::Sample("qr")},
        {"dataMatrix", ZXing::BarcodeFormat::DataMatrix, BarcodeRules::Sample("dataMatrix")},
        // "opc" cannot be encoded: its row shows an Interleaved 2 of 5 instead.
        {"opc", ZXing::BarcodeFormat::ITF, "1234567897"},
    };
    for (const auto& c : cases) {
        const auto png = BarcodeSamples::Make(c.kind);
        ASSERT_TRUE(png) << c.kind;
        const std::string read = Read(png, c.format);
        EXPECT_EQ(read, c.expected) << c.kind;
        EXPECT_EQ(BarcodeSamples::Cached(c.kind), png) << "drawn once";
        EXPECT_EQ(BarcodeSamples::Make(c.kind), png);
    }
}

TEST_F(BarcodeSamplesTest, AheadMakesEveryKindOnThePoolAndStopsForGood) {
    const auto order = BarcodeSamples::AheadOrder();
    EXPECT_EQ(order.size(), 37u);
    WorkerPool pool(2);
    WorkQueue ui;
    std::vector<std::string> made;
    size_t unreadable = 0;
    const std::thread::id uiThread = std::this_thread::get_id();
    // Atomic because a callback arriving on a worker, the very case being tested for, would
    // otherwise race with this thread.
    std::atomic<bool> onUi{true};
    BarcodeSamples::MakeAhead(order, pool, ui, [] { return true; },
                              [&](const std::string& kind, BarcodeSamples::Png png) {
                                  onUi = onUi && std::this_thread::get_id() == uiThread;
                                  made.push_back(kind);
                                  // A null picture is counted but its kind is still recorded, so a
                                  // failed kind cannot leave RunUntil below waiting for a size
                                  // that never comes.
                                  unreadable += png ? 0 : 1;
                              });
    ui.RunUntil([&] { return made.size() == order.size(); });
    // Two workers may finish out of turn, yet the results must arrive in list order.
    EXPECT_EQ(made, order);
    EXPECT_TRUE(onUi);
    EXPECT_EQ(unreadable, 0u) << "every kind's sample value encodes";

    // Once the window hides, nothing more is made, not even when it shows again.
    BarcodeSamples::ClearForTesting();
    bool visible = true;
    made.clear();
    BarcodeSamples::MakeAhead(order, pool, ui, [&] { return visible; },
                              [&](const std::string& kind, BarcodeSamples::Png) {
                                  made.push_back(kind);
                                  if (made.size() == 3)
                                      visible = false;
                              });
    // The third callback has already turned visible off when this returns. Turning it on again and
    // running what is still queued would let a fourth picture through if the run had only paused.
    ui.RunUntil([&] { return made.size() == 3; });
    visible = true;
    ui.RunPending();
    EXPECT_EQ(made.size(), 3u);
}

}  // namespace
}  // namespace daduz
