/*
 * Follows a picture from Base64 text to an accepted file: decoding, reading the PNG or JPEG
 * header, then the rules on size, format and declared media type, with colour conversion tested
 * last. Most rule tests build a JSON element, break one thing and compare the outcome as text, so
 * the tables pin both the error code and the order of the checks. The pictures come from fixture
 * files, and some tests depend on the exact byte offsets inside them.
 */
#include "core/document/MediaRules.h"

#include <gtest/gtest.h>

#include "core/ImageFixtures.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/ImageHeader.h"
#include "core/json/JsonReader.h"

using namespace daduz;
using fixtures::FixtureElement;
using fixtures::ImageBytes;
using fixtures::ImageElement;
using fixtures::Outcome;

namespace {

// Gives "ok" for an accepted element, otherwise the error's code, a colon, a space and its detail,
// as in "MISSING_STRING: imageBase64". The detail can be empty, which is why many expected texts
// end in a space. The bytes ValidateHeader returns are dropped here.
std::string Validate(const JsonValue& element) {
    return Outcome([&] { MediaRules::ValidateHeader(element); });
}

// Keeps refused text apart from text that decodes to nothing: the first gives "<invalid>", the
// second an empty string.
std::string ToText(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<invalid>";
}

TEST(Base64, DecodesStandardText) {
    // White space is skipped anywhere, even between two padding signs, but the padding must
    // complete a group of four and end the text. In "TR==" T is 010011 and R is 010001: the first
    // eight bits, 01001101, make "M" and the last four, 0001, are dropped.
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {" TW\r\nFu\t", "Man"},
        {"TQ= =", "M"},
        {"TR==", "M"},  // unused low bits are ignored
        {"TWFu\n", "Man"},
        {"TWF", "<invalid>"},
        {"TQ=", "<invalid>"},
        {"T===", "<invalid>"},
        {"TQ==TWFu", "<invalid>"},
        {"TW=u", "<invalid>"},
        {"TWF-", "<invalid>"},  // the URL-safe alphabet is not standard Base64
        {"TWF_", "<invalid>"},
        {"TQ===", "<invalid>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToText(Base64::Decode(c.text)), c.bytes) << c.text;
    }
}

TEST(Base64, EncodesWhatItDecodes) {
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 300; ++n) {
        // The factor 37 is odd, so the first 256 values, taken modulo 256, are all different and
        // the longer prefixes contain every byte value.
        bytes.push_back(static_cast<uint8_t>(n * 37 + 11));
        // The prefix leaves out the byte just added, so the first round encodes empty input.
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + n);
        const std::string text = Base64::Encode(prefix);
        // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4
        // = 8 in whole-number division.
        EXPECT_EQ(text.size(), (prefix.size() + 2) / 3 * 4);
        EXPECT_EQ(Base64::Decode(text), prefix);
    }
    EXPECT_EQ(Base64::Encode(std::vector<uint8_t>{'M', 'a'}), "TWE=");
    // Line breaks at any column (MIME wraps at 76) do not change the bytes.
    const std::string text = Base64::Encode(bytes);
    // The 300 bytes make 400 characters. Columns 1, 3 and 5 put breaks inside groups of four,
    // while 76 keeps the groups whole.
    for (size_t column : {1, 3, 5, 76}) {
        std::string wrapped;
        for (size_t i = 0; i < text.size(); ++i) {
            wrapped += text[i];
            if (i % column == column - 1) {
                wrapped += "\r\n";
            }
        }
        EXPECT_EQ(Base64::Decode(wrapped), bytes) << column;
    }
}

