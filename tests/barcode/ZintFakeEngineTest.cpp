/*
 * Drives Zint::Encode with an engine whose answer is chosen by the encoded value, such as "MEMORY"
 * or "BADRECT", and checks how that answer becomes an error or a record. The tests share one
 * engine object, created on first use.
 */
#include <gtest/gtest.h>

#include "barcode/Zint.h"
#include "barcode/ZintEngine.h"
#include "core/base/Errors.h"

// Outcomes that the real engine does not give for valid input, through a stand-in
// library with the same interface.
namespace daduz {
namespace {

const ZintEngine& Fake() {
    static const ZintEngine engine(std::filesystem::path(DADUZ_BUILD_DIR) / "libfakepralozint.so");
    return engine;
}

// An accepted value comes back as the code "(accepted)", so a missing refusal fails the code
// comparison with a readable message.
PraloError FailureOf(std::string_view kind, std::string_view value) {
    try {
        Zint::Encode(Fake(), kind, value, false, 0.33, 50, 50);
    } catch (const PraloError& e) {
        return e;
    }
    return PraloError("(accepted)", "");
}

TEST(ZintFakeEngine, NoHandleIsAnAllocationFailure) {
    const auto e = FailureOf("dataMatrix", "NULL");
    EXPECT_EQ(e.Code(), "BARCODE_ALLOCATION");
    EXPECT_EQ(e.Field(), "");
    EXPECT_FALSE(e.EncoderStatus());
}

TEST(ZintFakeEngine, ResourceStatusesAreAllocationFailures) {
    const auto e = FailureOf("dataMatrix", "MEMORY");
    EXPECT_EQ(e.Code(), "BARCODE_ALLOCATION");
    EXPECT_EQ(e.Field(), "Native encoder resource/platform refusal");
    EXPECT_EQ(e.EncoderStatus(), 11);
}

// The same status 4 refuses gs1DataMatrix but leaves a plain dataMatrix usable, with the status
// kept in its record.
TEST(ZintFakeEngine, AWarningRefusesAMarkingCodeOnly) {
    const auto e = FailureOf("gs1DataMatrix", "(01)04600000000008(21)WARN");
    EXPECT_EQ(e.Code(), "BARCODE_ENCODING");
    EXPECT_EQ(e.Field(), "GS1: Проверьте данные идентификатора (21) и его длину");
    EXPECT_EQ(e.EncoderStatus(), 4);
    const auto record = Zint::Encode(Fake(), "dataMatrix", "WARN", false, 0.33, 50, 50);
    EXPECT_EQ(record.Status(), 4);
    EXPECT_EQ(record.Rects().size(), 2u);
}

// The incomplete last character turns into U+FFFD, which keeps the caption valid UTF-8.
TEST(ZintFakeEngine, ACaptionCutInsideACharacterIsStillText) {
    const auto record = Zint::Encode(Fake(), "code39", "CUT", false, 0.33, 50, 50);
    EXPECT_EQ(record.Caption(), "Ab\uFFFD");
}

TEST(ZintFakeEngine, AnUnreadableRectangleIsAVectorFailure) {
    const auto e = FailureOf("dataMatrix", "BADRECT");
    EXPECT_EQ(e.Code(), "BARCODE_VECTOR");
    EXPECT_EQ(e.Field(), "");
}

}  // namespace
}  // namespace daduz
