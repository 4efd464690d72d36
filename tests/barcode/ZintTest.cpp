/*
 * Encodes values of many barcode kinds with the real engine and checks the resulting records,
 * drawings and refusals. Readable kinds are drawn through ReadBack and decoded; kinds without a
 * reader are compared module by module with the output of the zint command, which must therefore
 * be on the path. Refused values come back through FailureOf as error objects whose code, message
 * and status are compared. The remaining tests cover size checks, library loading, threads and
 * small helpers.
 */
#include "barcode/Zint.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "barcode/BarcodeDimensions.h"
#include "barcode/BarcodeKinds.h"
#include "barcode/ReadBack.h"
#include "barcode/ZintEngine.h"
#include "core/base/Errors.h"
#include "core/document/DocumentValues.h"

namespace daduz {
namespace {

using testing::ReadBack;
using testing::UnitRect;
using ZXing::BarcodeFormat;

// GS1 group separator, which ends a field of variable length: it follows (21)ABC123 before 93,
// while the fixed-length (01) needs none. It is a separate string because a hex escape takes in
// the hex digits after it, so it cannot be written directly before "93" in one literal.
const std::string GS = "\x1D";

// Shorthand for tests where size is irrelevant: 0.33 is the module width in millimetres, and false
// leaves the 58 by 24 frame unchecked.
BarcodeRecord Encode(std::string_view kind, std::string_view value) {
    return Zint::Encode(kind, value, false, 0.33, 58, 24);
}

// With `margin` engine units of white added around the symbol's own extent.
std::optional<testing::Decoded> Read(const BarcodeRecord& r, ZXing::BarcodeFormats formats,
                                     float margin = 20) {
    std::vector<UnitRect> rects;
    for (const auto& v : r.Rects()) {
        rects.push_back({v.X, v.Y, v.W, v.H});
    }
    // Three pixels a unit makes a module six pixels wide, as a module is two units.
    return ReadBack(rects, r.EngineWidth(), r.EngineHeight(), formats, 3, margin);
}

// Catches PraloError alone, so another exception type still fails the test on its own. A value
// that is accepted gives the code "(accepted)", which matches none of the expected codes.
PraloError FailureOf(std::string_view kind, std::string_view value) {
    try {
        Encode(kind, value);
    } catch (const PraloError& e) {
        return e;
    }
    return PraloError("(accepted)", "");
}

TEST(BarcodeKinds, FollowTheDocumentKindList) {
    const auto all = BarcodeKinds::All();
    // The size must match before the loop, since it indexes both lists with the same `i`. The
    // order of the kinds is part of the check, not just their presence.
    ASSERT_EQ(all.size(), DocumentValues::BarcodeKinds.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].Kind, DocumentValues::BarcodeKinds[i]);
        EXPECT_EQ(all[i].Matrix, DocumentValues::Matrix(all[i].Kind)) << all[i].Kind;
        EXPECT_EQ(all[i].Retail(), BarcodeDimensions::RetailHeight(all[i].Kind) > 0);
    }
    // Lookup is case-sensitive and answers an unknown kind with a null pointer, so a caller has to
    // test the result before using it.
    EXPECT_EQ(BarcodeKinds::Find("EAN13"), nullptr);
}

TEST(BarcodeKinds, EverySampleEncodesAsTheKindChooserShowsIt) {
    for (const auto& k : BarcodeKinds::All()) {
        // Encode refuses this kind with BARCODE_UNSUPPORTED, which would end the loop with an
        // exception.
        if (k.Kind == "opc") {
            continue;
        }
        const auto record = Zint::Encode(k.Kind, k.Sample, false, 0.33, 58, 24);
        EXPECT_EQ(record.Status(), 0) << k.Kind;
        EXPECT_EQ(record.Symbology(), k.Symbology) << k.Kind;
        EXPECT_EQ(record.InputMode(), k.InputMode) << k.Kind;
        EXPECT_FALSE(record.Rects().empty()) << k.Kind;
        EXPECT_GT(record.EngineWidth(), 0) << k.Kind;
        // Holds in both directions: the listed kinds must be square, and the rest must not be. The
        // test for more than one row keeps a single-row symbol from counting as a square.
        EXPECT_EQ(record.Rows() > 1 && record.Rows() == record.Modules(),
                  k.Kind == "qr" || k.Kind == "qrMicro" || k.Kind == "aztec" ||
                      k.Kind == "dataMatrix" || k.Kind == "gs1DataMatrix")
            << k.Kind;
    }
}

