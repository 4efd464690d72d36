/*
 * Checks the validation that also looks inside a label's pictures, next to the document rules that
 * do not. Sample labels pass, while labels with refused pictures get a picture error although the
 * document rules alone accept them.
 */
#include "core/document/CompleteValues.h"

#include <gtest/gtest.h>

#include "core/DocumentTestSupport.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

class CompleteValuesTest : public PolicyTest {};

TEST_F(CompleteValuesTest, RealPicturesPass) {
    for (const char* file : {"labels/image.qx", "labels/variables.qx", "sample-label.qx"}) {
        // ErrorOf turns the outcome into text, "ok" or the code with its detail, so one comparison
        // covers both.
        EXPECT_EQ(ErrorOf([&] { CompleteValues::Validate(ReadLabel(file)); }), "ok") << file;
    }
}

TEST_F(CompleteValuesTest, PicturesTheGateRefusesAreRefusedAtValidation) {
    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {
        {"labels/refused/image-png-declared-jpeg.qx", "IMAGE_FORMAT: "},
        {"labels/refused/image-upper-case-mime.qx", "IMAGE_FORMAT: "},
        {"labels/refused/image-too-wide.qx", "IMAGE_LIMIT: "},
        {"labels/refused/image-animated.qx", "IMAGE_LIMIT: "},
        // The background goes through the same gate as image elements, since drawing the
        // label would refuse it every time.
        {"labels/refused/background-gif.qx", "IMAGE_FORMAT: "},
        {"labels/refused/background-too-many-pixels.qx", "IMAGE_LIMIT: "},
        {"labels/refused/background-empty.qx", "IMAGE_FORMAT: "},
    };
    for (const auto& c : cases) {
        const JsonValue document = ReadLabel(c.file);
        EXPECT_EQ(ErrorOf([&] { CompleteValues::Validate(document); }), c.expected) << c.file;
        // The document rules alone accept each of them.
        EXPECT_EQ(Validation(document), "ok") << c.file;
    }
}

TEST_F(CompleteValuesTest, OversizedBackgroundIsRefusedBeforeDecoding) {
    // Both texts are valid Base64 lengths, multiples of four: the first decodes to 22'369'628 / 4
    // * 3 = 16'777'221 bytes.
    JsonValue document = MinimalDocument();
    // Over the picture limit but within the document's own Base64 limit.
    document.Set("backgroundImageBase64", JsonValue::String(std::string(22'369'628, 'A')));
    EXPECT_EQ(ErrorOf([&] { CompleteValues::Validate(document); }), "IMAGE_LIMIT: ");
    // This text is over both limits, and the document's own error is the one reported, so that
    // check comes before the picture's.
    document.Set("backgroundImageBase64", JsonValue::String(std::string(25'165'828, 'A')));
    EXPECT_EQ(ErrorOf([&] { CompleteValues::Validate(document); }),
              "INVALID_DOCUMENT: backgroundImageBase64");
    EXPECT_EQ(CompleteValues::BarcodeKinds.size(), 37u);
}

}  // namespace