TEST(MediaRules, FixturesFromRealProducers) {
    // The limits are pinned from both sides: 4096 x 1024 is 4,194,304 pixels and passes, while one
    // more row is refused although both sides are within 4096. The animation is refused for its
    // second frame, since its picture is only 4 x 3.
    struct Case {
        const char* file;
        const char* outcome;
    } cases[] = {
        {"rgba.png", "ok"},
        {"rgba16.png", "ok"},
        {"grey-alpha.png", "ok"},
        {"palette.png", "ok"},
        {"grey.png", "ok"},
        {"gradient-interlaced.png", "ok"},
        {"orient-6.png", "ok"},
        {"limit-4096x1024.png", "ok"},
        {"photo.jpg", "ok"},
        {"photo-progressive.jpg", "ok"},
        {"photo-arith.jpg", "ok"},
        {"grey.jpg", "ok"},
        {"cmyk.jpg", "ok"},
        {"orient-8.jpg", "ok"},
        {"limit-4096x1025.png", "IMAGE_LIMIT: "},  // pixel count
        {"limit-4097x1.png", "IMAGE_LIMIT: "},     // width
        {"limit-1x4097.png", "IMAGE_LIMIT: "},     // height
        {"limit-4097x1.jpg", "IMAGE_LIMIT: "},
        {"anim-2frames.png", "IMAGE_LIMIT: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Validate(FixtureElement(c.file)), c.outcome) << c.file;
    }
}

TEST(MediaRules, ReturnsTheFileBytes) {
    const std::vector<uint8_t> bytes = ImageBytes("photo.jpg");
    EXPECT_EQ(MediaRules::ValidateHeader(ImageElement(bytes, "image/jpeg")), bytes);
}

// The declared type is compared exactly: another letter case, a trailing space or the common
// "image/jpg" is refused even though the bytes are fine.
TEST(MediaRules, MediaTypeMustMatchTheSignature) {
    const std::vector<uint8_t> png = ImageBytes("rgba.png");
    const std::vector<uint8_t> jpeg = ImageBytes("photo.jpg");
    struct Case {
        const std::vector<uint8_t>* bytes;
        const char* mime;
        const char* outcome;
    } cases[] = {
        {&png, "image/png", "ok"},
        {&png, "image/jpeg", "IMAGE_FORMAT: "},
        {&png, "image/PNG", "IMAGE_FORMAT: "},
        {&png, "image/png ", "IMAGE_FORMAT: "},
        {&jpeg, "image/jpeg", "ok"},
        {&jpeg, "image/jpg", "IMAGE_FORMAT: "},
        {&jpeg, "image/png", "IMAGE_FORMAT: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Validate(ImageElement(*c.bytes, c.mime)), c.outcome) << c.mime;
    }
}

TEST(MediaRules, MembersAreReadInOrder) {
    JsonValue noText = FixtureElement("rgba.png");
    noText.Remove("imageBase64");
    EXPECT_EQ(Validate(noText), "MISSING_STRING: imageBase64");
    // The media type is read only once the bytes have passed their checks.
    JsonValue noMime = FixtureElement("rgba.png");
    noMime.Remove("imageMime");
    EXPECT_EQ(Validate(noMime), "MISSING_STRING: imageMime");
    // Eleven bytes are too few for a picture, and the media type is wrong as well. Getting
    // IMAGE_FORMAT rather than INVALID_STRING shows that the bytes are judged first.
    JsonValue shortNoMime = ImageElement(std::vector<uint8_t>(11, 0x89), "image/png");
    shortNoMime.Set("imageMime", JsonValue::Integer(5));
    EXPECT_EQ(Validate(shortNoMime), "IMAGE_FORMAT: ");
    // The same wrong type on good bytes does reach the media type check. A member of the wrong
    // kind has a different code from a missing one.
    noMime.Set("imageMime", JsonValue::Integer(5));
    EXPECT_EQ(Validate(noMime), "INVALID_STRING: imageMime");
}

TEST(MediaRules, TextLengthIsCheckedBeforeDecoding) {
    const size_t limit = MediaRules::kMaxBase64Chars;
    // A valid picture padded with whitespace to exactly the limit passes.
    std::string text = Base64::Encode(ImageBytes("rgba.png"));
    text.append(limit - text.size(), ' ');
    EXPECT_EQ(Validate(ImageElement(text, "image/png")), "ok");
    text.push_back(' ');
    EXPECT_EQ(Validate(ImageElement(text, "image/png")), "IMAGE_LIMIT: ");
    // Text past the limit is refused on its length even when it is not Base64 at all.
    EXPECT_EQ(Validate(ImageElement(std::string(limit + 1, '!'), "image/png")), "IMAGE_LIMIT: ");
    // At exactly the limit the length check lets the text through, so it is the decoder that
    // refuses it. The next text has 11 characters, not a multiple of four, and fails in the same
    // way.
    EXPECT_EQ(Validate(ImageElement(std::string(limit, '!'), "image/png")), "IMAGE_FORMAT: ");
    EXPECT_EQ(Validate(ImageElement("iVBORw0KGgo", "image/png")), "IMAGE_FORMAT: ");
}

TEST(MediaRules, FileSizeLimits) {
    std::vector<uint8_t> png = ImageBytes("rgba.png");
    EXPECT_EQ(
        Validate(ImageElement(std::vector<uint8_t>(png.begin(), png.begin() + 11), "image/png")),
        "IMAGE_FORMAT: ");
    // Trailing bytes after the picture are no concern of the header: 16 MiB still passes.
    png.resize(MediaRules::kMaxFileBytes, 0);
    EXPECT_EQ(Validate(ImageElement(png, "image/png")), "ok");
    // For 16 MiB and for one byte more the Base64 text is equally long, 22,369,624 characters;
    // only the padding differs. The refusal therefore comes from the decoded size and not from the
    // check on text length.
    png.push_back(0);
    EXPECT_EQ(Validate(ImageElement(png, "image/png")), "IMAGE_LIMIT: ");
}

// Damage to a file's header, as decoders judge it.
TEST(MediaRules, BrokenHeaders) {
    // A PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. For IHDR at 8 this
    // puts the width at 16 to 19, the colour type at 25 and the CRC at 29. For gAMA at 33 the type
    // starts at 37 and the CRC at 45. A replaced fixture needs new offsets in the table below.
    const std::vector<uint8_t> png = ImageBytes("rgba.png");  // IHDR at 8, gAMA at 33, IDAT at 111
    const std::vector<uint8_t> jpeg = ImageBytes("photo.jpg");
    auto cut = [](const std::vector<uint8_t>& b, size_t n) {
        return std::vector<uint8_t>(b.begin(), b.begin() + n);
    };
    // Takes the bytes by value, so the source stays intact for the other rows and calls can be
    // nested, as the zero width does for bytes 18 and 19.
    auto patch = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    size_t sos = 0;
    // Looks for the first FF DA, the start-of-scan marker, beginning after the two-byte
    // start-of-image marker.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            sos = i;
            break;
        }
    }
    // Zero means no marker was found, and the cuts below would then be meaningless, so the test
    // stops here.
    ASSERT_GT(sos, 0u);
    // A bad CRC is fatal in IHDR but not in the ancillary gAMA. Writing 'G' over the 'g' makes
    // that chunk critical by PNG's letter-case rule, and an unknown critical chunk is refused. The
    // PNG passes once the 8-byte IDAT header is there (111 + 8 = 119), with no pixel data behind
    // it.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* mime;
        const char* outcome;
    } cases[] = {
        {"png cut inside IHDR", cut(png, 20), "image/png", "IMAGE_FORMAT: "},
        {"png cut before IDAT", cut(png, 111), "image/png", "IMAGE_FORMAT: "},
        {"png cut after IDAT's header", cut(png, 119), "image/png", "ok"},
        {"png IHDR CRC", patch(png, 29, png[29] ^ 1), "image/png", "IMAGE_FORMAT: "},
        {"png gAMA CRC", patch(png, 45, png[45] ^ 1), "image/png", "ok"},
        {"png IHDR width 0", patch(patch(png, 18, 0), 19, 0), "image/png", "IMAGE_FORMAT: "},
        {"png colour type 5", patch(png, 25, 5), "image/png", "IMAGE_FORMAT: "},
        {"png unknown critical", patch(png, 37, 'G'), "image/png", "IMAGE_FORMAT: "},
        {"jpeg cut before SOS", cut(jpeg, sos), "image/jpeg", "IMAGE_FORMAT: "},
        {"jpeg cut inside SOS", cut(jpeg, sos + 6), "image/jpeg", "IMAGE_FORMAT: "},
        {"jpeg cut after SOS", cut(jpeg, sos + 14), "image/jpeg", "ok"},
        {"jpeg tables only",
         [&] {
             // Closes the file with an end-of-image marker where the scan should begin, so it is
             // complete in form but has no picture data.
             auto b = cut(jpeg, sos);
             b.push_back(0xFF);
             b.push_back(0xD9);
             return b;
         }(),
         "image/jpeg", "IMAGE_FORMAT: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Validate(ImageElement(c.bytes, c.mime)), c.outcome) << c.what;
    }
}