TEST(BarcodeDimensions, RetailKindsAndCaptionSources) {
    EXPECT_EQ(BarcodeDimensions::RetailBase("isbn"), "ean13");
    EXPECT_EQ(BarcodeDimensions::RetailBase("issn"), "ean13");
    EXPECT_EQ(BarcodeDimensions::RetailBase("upca"), "upca");
    EXPECT_EQ(BarcodeDimensions::RetailHeight("ean8"), 18.23);
    EXPECT_EQ(BarcodeDimensions::RetailHeight("issn"), 22.85);
    EXPECT_EQ(BarcodeDimensions::RetailHeight("qr"), 0);
    // An unknown kind gives 0, just like a known kind without a retail height, so 0 alone does not
    // tell whether the kind exists.
    EXPECT_EQ(BarcodeDimensions::RetailHeight("nonsense"), 0);
    for (const char* kind :
         {"interleaved2of5", "code39", "sscc18", "gtin14", "dbarOmni", "dbarLimited"}) {
        EXPECT_TRUE(BarcodeDimensions::CaptionFromSymbol(kind)) << kind;
    }
    EXPECT_FALSE(BarcodeDimensions::CaptionFromSymbol("code128"));
    EXPECT_FALSE(BarcodeDimensions::CaptionFromSymbol("ean13"));

    // The caption shows control characters as spaces, as the engine writes its own text.
    const BarcodeRecord tab = Encode("code128A", "AB\tC");
    EXPECT_EQ(tab.Caption(), "AB C");
    EXPECT_EQ(BarcodeDimensions::CaptionText("code128A", "AB\tC", tab), "AB C");
    // The literal is split because "b" is a hex digit and would otherwise become part of the \x7F
    // escape. The record passed here belongs to another value: for these kinds the caption comes
    // from the text argument.
    EXPECT_EQ(BarcodeDimensions::CaptionText("code128B",
                                             "a\x7F"
                                             "b",
                                             tab),
              "a b");
    // The explicit length 5 is needed because the text starts with a zero byte, where a plain
    // literal would end. The bytes C2 85 form one control character, U+0085, and give one space,
    // so five bytes become four characters.
    EXPECT_EQ(BarcodeDimensions::CaptionText("code93", std::string("\0\x1F\xC2\x85x", 5), tab),
              "   x");
    EXPECT_EQ(BarcodeDimensions::CaptionText("code128", "Сыр", tab), "Сыр");
    const BarcodeRecord itf = Encode("interleaved2of5", "123456");
    // For a kind whose caption comes from the symbol, the text argument has no effect and the
    // record's own caption is returned.
    EXPECT_EQ(BarcodeDimensions::CaptionText("interleaved2of5", "ignored", itf), itf.Caption());
}

// Every symbol that zxing-cpp can read is read back to the data it stands for.
struct ReadCase {
    const char* kind;
    std::string value;
    ZXing::BarcodeFormats format;
    std::string decoded;
};

// The engine draws the quiet zones into the symbol's extent (ITF-14's inside its bearer
// box), so the symbol is read as it is placed, with no white added around it; Aztec and
// DataBar need none or next to none and get a margin, as a label's white would give them.
bool EngineQuietZones(std::string_view kind) {
    // rfind with position 0 can match only at the start, so this is a prefix test that covers
    // dbarOmni and dbarExpanded alike.
    return kind != "aztec" && kind.rfind("dbar", 0) != 0;
}

class ZintReadBack : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ZintReadBack, DecodesToTheData) {
    const auto& c = GetParam();
    const auto record = Encode(c.kind, c.value);
    EXPECT_EQ(record.Status(), 0) << c.kind;
    // A margin of 0 makes the engine's own quiet zones part of the test: if they were lost, added
    // white would hide it.
    auto decoded = Read(record, c.format, EngineQuietZones(c.kind) ? 0 : 20);
    ASSERT_TRUE(decoded) << c.kind << " " << c.value;
    EXPECT_EQ(decoded->text, c.decoded) << c.kind << " " << c.value;
}

