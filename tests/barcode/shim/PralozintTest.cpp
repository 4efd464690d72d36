/*
 * Drives the qx_zint interface from encoding to reading back: a symbol is encoded into a handle,
 * its status is checked, and then its sizes, shapes and text are compared with known values.
 * Encode returns the owned handle and Rects copies its rectangles out; Read decodes those with
 * ZXing, and SameBars compares two symbols bar by bar. A status of 5 or more is treated as an
 * error with no rectangles, while a lower one still has a drawn symbol. The tests share no mutable
 * state, so each runs alone and in any order. The last one looks at the symbols exported by the
 * built library instead of encoding.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "barcode/ReadBack.h"
#include "pralozint.h"

namespace {

using daduz::testing::ReadBack;
using daduz::testing::UnitRect;

// unique_ptr calls this only for a non-null pointer, so deleting null has to be tested by a direct
// call.
struct Deleter {
    void operator()(qx_zint_result* h) const { qx_zint_delete(h); }
};
using Handle = std::unique_ptr<qx_zint_result, Deleter>;

// One value for all encodes, so two symbols that are compared differ only in what the test varies.
constexpr int32_t kQuietAndHeight = 0x2800;

// Options 1 and 2 and the ECI are fixed at 0; a test that needs another value calls qx_zint_encode
// itself. The size is passed explicitly, so data holding a zero byte arrives whole.
Handle Encode(int32_t symbology, const std::string& data, int32_t mode = 0, int32_t option3 = 0,
              float height = 0) {
    return Handle(qx_zint_encode(symbology, reinterpret_cast<const uint8_t*>(data.data()),
                                 static_cast<int32_t>(data.size()), mode, 0, 0, option3,
                                 kQuietAndHeight, height, 0));
}

// A refused read fails the test here but does not stop the loop. Its zeroed rectangle is still
// added, so the result has as many entries as the count reports.
std::vector<UnitRect> Rects(const qx_zint_result* h) {
    std::vector<UnitRect> out;
    for (int32_t i = 0; i < qx_zint_rectangle_count(h); ++i) {
        UnitRect r{};
        EXPECT_EQ(qx_zint_rectangle(h, i, &r.x, &r.y, &r.w, &r.h), 1);
        out.push_back(r);
    }
    return out;
}

// Built from the reported length and not up to a terminator, so a wrong length shows up as a wrong
// string.
std::string Text(const qx_zint_result* h) {
    return std::string(qx_zint_text(h), static_cast<size_t>(qx_zint_text_length(h)));
}

// An undecodable symbol gives nullopt, which equals no string, so the caller's comparison fails
// instead of reading a missing result.
std::optional<std::string> Read(const qx_zint_result* h, ZXing::BarcodeFormats formats) {
    auto decoded = ReadBack(Rects(h), qx_zint_vector_width(h), qx_zint_vector_height(h), formats);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded->text;
}

// Exact float comparison, in index order: equal symbols must give identical coordinates in the
// same sequence. Two symbols without rectangles can also compare equal, so callers first assert
// status 0 on one of them.
bool SameBars(const qx_zint_result* a, const qx_zint_result* b) {
    auto ra = Rects(a), rb = Rects(b);
    if (ra.size() != rb.size() || qx_zint_width(a) != qx_zint_width(b)) {
        return false;
    }
    for (size_t i = 0; i < ra.size(); ++i) {
        if (ra[i].x != rb[i].x || ra[i].y != rb[i].y || ra[i].w != rb[i].w || ra[i].h != rb[i].h) {
            return false;
        }
    }
    return true;
}

TEST(PralozintNull, EveryReaderGivesItsNeutralValue) {
    // The start values are ones no neutral result would give, so a write by a refused read can be
    // seen.
    float f = -1;
    int32_t colour = -1;
    // 99 lies in the range from 5 up, so code that tests for errors that way also catches a null
    // handle.
    EXPECT_EQ(qx_zint_status(nullptr), 99);
    EXPECT_STREQ(qx_zint_error(nullptr), "Encoding unavailable");
    EXPECT_STREQ(qx_zint_text(nullptr), "");
    EXPECT_EQ(qx_zint_text_length(nullptr), 0);
    EXPECT_EQ(qx_zint_rows(nullptr), 0);
    EXPECT_EQ(qx_zint_width(nullptr), 0);
    EXPECT_EQ(qx_zint_height(nullptr), 0.0f);
    EXPECT_EQ(qx_zint_vector_width(nullptr), 0.0f);
    EXPECT_EQ(qx_zint_vector_height(nullptr), 0.0f);
    EXPECT_EQ(qx_zint_rectangle_count(nullptr), 0);
    EXPECT_EQ(qx_zint_rectangle(nullptr, 0, &f, &f, &f, &f), 0);
    EXPECT_EQ(qx_zint_circle_count(nullptr), 0);
    EXPECT_EQ(qx_zint_circle(nullptr, 0, &f, &f, &f, &colour), 0);
    EXPECT_EQ(qx_zint_hexagon_count(nullptr), 0);
    EXPECT_EQ(qx_zint_hexagon(nullptr, 0, &f, &f, &f), 0);
    // f was every float output of the three refused reads above, so one check at the end covers
    // them all.
    EXPECT_EQ(f, -1.0f);
    // There is nothing to compare: the test passes if the call returns.
    qx_zint_delete(nullptr);
}

TEST(PralozintEncode, MissingOrEmptyDataIsRefusedWithoutTheEngine) {
    const uint8_t byte = 'A';
    struct Case {
        const uint8_t* data;
        int32_t length;
    };
    // The three ways to have no data: a null pointer with a positive length, a valid pointer with
    // zero length, and one with a negative length. Encode cannot express the first or the last,
    // hence the direct call.
    for (Case c : {Case{nullptr, 3}, Case{&byte, 0}, Case{&byte, -5}}) {
        Handle h(qx_zint_encode(20, c.data, c.length, 0, 0, 0, 0, kQuietAndHeight, 0, 0));
        // A refusal still returns a handle, since the status and message are read from it.
        ASSERT_TRUE(h);
        EXPECT_EQ(qx_zint_status(h.get()), 6);
        EXPECT_STREQ(qx_zint_error(h.get()), "Empty or invalid explicit input length");
        EXPECT_EQ(qx_zint_rectangle_count(h.get()), 0);
        EXPECT_EQ(qx_zint_rectangle(h.get(), 0, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(qx_zint_vector_width(h.get()), 0.0f);
    }
}

TEST(PralozintEncode, Code128GivesSizesRectanglesAndText) {
    auto h = Encode(20, "ABC");
    ASSERT_EQ(qx_zint_status(h.get()), 0);
    EXPECT_EQ(qx_zint_rows(h.get()), 1);
    // Start, three characters and the check character take 11 modules each and the stop takes 13:
    // 5 * 11 + 13 = 68.
    EXPECT_EQ(qx_zint_width(h.get()), 68);
    EXPECT_EQ(qx_zint_height(h.get()), 50.0f);
    // 68 modules and 10 quiet modules a side, 2 units a module.
    EXPECT_EQ(qx_zint_vector_width(h.get()), 176.0f);
    // Heights scale like widths, 2 units a module: 50 * 2 = 100.
    EXPECT_EQ(qx_zint_vector_height(h.get()), 100.0f);
    EXPECT_EQ(Text(h.get()), "ABC");
    // Each of the five 11-module characters has 3 bars and the stop has 4: 5 * 3 + 4 = 19.
    ASSERT_EQ(qx_zint_rectangle_count(h.get()), 19);
    // y starts at -1 because its expected value is 0; starting at 0 would hide a missing write.
    float x = 0, y = -1, w = 0, ht = 0;
    ASSERT_EQ(qx_zint_rectangle(h.get(), 0, &x, &y, &w, &ht), 1);
    // Start B is 2 1 1 2 1 4: its first bar is 2 modules wide at the quiet zone's end.
    EXPECT_EQ(x, 20.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(w, 4.0f);
    EXPECT_EQ(ht, 100.0f);
    // Each output may be null, so a caller can ask only whether an index exists. 18 is the last of
    // 19, and the reads below try the indices just outside the range.
    EXPECT_EQ(qx_zint_rectangle(h.get(), 18, nullptr, nullptr, nullptr, nullptr), 1);
    float untouched = 7;
    EXPECT_EQ(qx_zint_rectangle(h.get(), -1, &untouched, &untouched, &untouched, &untouched), 0);
    EXPECT_EQ(qx_zint_rectangle(h.get(), 19, &untouched, &untouched, &untouched, &untouched), 0);
    EXPECT_EQ(untouched, 7.0f);
    EXPECT_EQ(Read(h.get(), ZXing::BarcodeFormat::Code128), "ABC");
}

TEST(PralozintEncode, AWarningKeepsItsStatusAndAllRectangles) {
    // GS1-128 with a wrong GTIN check digit: drawn, flagged not compliant.
    auto h = Encode(16, "(01)09501101530004", 18);
    // 4 is below the error range, so the symbol must still be drawn. The digits 0950110153000 sum
    // to 47 with weights 3 and 1, which makes the right check digit 3, not 4.
    EXPECT_EQ(qx_zint_status(h.get()), 4);
    EXPECT_NE(std::string(qx_zint_error(h.get())).find("AI (01)"), std::string::npos);
    EXPECT_GT(qx_zint_rectangle_count(h.get()), 0);
    EXPECT_EQ(Rects(h.get()).size(), static_cast<size_t>(qx_zint_rectangle_count(h.get())));
}

TEST(PralozintEncode, AnEngineErrorLeavesNoRectangles) {
    auto h = Encode(8, "abc#");
    // The message stays readable from the handle although the rectangle count and vector width are
    // zero.
    EXPECT_EQ(qx_zint_status(h.get()), 6);
    EXPECT_NE(std::string(qx_zint_error(h.get())), "");
    EXPECT_EQ(qx_zint_rectangle_count(h.get()), 0);
    EXPECT_EQ(qx_zint_vector_width(h.get()), 0.0f);
}

TEST(PralozintEncode, TextLengthIsMeasuredAndBounded) {
    auto h = Encode(20, std::string(100, '7'));
    // Any status below 5 will do, since a warning leaves the text readable as well.
    ASSERT_LT(qx_zint_status(h.get()), 5);
    const int32_t n = qx_zint_text_length(h.get());
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 256);
    // The reported length must end exactly at the terminator, so the text holds no zero byte
    // before it.
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(qx_zint_text(h.get())));
}

TEST(PralozintEncode, MatrixSymbolsHaveNoCirclesOrHexagons) {
    auto h = Encode(58, "Daduz Dorvane", 1);
    ASSERT_EQ(qx_zint_status(h.get()), 0);
    EXPECT_EQ(qx_zint_circle_count(h.get()), 0);
    EXPECT_EQ(qx_zint_hexagon_count(h.get()), 0);
    float f = 0;
    // Index 0 is already out of range when the count is 0.
    EXPECT_EQ(qx_zint_circle(h.get(), 0, &f, &f, &f, nullptr), 0);
    EXPECT_EQ(qx_zint_hexagon(h.get(), -1, &f, &f, &f), 0);
    EXPECT_EQ(Read(h.get(), ZXing::BarcodeFormat::QRCode), "Daduz Dorvane");
}

TEST(PralozintEncode, MaxiCodeIsReadAsCirclesAndHexagons) {
    // Mode 4 (option 1) needs no primary message.
    const std::string data = "Daduz Dorvane";
    // Encode always passes 0 for option 1, so this symbol is encoded directly.
    Handle h(qx_zint_encode(57, reinterpret_cast<const uint8_t*>(data.data()),
                            static_cast<int32_t>(data.size()), 0, 4, 0, 0, kQuietAndHeight, 0, 0));
    ASSERT_EQ(qx_zint_status(h.get()), 0);
    EXPECT_EQ(qx_zint_rectangle_count(h.get()), 0);
    EXPECT_EQ(qx_zint_rectangle(h.get(), 0, nullptr, nullptr, nullptr, nullptr), 0);
    // The bullseye's rings, outermost first, all about one centre.
    const int32_t circles = qx_zint_circle_count(h.get());
    ASSERT_GT(circles, 0);
    // previous starts above any diameter to be expected, so the first ring passes the comparison
    // below.
    float cx = 0, cy = 0, previous = 1e9f;
    for (int32_t i = 0; i < circles; ++i) {
        float x = -1, y = -1, d = -1;
        int32_t colour = -1;
        ASSERT_EQ(qx_zint_circle(h.get(), i, &x, &y, &d, &colour), 1) << i;
        // The first ring sets the centre that the later ones must match exactly.
        if (i == 0) {
            cx = x;
            cy = y;
        }
        EXPECT_EQ(x, cx);
        EXPECT_EQ(y, cy);
        // The strict decrease fixes the order: a caller that paints filled discs by index puts
        // each smaller one on top, where the reverse would cover it.
        EXPECT_LT(d, previous);
        previous = d;
    }
    EXPECT_EQ(qx_zint_circle(h.get(), 0, nullptr, nullptr, nullptr, nullptr), 1);
    float untouched = 7;
    int32_t colour = 7;
    // An index equal to the count is the first one past the end. These two reads and the two
    // hexagon reads below share the same untouched variables, checked once at the end.
    EXPECT_EQ(qx_zint_circle(h.get(), circles, &untouched, &untouched, &untouched, &colour), 0);
    EXPECT_EQ(qx_zint_circle(h.get(), -1, &untouched, &untouched, &untouched, &colour), 0);
    // 33 rows of 30 hexagonal modules hold at most 990 dark ones.
    const int32_t hexagons = qx_zint_hexagon_count(h.get());
    EXPECT_GT(hexagons, 0);
    EXPECT_LE(hexagons, 990);
    // Starting at -1 makes the range checks below fail if the read succeeds without writing its
    // outputs.
    float x = -1, y = -1, d = -1;
    EXPECT_EQ(qx_zint_hexagon(h.get(), hexagons - 1, &x, &y, &d), 1);
    EXPECT_GT(d, 0);
    EXPECT_GE(x, 0);
    EXPECT_LE(x, qx_zint_vector_width(h.get()));
    EXPECT_EQ(qx_zint_hexagon(h.get(), hexagons, &untouched, &untouched, &untouched), 0);
    EXPECT_EQ(qx_zint_hexagon(h.get(), -1, &untouched, &untouched, &untouched), 0);
    EXPECT_EQ(untouched, 7.0f);
    EXPECT_EQ(colour, 7);
}

// EAN-13, EAN-8 and ISBN-13 numbers; ITF-14, PZN and SSCC-18 with their check digits.
struct Adapted {
    int32_t symbology;
    const char* data;
    // Also chooses how text is compared: from 5 up it is the whole error message, below that the
    // readable text.
    int32_t status;
    const char* text;     // engine text on success, error text otherwise
    const char* decoded;  // what a reader gets, "" when not read back
};

// An empty fixture that only ties the parameter type to the tests.
class PralozintAdapted : public ::testing::TestWithParam<Adapted> {};

TEST_P(PralozintAdapted, EncodesAsTheNumberingSays) {
    const auto& c = GetParam();
    auto h = Encode(c.symbology, c.data);
    ASSERT_TRUE(h);
    EXPECT_EQ(qx_zint_status(h.get()), c.status) << qx_zint_error(h.get());
    // An error has neither text nor bars to compare, so the row ends here.
    if (c.status >= 5) {
        EXPECT_EQ(std::string(qx_zint_error(h.get())), c.text);
        EXPECT_EQ(qx_zint_rectangle_count(h.get()), 0);
        return;
    }
    EXPECT_EQ(Text(h.get()), c.text);
    if (*c.decoded) {
        // EAN-13 and EAN-8 are both offered to the reader, so a short number drawn as the wrong
        // one of the two would decode to a different digit count and fail.
        EXPECT_EQ(Read(h.get(), ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::EAN8 |
                                    ZXing::BarcodeFormat::ITF | ZXing::BarcodeFormat::Code39),
                  c.decoded);
    }
}

// Most numberings have rows with and without the check digit that must give the same text. For
// 590123412345, weights 1 and 3 sum to 83, so 7 completes it to 90. EAN-8 data "123" is filled to
// 0000123, which sums to 3 + 2 + 9 = 14 and takes 6. PZN 1234567 gives 140 mod 11 = 8.
INSTANTIATE_TEST_SUITE_P(
    Table, PralozintAdapted,
    ::testing::Values(
        Adapted{15, "5901234123457", 0, "5901234123457", "5901234123457"},
        Adapted{15, "590123412345", 0, "5901234123457", "5901234123457"},
        // Short EAN-13 data is zero-filled, never taken for EAN-8.
        Adapted{15, "1234567", 0, "0000012345670", "0000012345670"},
        Adapted{15, "5901234123458", 7, "Error 275: Invalid check digit '8', expecting '7'", ""},
        Adapted{15, "59012341234570", 5, "Input too long (13 character maximum)", ""},
        Adapted{10, "12345670", 0, "12345670", "12345670"},
        Adapted{10, "1234567", 0, "12345670", "12345670"},
        Adapted{10, "123", 0, "00001236", "00001236"},
        Adapted{10, "123456789", 5, "Input too long (8 character maximum)", ""},
        Adapted{10, "12345671", 7, "Error 276: Invalid check digit '1', expecting '0'", ""},
        Adapted{89, "12345678901231", 0, "12345678901231", "12345678901231"},
        Adapted{89, "1234567890123", 0, "12345678901231", "12345678901231"},
        Adapted{89, "12345678901232", 7, "Invalid check digit '2', expecting '1'", ""},
        Adapted{52, "12345678", 0, "PZN -12345678", ""},
        Adapted{52, "1234567", 0, "PZN -12345678", ""},
        Adapted{52, "12345670", 7, "Invalid check digit '0', expecting '8'", ""},
        // Weights 1 to 7: 0000004 gives 28 mod 11 = 6; 0000003 gives 21 mod 11 = 10.
        Adapted{52, "00000046", 0, "PZN -00000046", ""},
        Adapted{52, "00000030", 7, "Invalid PZN, check digit would be 10", ""},
        Adapted{75, "123456789012345675", 0, "(00)123456789012345675", ""},
        Adapted{75, "12345678901234567", 0, "(00)123456789012345675", ""},
        Adapted{75, "123456789012345670", 7, "Invalid check digit '0', expecting '5'", ""},
        // ISBN-13 without its check digit gets it; with a wrong one the engine refuses.
        Adapted{69, "978316148410", 0, "9783161484100", "9783161484100"},
        Adapted{69, "9783161484100", 0, "9783161484100", "9783161484100"},
        Adapted{69, "9783161484101", 7,
                "Error 280: Invalid ISBN check digit '1', expecting '0'", ""}));

TEST(PralozintEncode, IntelligentMailRoutingCodesNeedNoDash) {
    // Routing codes of 5, 9 and 11 digits after the 20 tracking digits. The dashed form is the
    // reference, and the undashed one must draw the same bars.
    for (const std::string routing : {"01234", "012345678", "01234567891"}) {
        const std::string tracking = "01234567094987654321";
        auto plain = Encode(85, tracking + routing);
        auto dashed = Encode(85, tracking + "-" + routing);
        ASSERT_EQ(qx_zint_status(plain.get()), 0) << qx_zint_error(plain.get());
        EXPECT_TRUE(SameBars(plain.get(), dashed.get())) << routing;
    }
    // Other lengths are the engine's to judge.
    auto odd = Encode(85, "0123456709498765432101");
    // Here only 2 digits follow the 20 tracking digits, which matches none of the routing lengths
    // above.
    EXPECT_EQ(qx_zint_status(odd.get()), 6);
}

// Forced code sets are built by the shim; zint's own choice of sets is the reference
// wherever both pick the same set, so every symbol character is checked against it.
TEST(PralozintForcedCode128, EverySetBCharacterMatchesTheEngine) {
    for (int c = 0x20; c <= 0x7F; ++c) {
        std::string ch(1, static_cast<char>(c));
        // A backslash begins an escape in the forced mode, so a literal one has to be doubled. The
        // reference is encoded in mode 0 and takes the single character.
        if (c == '\\') {
            ch = "\\\\";
        }
        auto forced = Encode(20, "\\^B" + ch, 0x100);
        auto reference = Encode(20, std::string(1, static_cast<char>(c)));
        ASSERT_EQ(qx_zint_status(forced.get()), 0) << c;
        EXPECT_TRUE(SameBars(forced.get(), reference.get())) << "character " << c;
    }
}

TEST(PralozintForcedCode128, EverySetCPairMatchesTheEngine) {
    for (int v = 0; v < 100; ++v) {
        char pair[3];
        // The leading zero matters, as set C encodes pairs: 7 becomes "07" and the data "0707".
        // The array holds two digits and the terminator.
        std::snprintf(pair, sizeof pair, "%02d", v);
        // Four digits make the engine start in set C too.
        auto forced = Encode(20, std::string("\\^C") + pair + pair, 0x100);
        auto reference = Encode(20, std::string(pair) + pair);
        ASSERT_EQ(qx_zint_status(forced.get()), 0) << v;
        EXPECT_TRUE(SameBars(forced.get(), reference.get())) << "pair " << pair;
    }
}

TEST(PralozintForcedCode128, SetAControlCharactersMatchTheEngine) {
    for (int c = 0; c < 0x20; ++c) {
        // For c = 0 this is a string of one zero byte, which reaches the encoder because Encode
        // passes the size.
        std::string ch(1, static_cast<char>(c));
        auto forced = Encode(20, "\\^A" + ch, 0x100);
        auto reference = Encode(20, ch);
        ASSERT_EQ(qx_zint_status(forced.get()), 0) << c;
        EXPECT_TRUE(SameBars(forced.get(), reference.get())) << "control " << c;
        // The readable text shows a space in place of a control character, so it differs from the
        // encoded data here.
        EXPECT_EQ(Text(forced.get()), " ");
    }
}

TEST(PralozintForcedCode128, StartAndSwitchesReadBackToTheData) {
    // An empty data field marks input that must be refused; otherwise it is both the decoded data
    // and the readable text. Set switches leave no trace in it: Ab in set B, 1234 in C and XY in A
    // read back as Ab1234XY.
    struct Case {
        const char* input;
        const char* data;
    };
    const Case cases[] = {
        {"\\^AABC123", "ABC123"},
        {"\\^BAbc123", "Abc123"},
        {"\\^C123456", "123456"},
        {"\\^Ba\\\\b", "a\\b"},
        {"\\^B\\\\^^B", "\\^B"},
        {"\\^BAB\\^C1234\\^Acd", ""},  // lower case is not in set A
        {"\\^BAb\\^C1234\\^AXY", "Ab1234XY"},
        {"\\^CAB", ""},
    };
    for (const auto& c : cases) {
        auto h = Encode(20, c.input, 0x100);
        if (!*c.data) {
            EXPECT_EQ(qx_zint_status(h.get()), 6) << c.input;
            // Only the presence of a position is checked here; the exact messages are compared in
            // the refusal test below.
            EXPECT_NE(std::string(qx_zint_error(h.get())).find("position"), std::string::npos);
            continue;
        }
        ASSERT_EQ(qx_zint_status(h.get()), 0) << c.input << ": " << qx_zint_error(h.get());
        EXPECT_EQ(Read(h.get(), ZXing::BarcodeFormat::Code128), c.data) << c.input;
        EXPECT_EQ(Text(h.get()), c.data);
    }
}

TEST(PralozintForcedCode128, ForcedSetsDifferFromTheEnginesChoice) {
    // The engine would pack these digits in set C; set B spells them one by one.
    auto forced = Encode(20, "\\^B123456", 0x100);
    auto automatic = Encode(20, "123456");
    // Start, six digits and the check character make 8 characters before the 13-module stop, 101
    // modules in all. Three pairs in set C need only 5, so 68. The difference shows that the
    // prefix is obeyed.
    EXPECT_EQ(qx_zint_width(forced.get()), 11 * 8 + 13);
    EXPECT_EQ(qx_zint_width(automatic.get()), 11 * 5 + 13);
    EXPECT_EQ(Read(forced.get(), ZXing::BarcodeFormat::Code128), "123456");
}

TEST(PralozintForcedCode128, RefusesWhatTheSetCannotHold) {
    struct Case {
        const char* input;
        int32_t status;
        const char* error;
    };
    // Positions count from 1 and include the three-character prefix, so the first data character
    // is at 4. In the first row the unpaired 5 is at 8. The two-byte character is refused at its
    // first byte, and a prefix alone counts as no data.
    const Case cases[] = {
        {"\\^C12345", 6, "Invalid character at position 8 in input (Code Set C needs digit pairs)"},
        {"\\^Aabc", 6, "Invalid character at position 4 in input (Code Set A)"},
        {"\\^B\x1f", 6, "Invalid character at position 4 in input (Code Set B)"},
        {"\\^B\xd0\x96", 6, "Invalid character at position 4 in input (Code Set B)"},
        {"\\^B", 6, "No input data"},
    };
    for (const auto& c : cases) {
        auto h = Encode(20, c.input, 0x100);
        EXPECT_EQ(qx_zint_status(h.get()), c.status) << c.input;
        EXPECT_STREQ(qx_zint_error(h.get()), c.error);
        EXPECT_EQ(qx_zint_rectangle_count(h.get()), 0);
    }
    // The limit counts symbol characters, not input bytes: 99 characters pass although the prefix
    // makes the input 102 bytes long, and one more is refused with status 5.
    auto longest = Encode(20, "\\^B" + std::string(99, 'x'), 0x100);
    EXPECT_EQ(qx_zint_status(longest.get()), 0);
    EXPECT_EQ(Read(longest.get(), ZXing::BarcodeFormat::Code128), std::string(99, 'x'));
    auto tooLong = Encode(20, "\\^B" + std::string(100, 'x'), 0x100);
    EXPECT_EQ(qx_zint_status(tooLong.get()), 5);
    EXPECT_STREQ(qx_zint_error(tooLong.get()), "Input too long (99 symbol character maximum)");
}

TEST(PralozintLibrary, ExportsExactlyTheInterface) {
    // The path comes from a macro set at build time, and the library must exist there before this
    // test runs.
    const std::string path = std::string(DADUZ_BUILD_DIR) + "/libpralozint.so.1";
    // pclose as the deleter closes the pipe on each way out, including a failed ASSERT. Error
    // output is merged in, so a failing nm puts its message among the names and the comparison
    // shows it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("nm -D --defined-only " + path + " 2>&1").c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        auto space = s.rfind(' ');
        // The name is what follows the last space, without the newline. For "0 T ab" the space is
        // at 3 and the last character at 5, so 2 characters are taken.
        names.insert(s.substr(space + 1, s.find_last_not_of("\n") - space));
    }
    const std::set<std::string> expected = {
        "qx_zint_encode",        "qx_zint_delete",        "qx_zint_status",
        "qx_zint_error",         "qx_zint_text",          "qx_zint_text_length",
        "qx_zint_rows",          "qx_zint_width",         "qx_zint_height",
        "qx_zint_vector_width",  "qx_zint_vector_height", "qx_zint_rectangle_count",
        "qx_zint_rectangle",     "qx_zint_circle_count",  "qx_zint_circle",
        "qx_zint_hexagon_count", "qx_zint_hexagon"};
    // Equality of sets fails for a missing name and for an extra one, so a change to the exports
    // needs the same change in the list above.
    EXPECT_EQ(names, expected);
}

}  // namespace
