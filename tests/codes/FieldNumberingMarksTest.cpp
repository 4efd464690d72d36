/*
 * Checks how FieldNumbering finds codes already present in a label document, in matrix values,
 * pictures and column samples, and which documents it refuses. Small helpers build the documents
 * as JSON text. Except in the test with a real picture, a fake reader looks codes up by picture
 * width in the shared Symbols table, so the PNGs are assembled by hand with chosen widths.
 * MatrixValues lists the codes, HasMarks tells whether a document carries marks, and Template
 * turns written-in codes into variables whose codes Literal gives back.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codes/FieldNumbering.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/ImageHeader.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNoMatrixText = "На этикетке нет видимой матрицы для маркировки";
const std::string kWrongMatrixText = "Неверный тип матрицы этикетки";
const std::string kNotBase64Text = "Картинка этикетки не в кодировке base64";
const std::string kPictureUnreadText = "Страница PDF не прочитана.";

// Two codes of one product; the second's serial begins with the first's.
const std::string kPack = "0460000000000812345670ABCDEFGH";   // 29 characters below
// The literal is split after each \x1D because a hex escape takes in every hex digit that follows:
// \x1D91EE06 would be read as one oversized character. Before the first separator stand 01, the
// GTIN 04600000000008, 21 and the serial 5abcdef.
const std::string kGs1 = "0104600000000008215abcdef\x1D" "91EE06\x1D" "92testtesttesttesttesttesttesttesttesttesttest";

// Never read nor written: these cases take no counter number.
FieldCounterStore Counters() {
    return FieldCounterStore(std::filesystem::temp_directory_path() / "daduz-unused-counters");
}

// The literal has 30 characters and the final H is cut off: 14 of GTIN, 7 of serial (1234567) and
// 8 more make 29.
std::string Pack() { return kPack.substr(0, 29); }

// CRC-32 as PNG uses it, bit by bit from the low end. 0u - (crc & 1u) is all ones when the lowest
// bit is set and 0 otherwise, so the polynomial is applied without a branch. Crc("IEND") gives
// 0xAE426082.
uint32_t Crc(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The length counts the data alone, while the checksum covers type and data. An empty chunk such
// as IEND is thus 12 bytes long.
std::string Chunk(const std::string& type, const std::string& data) {
    return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc(type + data));
}

// A grey PNG of `width` × 1 white pixels, base64: the fake reader below tells pictures
// apart by their width.
std::string Png(uint32_t width) {
    std::string row(1 + width, '\xFF');
    row[0] = 0;
    // A zlib stream that needs no compressor: the header 78 01, then 01 for a final stored block,
    // the length and its inverse with the low byte first, and the row as it is. Width 4097 makes a
    // row of 4098 bytes, 0x1002, written as 02 10 FD EF. The length has 16 bits, so a row must
    // stay below 65,536 bytes.
    std::string z = "\x78\x01\x01";
    z += static_cast<char>(row.size() & 0xFF);
    z += static_cast<char>(row.size() >> 8);
    z += static_cast<char>(~row.size() & 0xFF);
    z += static_cast<char>((~row.size() >> 8) & 0xFF);
    z += row;
    // Adler-32 of the uncompressed row, which closes the zlib stream. For width 2 the bytes 0,
    // 255, 255 take a through 1, 256, 511 and b through 1, 257, 768, giving 0x030001FF.
    uint32_t a = 1, b = 0;
    for (unsigned char c : row) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    z += Be32((b << 16) | a);
    // 8 bits per sample and colour type 0, grey. The length 5 is passed because the zero bytes
    // would otherwise end the literal early.
    std::string ihdr = Be32(width) + Be32(1) + std::string("\x08\x00\x00\x00\x00", 5);
    std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", ihdr) +
                      Chunk("IDAT", z) + Chunk("IEND", "");
    return Base64::Encode(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
}

// What the fake reader answers, keyed by picture width. Tests may add entries: SetUp assigns the
// whole map anew, so they do not reach the next test.
std::map<int64_t, std::vector<std::string>>& Symbols() {
    static std::map<int64_t, std::vector<std::string>> symbols;
    return symbols;
}

class FieldNumberingMarksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Symbols() = {{2, {Pack()}}, {3, {"not a code", kGs1}}};
        // The reader is static state of FieldNumbering, so TearDown has to reset it. Width 3
        // answers with a text that is no code and one that is, and counts as a single code below.
        // A header that cannot be read looks up width 0, which has no entry.
        FieldNumbering::SetPictureReader([](std::span<const uint8_t> bytes) {
            const auto header = ImageHeader::Read(bytes);
            auto it = Symbols().find(header ? header->Width : 0);
            return it == Symbols().end() ? std::vector<std::string>{} : it->second;
        });
    }
    void TearDown() override { FieldNumbering::SetPictureReader({}); }
};

// `extra` is put in right after the variables, so it must begin with a comma unless it is empty.
JsonValue Doc(const std::string& elements, const std::string& variables = "[]",
              const std::string& extra = "") {
    return JsonReader::Parse("{\"elements\":" + elements + ",\"variables\":" + variables + extra +
                             "}");
}

std::string Quoted(const std::string& text) {
    return JsonWriter::Compact(JsonValue::String(text));
}

std::string Matrix(const std::string& id, const std::string& kind, const std::string& value,
                   bool hidden = false) {
    return "{\"id\":\"" + id + "\",\"kind\":\"" + kind + "\",\"barcodeValue\":" + Quoted(value) +
           (hidden ? ",\"hidden\":true" : "") + "}";
}

const std::string kHonest =
    "[{\"kind\":\"honestSign\",\"id\":\"v1\",\"name\":\"КМ\",\"gtin\":\"04600000000008\"}]";

TEST_F(FieldNumberingMarksTest, WrittenInCodesBecomeVariablesOfTheRightKind) {
    FieldNumbering numbering{Counters()};
    // A pack code in a GS1 symbol is the wrong kind.
    JsonValue wrong = Doc("[" + Matrix("e1", "gs1DataMatrix", Pack()) + "]");
    try {
        numbering.Template(wrong);
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), kWrongMatrixText);
    }

    // The same code in two plain elements: one variable, both elements show its token.
    JsonValue doc = Doc("[" + Matrix("e1", "dataMatrix", Pack()) + "," +
                        Matrix("e2", "dataMatrix", Pack()) + "]");
    const JsonValue& templ = numbering.Template(doc);
    ASSERT_NE(&templ, &doc);
    EXPECT_EQ(&numbering.Template(doc), &templ);  // cached for the run
    // The first element with the code gives the variable its id, e1, and its name, "КМ e1". Tokens
    // go by name, so e2 shows {КМ e1} as well.
    const JsonValue& variables = *templ.Find("variables");
    ASSERT_EQ(variables.Size(), 1u);
    EXPECT_EQ(ValueRules::S(variables[0], "kind"), "honestSign");
    EXPECT_EQ(ValueRules::S(variables[0], "id"), "e1");
    EXPECT_EQ(ValueRules::S(variables[0], "name"), "КМ e1");
    EXPECT_EQ(ValueRules::S(variables[0], "gtin"), "04600000000008");
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ValueRules::S((*templ.Find("elements"))[i], "barcodeValue"), "{КМ e1}");
    }
    // The code is looked up by template and variable id. The source document, which still shows
    // the code itself, has no such entry.
    EXPECT_EQ(numbering.Literal(templ, "e1"), Pack());
    EXPECT_FALSE(numbering.Literal(doc, "e1"));

    // Neutralised braces are turned back before the value is read.
    JsonValue marked = Doc("[" + Matrix("g", "gs1DataMatrix", kGs1) + "]");
    EXPECT_EQ(FieldNumbering::MatrixValues(marked).size(), 1u);

    // A document without written-in codes is its own template.
    JsonValue plain = Doc("[" + Matrix("e1", "dataMatrix", "hello") + "]");
    EXPECT_EQ(&numbering.Template(plain), &plain);
    EXPECT_FALSE(FieldNumbering::HasMarks(plain));
}

TEST_F(FieldNumberingMarksTest, CodesInPicturesAreReadUnlessCoveredOrHidden) {
    const std::string background = ",\"id\":\"doc\",\"backgroundImageBase64\":\"" + Png(2) + "\"";
    const std::string image = "{\"id\":\"img\",\"kind\":\"image\",\"imageBase64\":\"" + Png(3) + "\"}";
    const std::string hiddenImage =
        "{\"id\":\"h\",\"kind\":\"image\",\"hidden\":true,\"imageBase64\":\"" + Png(3) + "\"}";
    // Only a fully opaque fill covers the background: at 0.99 its code still counts, at 1.0 it
    // does not.
    auto fill = [](double alpha) {
        return "{\"kind\":\"daduzFill\",\"fill\":{\"r\":1,\"g\":1,\"b\":1,\"a\":" +
               std::to_string(alpha) + "}}";
    };
    struct Case {
        std::string Name;
        std::string Elements;
        size_t Codes;
    } cases[] = {
        {"background and image", "[" + image + "]", 2},
        {"background under a translucent fill", "[" + fill(0.99) + "]", 1},
        {"background under an opaque fill", "[" + fill(1.0) + "]", 0},
        {"hidden image", "[" + fill(1.0) + "," + hiddenImage + "]", 0},
    };
    for (const Case& c : cases) {
        JsonValue doc = Doc(c.Elements, "[]", background);
        EXPECT_EQ(FieldNumbering::MatrixValues(doc).size(), c.Codes) << c.Name;
        EXPECT_EQ(FieldNumbering::HasMarks(doc), c.Codes > 0) << c.Name;
    }

    JsonValue doc = Doc("[" + image + "]", "[]", background);
    FieldNumbering numbering{Counters()};
    const JsonValue& templ = numbering.Template(doc);
    const JsonValue& variables = *templ.Find("variables");
    ASSERT_EQ(variables.Size(), 2u);
    // The GUID of SHA-256("doc/04600000000008/1234567") in the GUID byte layout.
    const std::string id = ValueRules::S(variables[0], "id");
    // Written out in full, since the id follows from document id, GTIN and serial alone: a change
    // in how it is derived shows here.
    EXPECT_EQ(id, "56d45089-70eb-ad39-ffd7-589284a9508f");
    EXPECT_EQ(ValueRules::S(variables[0], "name"), "КМ " + id);
    EXPECT_EQ(numbering.Literal(templ, id), Pack());
    // Pictures keep their codes; no element is rebound.
    EXPECT_EQ(JsonWriter::Compact(*templ.Find("elements")), JsonWriter::Compact(*doc.Find("elements")));
}

TEST_F(FieldNumberingMarksTest, ThePictureOfOneDocumentIsReadOnceForAWholeRun) {
    JsonValue doc = Doc("[{\"id\":\"img\",\"kind\":\"image\",\"imageBase64\":\"" + Png(3) + "\"}]");
    // PictureReads is a running total, so only the difference counts. MatrixValues is static and
    // each copy dies at the end of its pass, so the remembered reading can belong neither to a
    // numbering object nor to a copy.
    const int64_t before = FieldNumbering::PictureReads();
    for (int label = 0; label < 10'000; ++label) {
        JsonValue copy = doc;  // copies share the picture's text
        ASSERT_EQ(FieldNumbering::MatrixValues(copy).size(), 1u);
    }
    EXPECT_EQ(FieldNumbering::PictureReads() - before, 1);
}

TEST_F(FieldNumberingMarksTest, TheDataMatrixReaderFindsTheCodeOfARealPicture) {
    FieldNumbering::SetPictureReader({});
    std::ifstream in(std::string(DADUZ_SOURCE_DIR) + "/tests/data/codes/tilted.png",
                     std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives an empty string, which the assertion below catches.
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty());
    JsonValue doc = Doc("[{\"id\":\"i\",\"kind\":\"image\",\"imageBase64\":\"" +
                        Base64::Encode(std::span(reinterpret_cast<const uint8_t*>(png.data()),
                                                 png.size())) +
                        "\"}]");
    const auto codes = FieldNumbering::MatrixValues(doc);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].Code.Key(), "04600000000008/ABCDEFGHIJKLM");
}

TEST_F(FieldNumberingMarksTest, BadPicturesFailWithoutBeingDecoded) {
    // 4,097 px wide: refused from the header, the reader never sees it.
    Symbols()[4097] = {Pack()};
    struct Case {
        std::string Picture;
        std::string_view Message;
    } cases[] = {
        {Png(4097), kPictureUnreadText},
        {"not base64!", kNotBase64Text},
        {Base64::Encode(std::span(reinterpret_cast<const uint8_t*>("GIF89a"), 6)),
         kPictureUnreadText},
        {std::string(static_cast<size_t>(FieldNumbering::kPictureBytes) / 3 * 4 + 8, 'A'),
         kPictureUnreadText},
    };
    // The last picture is valid base64, its length divisible by 4, and is refused for its size.
    // Four characters carry 3 bytes, so the formula lands just above the limit: for a limit of 10
    // bytes it would give 10 / 3 * 4 + 8 = 20 characters, or 15 bytes.
    for (const Case& c : cases) {
        JsonValue doc = Doc("[{\"id\":\"i\",\"kind\":\"image\",\"imageBase64\":\"" + c.Picture + "\"}]");
        try {
            FieldNumbering::MatrixValues(doc);
            ADD_FAILURE() << c.Message;
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }
}

// Only the header of a `width` × `height` PNG: what the picture limit is told from.
std::string PngHeader(uint32_t width, uint32_t height) {
    // Colour type 6 is RGBA, four bytes a pixel. IDAT stays empty, which is enough for a fake
    // reader that looks only at the header.
    const std::string ihdr = Be32(width) + Be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string png =
        std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", ihdr) + Chunk("IDAT", "") + Chunk("IEND", "");
    return Base64::Encode(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
}

std::string Images(const std::vector<std::string>& pictures, bool hidden = false) {
    std::string out = "[";
    for (size_t i = 0; i < pictures.size(); ++i) {
        out += (i ? "," : "") + std::string("{\"id\":\"i") + std::to_string(i) +
               "\",\"kind\":\"image\"" + (hidden ? ",\"hidden\":true" : "") +
               ",\"imageBase64\":\"" + pictures[i] + "\"}";
    }
    return out + "]";
}

// A label the scene refuses for its pictures is refused before any of them is scanned;
// one within the limits is read as before, a picture its copies repeat only once.
TEST_F(FieldNumberingMarksTest, PictureLimitsComeBeforeAnyPictureIsScanned) {
    const std::string background = ",\"backgroundImageBase64\":\"" + Png(2) + "\"";
    // Sizes are the scene's to judge, from the pictures as it decodes them.
    const std::string big = PngHeader(2048, 2048);
    struct Case {
        std::string Name;
        std::string Elements;
        std::string Extra;
        int Codes;  // -1: refused
        int64_t Reads;
    } cases[] = {
        {"17 copies of one picture", Images(std::vector<std::string>(17, Png(3))), "", -1, 0},
        {"16 and a background", Images(std::vector<std::string>(16, Png(3))), background, -1, 0},
        {"17 hidden", Images(std::vector<std::string>(17, Png(3)), true), "", -1, 0},
        {"16 copies of one picture", Images(std::vector<std::string>(16, Png(3))), "", 16, 1},
        {"15 and a background", Images(std::vector<std::string>(15, Png(3))), background, 16, 2},
        {"one 16 MiB picture used twice and one more", Images({big, big, PngHeader(2048, 2047)}),
         "", 0, 2},
    };
    // The limit is 16 pictures, and a background, a hidden image and a repeated picture all count
    // toward it. Reads count distinct pictures: 16 copies make 1, 15 copies and a background make
    // 2. The image of the case before is read again there, as its reading does not carry over to a
    // newly parsed document.
    for (const Case& c : cases) {
        // Parsed anew: copies that do not share their text, as a file holds them.
        JsonValue doc = Doc(c.Elements, "[]", c.Extra);
        const int64_t before = FieldNumbering::PictureReads();
        try {
            // A refused case has Codes -1, which no size equals, so a document accepted by mistake
            // fails here.
            EXPECT_EQ(static_cast<int>(FieldNumbering::MatrixValues(doc).size()), c.Codes)
                << c.Name;
        } catch (const PraloError& e) {
            EXPECT_EQ(c.Codes, -1) << c.Name;
            EXPECT_EQ(e.Code(), "IMAGE_DOCUMENT_LIMIT") << c.Name;
        }
        EXPECT_EQ(FieldNumbering::PictureReads() - before, c.Reads) << c.Name;
    }
}

TEST_F(FieldNumberingMarksTest, MarkingCodeVariablesNeedAVisibleMatrix) {
    const std::string required =
        "[{\"kind\":\"honestSign\",\"id\":\"v1\",\"name\":\"КМ\",\"gtin\":\"04600000000008\","
        "\"requiredMatrix\":true}]";
    struct Case {
        std::string Name;
        std::string Elements;
        std::string Variables;
        int Visible;  // -1: refused
    } cases[] = {
        {"visible matrix", "[" + Matrix("e", "gs1DataMatrix", "{КМ}") + "]", kHonest, 1},
        {"only hidden", "[" + Matrix("e", "gs1DataMatrix", "{КМ}", true) + "]", kHonest, -1},
        {"qr code", "[" + Matrix("e", "qr", "{КМ}") + "]", kHonest, -1},
        {"unbound", "[]", kHonest, 0},
        {"unbound but required", "[]", required, -1},
    };
    for (const Case& c : cases) {
        JsonValue doc = Doc(c.Elements, c.Variables);
        const JsonValue& variable = (*doc.Find("variables"))[0];
        FieldNumbering numbering{Counters()};
        try {
            // A variable that no element uses gives 0 unless it is marked requiredMatrix. One used
            // only in a hidden element or a QR code is refused, as no visible matrix would carry
            // its code.
            EXPECT_EQ(static_cast<int>(FieldNumbering::VisibleMatrices(doc, variable).size()),
                      c.Visible)
                << c.Name;
            EXPECT_NE(c.Visible, -1) << c.Name;
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(c.Visible, -1) << c.Name;
            EXPECT_EQ(e.what(), kNoMatrixText) << c.Name;
            EXPECT_THROW(numbering.ValidateMarkPlacement(doc), InvalidDataError);
        }
    }
    // A hidden element's written-in code is not read.
    JsonValue hidden = Doc("[" + Matrix("e", "dataMatrix", Pack(), true) + "]");
    EXPECT_TRUE(FieldNumbering::MatrixValues(hidden).empty());
}

TEST_F(FieldNumberingMarksTest, ColumnValuesCarryMarksOnlyWhenTheyReadAsACode) {
    // Neither column holds a code by itself: {A}{B} joins the samples, 14 characters of GTIN and
    // the other 15, into the 29 of a pack code. The value can be judged only after both tokens are
    // filled in.
    auto doc = [](const std::string& a, const std::string& b) {
        return Doc("[" + Matrix("e", "dataMatrix", "{A}{B}") + "]",
                   "[{\"kind\":\"column\",\"id\":\"a\",\"name\":\"A\",\"sample\":" + Quoted(a) +
                       "},{\"kind\":\"column\",\"id\":\"b\",\"name\":\"B\",\"sample\":" +
                       Quoted(b) + "}]");
    };
    JsonValue code = doc(Pack().substr(0, 14), Pack().substr(14));
    JsonValue text = doc("hello", "world");
    EXPECT_TRUE(FieldNumbering::VariableMatrix(code));
    EXPECT_TRUE(FieldNumbering::HasMarks(code));
    EXPECT_FALSE(FieldNumbering::HasMarks(text));
    FieldNumbering numbering{Counters()};
    // Needed does not follow from HasMarks: these samples form no code, yet it is true for a
    // matrix filled from columns.
    EXPECT_TRUE(numbering.Needed(text));
}

}  // namespace
}  // namespace daduz