// Some rows rely on completed data. The sscc18 value of 17 digits gets check digit 5 and the
// prefix 00, and the 18-digit form gives the same symbol text. An old ISBN such as 0-306-40615-2
// becomes 9780306406157, with a new check digit in place of the old one. An ISSN may carry two
// extra digits: 0317-847105 ends in 05 plus check digit 6. For pzn8 the digits 1 to 7 weighted by
// their position sum to 140, and 140 mod 11 gives the final 8.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ZintReadBack,
    ::testing::Values(
        ReadCase{"interleaved2of5", "123456", BarcodeFormat::ITF, "123456"},
        ReadCase{"codabar", "A123456A", BarcodeFormat::Codabar, "A123456A"},
        ReadCase{"upca", "123456789012", BarcodeFormat::UPCA, "123456789012"},
        ReadCase{"upce", "01234565", BarcodeFormat::UPCE, "01234565"},
        ReadCase{"code39", "ABC123", BarcodeFormat::Code39, "ABC123"},
        ReadCase{"code128", "123456", BarcodeFormat::Code128, "123456"},
        ReadCase{"code128", "a\\b", BarcodeFormat::Code128, "a\\b"},
        ReadCase{"code128A", "ABC123", BarcodeFormat::Code128, "ABC123"},
        ReadCase{"code128A", "A\\^B", BarcodeFormat::Code128, "A\\^B"},
        ReadCase{"code128B", "Abc123", BarcodeFormat::Code128, "Abc123"},
        ReadCase{"code128B", "a\\b\\\\^C", BarcodeFormat::Code128, "a\\b\\\\^C"},
        ReadCase{"code128C", "123456", BarcodeFormat::Code128, "123456"},
        ReadCase{"gs1128", "(01)09501101530003", BarcodeFormat::Code128, "0109501101530003"},
        ReadCase{"sscc18", "12345678901234567", BarcodeFormat::Code128, "00123456789012345675"},
        ReadCase{"sscc18", "123456789012345675", BarcodeFormat::Code128, "00123456789012345675"},
        ReadCase{"gtin14", "12345678901231", BarcodeFormat::ITF, "12345678901231"},
        ReadCase{"ean13", "5901234123457", BarcodeFormat::EAN13, "5901234123457"},
        ReadCase{"ean8", "12345670", BarcodeFormat::EAN8, "12345670"},
        ReadCase{"dataMatrix", "Daduz Dorvane", BarcodeFormat::DataMatrix, "Daduz Dorvane"},
        ReadCase{"gs1DataMatrix", "(01)04600000000008(21)ABC123(93)Ab1c", BarcodeFormat::DataMatrix,
                 "0104600000000008"
                 "21ABC123" +
                     GS + "93Ab1c"},
        ReadCase{"gs1DataMatrix",
                 "0104600000000008"
                 "21Qw7!xY9" +
                     GS + "93dGVz",
                 BarcodeFormat::DataMatrix,
                 "0104600000000008"
                 "21Qw7!xY9" +
                     GS + "93dGVz"},
        ReadCase{"qr", "Daduz Dorvane", BarcodeFormat::QRCode, "Daduz Dorvane"},
        ReadCase{"qr", "Молоко 3,2 %", BarcodeFormat::QRCode, "Молоко 3,2 %"},
        ReadCase{"qrMicro", "12345", BarcodeFormat::MicroQRCode, "12345"},
        ReadCase{"pdf417", "Daduz Dorvane", BarcodeFormat::PDF417, "Daduz Dorvane"},
        ReadCase{"aztec", "Daduz Dorvane", BarcodeFormat::Aztec, "Daduz Dorvane"},
        ReadCase{"isbn", "978-0-306-40615-7", BarcodeFormat::EAN13, "9780306406157"},
        ReadCase{"isbn", "0-306-40615-2", BarcodeFormat::EAN13, "9780306406157"},
        ReadCase{"isbn", "0 8044 2957 x", BarcodeFormat::EAN13, "9780804429573"},
        ReadCase{"issn", "0317-8471", BarcodeFormat::EAN13, "9770317847001"},
        ReadCase{"issn", "0317-847105", BarcodeFormat::EAN13, "9770317847056"},
        // zxing-cpp gives DataBar as the bare GTIN and DataBar Expanded in brackets.
        ReadCase{"dbarOmni", "0950110153000", BarcodeFormat::DataBar, "09501101530003"},
        ReadCase{"dbarExpanded", "(01)09501101530003(10)AB12", BarcodeFormat::DataBarExpanded,
                 "(01)09501101530003(10)AB12"},
        ReadCase{"code93", "ABC123", BarcodeFormat::Code93, "ABC123"},
        ReadCase{"pzn8", "1234567", BarcodeFormat::Code39, "-12345678"}));

