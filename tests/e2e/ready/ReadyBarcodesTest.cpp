// The built-in ready templates as the label tool draws them at 300 dpi, their barcodes read
// back by zxing-cpp: the Code 128 of the product labels and the GS1 DataMatrix of the
// marking code, filled from the templates' sample goods.
#include <gtest/gtest.h>



#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "authoring/BuiltInTables.h"
#include "render/raster/ImageEncoder.h"
#include "core/storage/DocumentsHost.h"
#include "render/SceneBuildSupport.h"
#include "render/build/SceneBuilder.h"
#include "templates/ReadyTemplates.h"

namespace daduz {
namespace {

const std::vector<JsonValue>& Builtins() {
    static const std::vector<JsonValue> records = [] {
        const std::vector<SampleGoods>& table = BuiltInTables::SampleGoodsList();
        return ReadyTemplates::BuildBuiltins({table.begin(), table.end()});
    }();
    return records;
}

Bitmap Drawn(size_t index) {
    test::Definitions();
    // Built as a label is printed: the fields take their sample values.
    return test::Draw(SceneBuilder().Build(*Builtins().at(index).Find("document"), &test::Shaper()),
                      300);
}

// The element string in its bracketed form, whichever way the reader writes it.
std::string Bracketed(const std::string& text) {
    if (text.rfind("(01)", 0) == 0 || text.size() < 16 || text.rfind("01", 0) != 0)
        return text;
    return "(01)" + text.substr(2, 14) + text.substr(16);
}

TEST(ReadyBarcodesTest, TheProductLabelsCarryTheirSampleBarcodes) {
    const struct {
        size_t Index;
        const char* Code;
    } cases[] = {{0, "4601234567893"}, {7, "4601234567817"}, {2, "4601234567879"}};
    for (const auto& c : cases) {
        const Bitmap bitmap = Drawn(c.Index);
        EXPECT_EQ(test::ReadIn(bitmap, ZXing::BarcodeFormat::Code128, 0, 0, bitmap.Width(),
                               bitmap.Height()),
                  c.Code)
            << c.Index;
    }
}

TEST(ReadyBarcodesTest, TheMarkingCodeIsAGs1DataMatrixOfTheSampleGtin) {
    for (size_t index : {1u, 4u, 5u}) {
        const Bitmap bitmap = Drawn(index);
        const std::string text = Bracketed(test::ReadIn(
            bitmap, ZXing::BarcodeFormat::DataMatrix, 0, 0, bitmap.Width(), bitmap.Height()));
        const std::string gtin =
            "(01)0" + BuiltInTables::SampleGoodsList()[index].at("Штрихкод");
        EXPECT_EQ(text.substr(0, gtin.size()), gtin) << index << ": " << text;
    }
    EXPECT_EQ(Bracketed(test::ReadIn(Drawn(1), ZXing::BarcodeFormat::DataMatrix, 0, 0, 10000, 10000))
                  .substr(0, 18),
              "(01)04601234567855");
}

// dmtxread's text of a picture written as a PNG; "" when it reads nothing.
std::string Dmtxread(const Bitmap& bitmap) {
    const std::string png = ::testing::TempDir() + "/ready-marking-" + std::to_string(::getpid()) + ".png";
    const std::vector<uint8_t> bytes = ImageEncoder::Png(bitmap.View(), true);
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    std::string text;
    if (FILE* out = ::popen(("dmtxread -n -N1 '" + png + "' 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, n);
        ::pclose(out);
    }
    std::remove(png.c_str());
    return text;
}

TEST(ReadyBarcodesTest, DmtxreadReadsTheSameElementString) {
    const std::string text = Dmtxread(Drawn(1));
    // The leading FNC1 of GS1 may be written as a byte of its own.
    const size_t at = text.find("0104601234567855");
    EXPECT_TRUE(at == 0 || at == 1) << text;
}

}  // namespace
}  // namespace daduz