TEST(ImageHeader, ReadsSizesFramesAndOrientation) {
    // Reading applies no limits: the 4097-wide JPEG and the two-frame PNG, both refused by
    // MediaRules, still report their values here.
    struct Case {
        const char* file;
        int64_t width, height, frames;
        int32_t orientation;
    } cases[] = {
        {"rgba.png", 4, 3, 1, 1},
        {"anim-2frames.png", 4, 3, 2, 1},
        {"orient-6.png", 4, 3, 1, 6},
        {"photo.jpg", 40, 30, 1, 1},
        {"limit-4097x1.jpg", 4097, 1, 1, 1},
        {"cmyk.jpg", 64, 16, 1, 1},
    };
    for (const auto& c : cases) {
        const auto h = ImageHeader::Read(ImageBytes(c.file));
        // Stops the test on a failed read, because the lines below use the result directly.
        ASSERT_TRUE(h) << c.file;
        EXPECT_EQ(h->Width, c.width) << c.file;
        EXPECT_EQ(h->Height, c.height) << c.file;
        EXPECT_EQ(h->Frames, c.frames) << c.file;
        EXPECT_EQ(h->Orientation, c.orientation) << c.file;
    }
    EXPECT_EQ(ImageHeader::Read(ImageBytes("cmyk.jpg"))->Components, 4);
    EXPECT_TRUE(ImageHeader::Read(ImageBytes("photo-progressive.jpg"))->Progressive);
    for (int n = 1; n <= 8; ++n) {
        const std::string file = "orient-" + std::to_string(n) + ".jpg";
        EXPECT_EQ(ImageHeader::Read(ImageBytes(file))->Orientation, n) << file;
    }
}