TEST(Zint, MarkingCodeKeepsItsSeparatorsAndIdentifier) {
    const auto record = Encode("gs1DataMatrix", "(01)04600000000008(21)ABC123(93)Ab1c");
    EXPECT_EQ(record.Payload(), "[01]04600000000008[21]ABC123[93]Ab1c");
    EXPECT_EQ(record.InputMode(), 2);
    EXPECT_EQ(record.Option3(), 100);
    EXPECT_EQ(record.Rows(), record.Modules());  // square only
    auto decoded = Read(record, BarcodeFormat::DataMatrix);
    ASSERT_TRUE(decoded);
    // This identifier marks a Data Matrix with the GS1 start character. The decoded text alone
    // would not show whether that character is there.
    EXPECT_EQ(decoded->identifier, "]d2");
}

TEST(Zint, MarkingCodesReadBackByteForByte) {
    // Binary mode keeps the separator bytes as they are. getline removes only the line feed, so
    // the data file must not use carriage returns, which would become part of the code.
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/barcode/marking-codes.txt", std::ios::binary);
    int count = 0;
    for (std::string code; std::getline(in, code); ++count) {
        const auto record = Zint::Encode("gs1DataMatrix", code, false, 0.33, 50, 50);
        EXPECT_EQ(record.Status(), 0) << code;
        EXPECT_EQ(record.Rows(), record.Modules()) << code;
        const auto decoded = Read(record, BarcodeFormat::DataMatrix);
        ASSERT_TRUE(decoded) << code;
        EXPECT_EQ(decoded->text, code);
        EXPECT_EQ(decoded->identifier, "]d2");
    }
    // Without this count a data file that cannot be opened would pass, as the loop would simply
    // not run.
    EXPECT_EQ(count, 5);
}

// Postal, pharmacode, MSI and FIM: no open reader; rows, width and bars are checked
// against the engine's own module dump of the same data.
struct Dumped {
    const char* kind;
    const char* value;
    int symbology;
    const char* data;
};

class ZintDump : public ::testing::TestWithParam<Dumped> {};

