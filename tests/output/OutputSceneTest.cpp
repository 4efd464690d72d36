#include "output/OutputScene.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/FileBytes.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "render/build/SceneBuilder.h"
#include "render/text/TextShaper.h"

namespace daduz {
namespace {

Scene Built(const JsonValue& document, int32_t dots) {
    static TextShaper shaper;
    return OutputScene::Build(document, dots, shaper,
                              [](const JsonValue& d, TextShaper& with) { return SceneBuilder().Build(d, &with); });
}

// A label printer's run of a label whose barcode shows a field (no table: its sample): the
// code is fitted to the printer's dots by what it will draw, as the same label with the
// sample typed in, not by the field's token, which no barcode encodes.
TEST(OutputSceneTest, ABarcodeOfAFieldIsFittedToThePrinterByTheCodeItDraws) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    struct Case {
        const char* kind;
        const char* sample;
    };
    for (const Case& c : {Case{"code128", "ART-001"}, Case{"ean13", "4006381333931"}}) {
        SCOPED_TRACE(c.kind);
        JsonValue fielded = StrictJson::ParseDocument(
            FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx", 1 << 20));
        JsonValue& code = fielded.Find("elements")->Items()[1];
        code.Set("kind", JsonValue::String(c.kind));
        for (JsonValue& variable : fielded.Find("variables")->Items())
            if (ValueRules::S(variable, "name") == "Артикул")
                variable.Set("sample", JsonValue::String(c.sample));
        JsonValue typed = fielded;
        typed.Find("elements")->Items()[1].Set("barcodeValue", JsonValue::String(c.sample));
        for (const int32_t dots : {203, 300}) {
            Scene fromField = Built(fielded, dots);
            Scene fromSample = Built(typed, dots);
            ASSERT_EQ(fromField.Codes().size(), 1u) << dots;
            EXPECT_EQ(fromField.Codes()[0].Payload(), fromSample.Codes()[0].Payload()) << dots;
            EXPECT_EQ(fromField.Digest(), fromSample.Digest()) << dots;
        }
    }
}

}  // namespace
}  // namespace daduz