TEST(ImageHeader, MalformedExifMeansUpright) {
    // II, 42, IFD at 8, one entry: Orientation SHORT count 1 value v.
    auto tiff = [](uint16_t type, uint8_t value, uint32_t ifd) {
        // Builds 22 little-endian bytes: the header in 0 to 7, the entry count at 8, tag 0x0112 at
        // 10, the type at 12, the count at 14 and the value at 18.
        std::vector<uint8_t> t = {'I',
                                  'I',
                                  42,
                                  0,
                                  static_cast<uint8_t>(ifd),
                                  0,
                                  0,
                                  0,
                                  1,
                                  0,
                                  0x12,
                                  0x01,
                                  static_cast<uint8_t>(type),
                                  0,
                                  1,
                                  0,
                                  0,
                                  0,
                                  value,
                                  0,
                                  0,
                                  0};
        return t;
    };
    EXPECT_EQ(ImageHeader::ExifOrientation(tiff(3, 6, 8)), 6);
    // Anything unusable falls back to 1: values outside 1 to 8, type 4 (LONG) instead of 3
    // (SHORT), and a directory offset of 200 in 22 bytes.
    EXPECT_EQ(ImageHeader::ExifOrientation(tiff(3, 9, 8)), 1);
    EXPECT_EQ(ImageHeader::ExifOrientation(tiff(3, 0, 8)), 1);
    EXPECT_EQ(ImageHeader::ExifOrientation(tiff(4, 6, 8)), 1);
    EXPECT_EQ(ImageHeader::ExifOrientation(tiff(3, 6, 200)), 1);
    auto cutShort = tiff(3, 6, 8);
    // Fifteen bytes end inside the entry's count field, before the value.
    cutShort.resize(15);
    EXPECT_EQ(ImageHeader::ExifOrientation(cutShort), 1);
    EXPECT_EQ(ImageHeader::ExifOrientation({}), 1);
}

TEST(MediaRules, Colors) {
    const JsonValue e = JsonReader::Parse(R"({
        "orange": {"r": 1, "g": 0.5, "b": 0, "a": 1},
        "ties": {"r": 0.0019607843137254902, "g": 0.5, "b": 0.0058823529411764705, "a": 0},
        "wrap": {"r": 2, "g": -0.00392156862745098, "b": 1e300, "a": 1.0039215686274510},
        "huge": {"r": 1e308, "g": -1e308, "b": 1.7976931348623157e308, "a": 1},
        "nul": null,
        "missingA": {"r": 1, "g": 1, "b": 1},
        "text": "red"
    })");
    // The result is laid out as alpha, red, green, blue from the top byte down. Each channel is
    // multiplied by 255 and rounded, so green 0.5 gives 127.5, then 128, which is 0x80.
    EXPECT_EQ(MediaRules::Color(e, "orange", 0), 0xFFFF8000u);
    // 0.5 and 1.5 round to even: 0 and 2; 127.5 rounds up to 128.
    EXPECT_EQ(MediaRules::Color(e, "ties", 0), 0x00008002u);
    // No clamping: 510 keeps its low byte 0xFE, -1 becomes 0xFF, 256 becomes 0.
    EXPECT_EQ(MediaRules::Color(e, "wrap", 0) & 0x00FFFF00u, 0x00FEFF00u);
    EXPECT_EQ(MediaRules::Color(e, "wrap", 0) >> 24, 0u);
    // Channels whose 255-fold leaves the double range wrap to 0 like any multiple of 256.
    EXPECT_EQ(MediaRules::Color(e, "huge", 0), 0xFF000000u);
    // The fallback stands in for a whole colour that is absent or null. It does not fill in a
    // single channel: a colour without "a" is an error naming that channel, and a plain string
    // fails at "r", the first one read.
    EXPECT_EQ(MediaRules::Color(e, "absent", 0x12345678u), 0x12345678u);
    EXPECT_EQ(MediaRules::Color(e, "nul", 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(Outcome([&] { MediaRules::Color(e, "missingA", 0); }), "INVALID_NUMBER: a");
    EXPECT_EQ(Outcome([&] { MediaRules::Color(e, "text", 0); }), "INVALID_NUMBER: r");
}

}  // namespace