TEST_P(ZintDump, MatchesTheEngineDump) {
    const auto& c = GetParam();
    const auto record = Encode(c.kind, c.value);
    // The data is placed between single quotes for the shell, so a table row must not contain one.
    // Error output is merged in, so a message from the command appears in the failing assertion
    // instead of being lost.
    const std::string command =
        "zint --dump -b " + std::to_string(c.symbology) + " -d '" + c.data + "' 2>&1";
    // The deleter closes the pipe on every exit, including the early returns made by the ASSERT
    // macros below.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    // One line a row, one hex digit for four modules, left to right, the last one padded.
    const size_t width = static_cast<size_t>(record.Modules());
    std::vector<std::string> dumped;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string row;
        for (const char* h = line; *h; ++h) {
            // Skips blanks and the line end, so digits may be grouped in the output without
            // affecting the columns.
            if (!std::isxdigit(static_cast<unsigned char>(*h))) {
                continue;
            }
            const int v = std::stoi(std::string(1, *h), nullptr, 16);
            // The highest bit is the leftmost module: the digit 5 gives 0101.
            for (int b = 3; b >= 0; --b) {
                row += ((v >> b) & 1) ? '1' : '0';
            }
        }
        // Lengths are compared in hex digits because a row is padded to a multiple of four. A
        // width of 10 needs 3 digits and gives 12 characters, and the next check requires the 2
        // extra ones to be light.
        ASSERT_EQ((row.size() + 3) / 4, (width + 3) / 4) << c.kind << ": " << line;
        ASSERT_EQ(row.find('1', width), std::string::npos) << c.kind << ": " << line;
        dumped.push_back(row.substr(0, width));
    }
    ASSERT_EQ(static_cast<int>(dumped.size()), record.Rows()) << c.kind;

    // The rectangles' top and bottom edges cut the symbol into one band a row (for the
    // postal kinds the data is in which bars reach the top and bottom bands).
    std::set<long> edges;
    // Starts from the first rectangle, so the record must have at least one. The loop then finds
    // the leftmost edge of the drawing.
    float left = record.Rects().front().X;
    for (const auto& r : record.Rects()) {
        // Rounded to thousandths, so edges that differ only by float noise fall together in the
        // set instead of making a false extra band.
        edges.insert(std::lround(r.Y * 1000));
        edges.insert(std::lround((r.Y + r.H) * 1000));
        left = std::min(left, r.X);
    }
    const std::vector<long> cuts(edges.begin(), edges.end());
    // N rows have N + 1 edges. With a different number the bands could not be matched to the dump
    // rows, and the loop below would index past `cuts`.
    ASSERT_EQ(cuts.size(), dumped.size() + 1) << c.kind;
    size_t first = width;
    for (const auto& row : dumped) {
        // A row without dark modules gives npos, the largest size_t, so min ignores it.
        first = std::min(first, row.find('1'));
    }
    for (size_t band = 0; band < dumped.size(); ++band) {
        std::string drawn(width, '0');
        for (const auto& r : record.Rects()) {
            // A rectangle counts for a band only when it covers the band from top to bottom. Since
            // the cuts are taken from the rectangles' own edges, none of them can end partway
            // through a band.
            if (std::lround(r.Y * 1000) > cuts[band] ||
                std::lround((r.Y + r.H) * 1000) < cuts[band + 1]) {
                continue;
            }
            // Dividing by 2 turns engine units into modules. Both sides are lined up at their
            // leftmost dark module, so a quiet zone in the drawing does not shift the comparison:
            // with `left` 20 and `first` 0, an X of 26 is column 3.
            const long from = std::lround((r.X - left) / 2) + static_cast<long>(first);
            const long to = std::lround((r.X + r.W - left) / 2) + static_cast<long>(first);
            for (long m = from; m < to; ++m) {
                // Checked before the write, which would otherwise land outside the string for a
                // rectangle that is too wide.
                ASSERT_LT(static_cast<size_t>(m), width) << c.kind;
                drawn[static_cast<size_t>(m)] = '1';
            }
        }
        EXPECT_EQ(drawn, dumped[band]) << c.kind << " row " << band;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ZintDump,
    ::testing::Values(
        Dumped{"postnet", "12345", 40, "12345"}, Dumped{"planet", "12345678901", 82, "12345678901"},
        Dumped{"fimA", "anything", 49, "A"}, Dumped{"fimC", "", 49, "C"},
        Dumped{"msi", "123456", 47, "123456"}, Dumped{"pharmacode", "12345", 51, "12345"},
        Dumped{"japanPost", "1234567AB123", 76, "1234567AB123"},
        Dumped{"intelligentMail", "01234567094987654321", 85, "01234567094987654321"},
        Dumped{"intelligentMail", "0123456709498765432101234", 85, "01234567094987654321-01234"},
        Dumped{"dbarLimited", "0950110153000", 30, "0950110153000"}));

TEST(Zint, RecordCarriesTheEncodingItWasAskedFor) {
    const auto ean = Zint::Encode("ean13", "5901234123457", false, 0.4, 10, 10);
    EXPECT_EQ(ean.Kind(), "ean13");
    EXPECT_EQ(ean.Symbology(), 15);
    EXPECT_EQ(ean.OutputOptions(), 0x2800);
    EXPECT_EQ(ean.ModuleMM(), 0.4);
    // EAN-13 has 3 + 42 + 5 + 42 + 3 = 95 modules, counted without quiet zones.
    EXPECT_EQ(ean.Modules(), 95);
    EXPECT_EQ(ean.Caption(), "5901234123457");
    // The height is held in modules of the nominal 0.33 mm, although this call asked for 0.4:
    // 22.85 / 0.33 is about 69.24. The tolerance allows for float storage.
    EXPECT_NEAR(ean.SymbolHeight(), 22.85 / 0.33, 1e-4);
    EXPECT_EQ(ean.EngineHeight(), ean.Rects().front().H);
    const auto code39 = Encode("code39", "ABC123");
    EXPECT_EQ(code39.Caption(), "ABC123");
    const auto c128 = Encode("code128B", "a\\b");
    // Choosing set B puts \^B in front of the data, so a backslash in the value has to be doubled
    // to stay a character. Plain code128 uses no such commands and passes the value through
    // unchanged, as the next record shows.
    EXPECT_EQ(c128.Payload(), "\\^Ba\\\\b");
    EXPECT_EQ(c128.InputMode(), 256);
    const auto plain = Encode("code128", "a\\b");
    EXPECT_EQ(plain.Payload(), "a\\b");
    EXPECT_EQ(plain.InputMode(), 0);
    EXPECT_EQ(Encode("fimB", "x").Payload(), "B");
    // The ISSN payload leaves out the EAN check digit; the symbol still reads as 9770317847001.
    // The ISBN payload below already contains all 13 digits.
    EXPECT_EQ(Encode("issn", "0317-8471").Payload(), "977031784700");
    EXPECT_EQ(Encode("isbn", "978-0-306-40615-7").Payload(), "9780306406157");
    EXPECT_EQ(Encode("gs1128", "(01)09501101530003").InputMode(), 18);
    EXPECT_EQ(Encode("qr", "x").InputMode(), 1);
    EXPECT_EQ(Encode("dataMatrix", "x").Option3(), 100);
    EXPECT_EQ(Encode("qr", "x").Option3(), 0);
}

// The right check digit for 0950110153000 is 3, not 4. The symbol is still drawn and the status
// remains visible to the caller, whereas gs1DataMatrix turns a warning into a refusal.
TEST(Zint, AcceptedWarningsStayInTheRecord) {
    // GTIN check digit wrong: the engine warns, GS1-128 accepts it.
    const auto record = Encode("gs1128", "(01)09501101530004");
    EXPECT_EQ(record.Status(), 4);
    EXPECT_FALSE(record.Rects().empty());
}

// An absent `status` is a result of its own and must not be mixed up with a number: some content
// errors carry 5, 6 or 7 and others carry none.
struct Refusal {
    const char* kind;
    std::string value;
    const char* code;
    std::string field;
    std::optional<int32_t> status;
};

class ZintRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ZintRefusal, GivesTheCodeMessageAndStatus) {
    const auto& c = GetParam();
    const auto e = FailureOf(c.kind, c.value);
    EXPECT_EQ(e.Code(), c.code) << c.kind << " " << c.value;
    EXPECT_EQ(e.Field(), c.field) << c.kind << " " << c.value;
    EXPECT_EQ(e.EncoderStatus(), c.status) << c.kind << " " << c.value;
}

// The rows also fix the order of the checks. An unknown kind is refused before its value is
// examined, and 4097 bytes meet the byte limit while 4096 pass it and fail later with another
// message. Twelve EAN-13 digits earn a hint with the computed check digit 7, since either that
// digit or a leading zero may be lost; eleven digits get only the count. Empty content is reported
// differently for ean13 and code128B.
INSTANTIATE_TEST_SUITE_P(
    Steps, ZintRefusal,
    ::testing::Values(
        Refusal{"opc", "123456", "BARCODE_UNSUPPORTED", "OPC", std::nullopt},
        Refusal{"Ean13", "1", "BARCODE_KIND", "Ean13", std::nullopt},
        Refusal{"gs1DataMatrix", "(10)AB", "BARCODE_ENCODING", "(10) партия: нужен также (01)",
                std::nullopt},
        Refusal{"issn", "0317-847", "BARCODE_ENCODING",
                "ISSN: 7 цифр и контрольная цифра (или X), например 0317-8471", 6},
        Refusal{"issn", "0317-847X", "BARCODE_ENCODING", "Неверная контрольная цифра ISSN", 7},
        Refusal{"ean13", "59012341234A", "BARCODE_ENCODING", "Допустимы только цифры",
                std::nullopt},
        Refusal{"ean13", "590123412345", "BARCODE_ENCODING",
                "Нужно 13 цифр вместе с контрольной, введено 12. Контрольная цифра для этих 12 "
                "— 7. Если потерян ноль в начале, допишите его",
                6},
        Refusal{"ean13", "59012341234", "BARCODE_ENCODING",
                "Нужно 13 цифр вместе с контрольной, введено 11", 6},
        Refusal{"upce", "0123456", "BARCODE_ENCODING",
                "Нужно 8 цифр вместе с контрольной, введено 7", 6},
        Refusal{"upce", "21234565", "BARCODE_ENCODING", "Первая цифра UPC-E должна быть 0 или 1",
                6},
        Refusal{"ean13", "", "BARCODE_ENCODING", "Пустое содержимое", std::nullopt},
        Refusal{"postnet", "", "BARCODE_ENCODING", "Пустое содержимое", std::nullopt},
        Refusal{"code128", "Молоко", "BARCODE_ENCODING",
                "Code 128 не поддерживает русские буквы. Используйте QR или Data Matrix", 6},
        Refusal{"code128C", "12345", "BARCODE_ENCODING",
                "Недопустимое содержимое выбранного набора Code 128", std::nullopt},
        Refusal{"code128A", "abc", "BARCODE_ENCODING",
                "Недопустимое содержимое выбранного набора Code 128", std::nullopt},
        Refusal{"code128B", "A\tB", "BARCODE_ENCODING",
                "Недопустимое содержимое выбранного набора Code 128", std::nullopt},
        Refusal{"code128B", "", "BARCODE_ENCODING",
                "Содержимое не подходит для этого вида штрихкода", 6},
        Refusal{"qr", std::string(4097, 'a'), "BARCODE_ENCODING",
                "Данные штрихкода занимают больше 4 096 байт. Сократите значение.", 5},
        Refusal{"qr", std::string(4096, 'a'), "BARCODE_ENCODING", "Слишком длинное содержимое", 5},
        Refusal{"ean13", "5901234123458", "BARCODE_ENCODING",
                "Неверная контрольная цифра: должна быть 7", 7},
        Refusal{"gtin14", "12345678901232", "BARCODE_ENCODING",
                "Неверная контрольная цифра: должна быть 1", 7},
        Refusal{"gs1128", "0950110153000", "BARCODE_ENCODING",
                "Нужны идентификаторы GS1 в скобках, например (01)04600000000008", 6},
        Refusal{"gs1128", "(01)0950110153000", "BARCODE_ENCODING",
                "Проверьте данные идентификатора (01) и его длину", 6},
        Refusal{"pharmacode", "999999", "BARCODE_ENCODING",
                "Число вне допустимого диапазона для этого вида штрихкода", 6},
        Refusal{"code39", "abc#", "BARCODE_ENCODING",
                "Содержимое не подходит для этого вида штрихкода", 6},
        Refusal{"code128", std::string(61, 'x'), "BARCODE_ENCODING",
                "Слишком длинное содержимое: не больше 60", 5},
        Refusal{"pzn8", "123456789", "BARCODE_ENCODING", "Слишком длинное содержимое: не больше 7",
                5},
        Refusal{"gs1DataMatrix", "(01)04600000000008(17)251300", "BARCODE_ENCODING",
                "(17) срок годности: неверная дата ГГММДД «251300»", std::nullopt}));

TEST(Zint, MarkingCodeRulesRunBeforeTheEngine) {
    // 29 February 2025 does not exist: refused by the GS1 rules, no engine status.
    const auto e = FailureOf("gs1DataMatrix", "(01)04600000000008(17)250229");
    EXPECT_EQ(e.Code(), "BARCODE_ENCODING");
    EXPECT_EQ(e.Field(), "(17) срок годности: неверная дата ГГММДД «250229»");
    EXPECT_FALSE(e.EncoderStatus());
}

TEST(Zint, QrUsesTheUtf8EciOnlyForNonAsciiText) {
    // Without the ECI the engine would fall back to Shift JIS and warn (status 4).
    const auto cyrillic = Encode("qr", "Привет");
    EXPECT_EQ(cyrillic.Status(), 0);
    auto decoded = Read(cyrillic, BarcodeFormat::QRCode);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, "Привет");
    const auto ascii = Encode("qr", "Privet");
    EXPECT_EQ(ascii.Status(), 0);
    decoded = Read(ascii, BarcodeFormat::QRCode);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, "Privet");
}

TEST(Zint, FitCheckComparesTheSymbolWithTheFrame) {
    const auto record = Zint::Encode("qr", "Daduz Dorvane", false, 0.5, 0, 0);
    // Units times 0.5 gives modules, and times 0.5 mm gives the size: 58 units are 29 modules, or
    // 14.5 mm.
    const double size = record.EngineWidth() * 0.5 * 0.5;
    EXPECT_NO_THROW(Zint::Encode("qr", "Daduz Dorvane", true, 0.5, size, size));
    try {
        // A frame of exactly the symbol's size fits, and one narrower by 0.00001 mm does not, so
        // the comparison has no tolerance of that size. The message shows the frame as 14,49999 so
        // that the difference can be seen.
        Zint::Encode("qr", "Daduz Dorvane", true, 0.5, size - 0.00001, 100);
        FAIL();
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "BARCODE_NONFIT");
        EXPECT_EQ(e.Field(), "qr: 14,5000×14,5000 > 14,49999×100");
        EXPECT_FALSE(e.EncoderStatus());
    }
    // The printer test label: the marking-code sample at 0.5 mm fits a metre square.
    EXPECT_NO_THROW(Zint::Encode("gs1DataMatrix", "(01)04600000000008(21)ABC123(93)Ab1c", true, 0.5,
                                 1000, 1000));
}

TEST(Zint, AMissingLibraryIsAnAllocationRefusal) {
    const ZintEngine missing(std::filesystem::path(DADUZ_BUILD_DIR) / "no-such-libpralozint.so.1");
    // The second round uses the same engine object, so a load that has already failed must lead to
    // the same refusal again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Zint::Encode(missing, "ean13", "5901234123457", false, 0.33, 58, 24);
            FAIL();
        } catch (const PraloError& e) {
            EXPECT_EQ(e.Code(), "BARCODE_ALLOCATION");
            EXPECT_EQ(e.Field(), "Native encoder library unavailable");
        }
    }
    EXPECT_NE(missing.LoadFailure(), "");
    // A library without the functions is refused the same way.
    const ZintEngine wrong("libz.so.1");
    EXPECT_THROW(Zint::Encode(wrong, "qr", "x", false, 0.33, 58, 24), PraloError);
    // Value checks come first and need no library.
    EXPECT_EQ(FailureOf("opc", "1").Code(), "BARCODE_UNSUPPORTED");
}

TEST(Zint, EncodesOnSeveralThreadsAtOnce) {
    // The first encodings of the process race to load the library.
    const ZintEngine fresh(ZintEngine::Default().Library());
    const auto reference = Encode("qr", "Daduz Dorvane");
    std::vector<std::thread> threads;
    // One int per thread, so the counters need no lock.
    std::vector<int> mismatches(8, 0);
    for (size_t t = 0; t < mismatches.size(); ++t) {
        // `t` is captured by value because the loop goes on changing it. The other captures are
        // references to locals, which is valid because the threads are joined before the test
        // returns.
        threads.emplace_back([&, t] {
            const ZintEngine engine(ZintEngine::Default().Library());
            for (int i = 0; i < 30; ++i) {
                const auto r = Zint::Encode(i % 2 ? engine : fresh, "qr", "Daduz Dorvane", false,
                                            0.33, 58, 24);
                mismatches[t] += r.Rects() != reference.Rects();
            }
        });
    }
    for (auto& t : threads) {
        // Joining comes before the counters are read; it also makes the threads' writes visible
        // here.
        t.join();
    }
    for (int m : mismatches) {
        EXPECT_EQ(m, 0);
    }
}

TEST(Zint, SmallOperations) {
    // Digits are weighted 3, 1, 3 and so on from the right. This sum is 83, so 7 completes it to
    // 90. For 1234567 the sum is 60, and the result must be 0 rather than 10.
    EXPECT_EQ(Zint::CheckDigit("590123412345"), '7');
    EXPECT_EQ(Zint::CheckDigit("1234567"), '0');
    // The ISSN's own check digit is dropped, even when it is X, and 977 goes in front. The last
    // two digits come from the input if present and are 00 otherwise.
    EXPECT_EQ(Zint::IssnToEan("03178471"), "977031784700");
    EXPECT_EQ(Zint::IssnToEan("0317847105"), "977031784705");
    EXPECT_EQ(Zint::IssnToEan("2434561X"), "977243456100");
    EXPECT_EQ(Zint::FullLength("gtin14"), 14);
    // 0 means that no single length applies: an ISBN is accepted with 10 or with 13 digits.
    EXPECT_EQ(Zint::FullLength("isbn"), 0);
    // Translation goes by the wording of the engine's message as well as its status: both texts
    // with status 5 mean too long, but the limit is added only where the message names a maximum.
    EXPECT_EQ(Zint::Russian(5, "Error 561: Input too long for selected error correction level"),
              "Слишком длинное содержимое");
    EXPECT_EQ(Zint::Russian(5, "Input length 5000 too long (maximum 4096)"),
              "Слишком длинное содержимое: не больше 4096");
    EXPECT_EQ(Zint::Russian(6, "Invalid character at position 3 in input"),
              "Недопустимый символ: знак номер 3");
    EXPECT_EQ(Zint::Russian(7, "Invalid check digit"), "Неверная контрольная цифра");
}

}  // namespace
}  // namespace daduz
