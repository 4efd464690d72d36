/*
 * Checks how codes are read from pictures and PDFs, using files that are mostly generated on the
 * spot in a temporary folder. Single pictures go through ReadPicture, which gives the texts found
 * and whether the picture is blank, or throws for one it cannot accept. Whole PDFs go through
 * Read, whose future yields the page count, the lines in reading order and a map from keys to
 * pages, or rethrows the failure in get(). The ink threshold is compared with an independent
 * Python implementation. Python, ImageMagick's convert and the symbol generator behind the
 * fixtures must therefore be available.
 */
#include "codes/HonestPdfCodes.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <random>

#include "codes/CodePdfFixtures.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "render/pdf/PdfCancelled.h"

namespace daduz {
namespace {

using testing::Bytes;
using testing::FixtureFolder;
using testing::Slurp;
using testing::PdfMaker;
using testing::Code;

const std::string kData = std::string(DADUZ_TEST_DATA) + "/pdf/";

class HonestPdfCodesTest : public ::testing::Test {
  protected:
    FixtureFolder folder_;
};

// The answer comes from the path's text alone, as none of these files exist. A bare ".pdf" counts
// as a PDF, although std::filesystem would see no extension in that name.
TEST_F(HonestPdfCodesTest, IsPdfByExtensionInAnyCase) {
    const struct {
        const char* Path;
        bool Pdf;
    } cases[] = {{"codes.pdf", true},  {"/a/b/CODES.PDF", true}, {"x.Pdf", true},
                 {".pdf", true},       {"codes.pdfx", false},    {"codes.txt", false},
                 {"pdf", false},       {"", false},              {"codes_pdf", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(HonestPdfCodes::IsPdf(c.Path), c.Pdf) << c.Path;
    }
}

// Otsu's method as a plain Python program computes it on the same histograms.
TEST_F(HonestPdfCodesTest, InkThresholdIsOtsusFirstMaximum) {
    // The fixed seed gives the same histograms on each run, so a mismatch can be reproduced.
    std::mt19937 random(52);
    std::string input;
    std::vector<std::array<int64_t, 256>> histograms;
    // Four shapes of histogram take turns, 50 of each: noise at all levels, sparse spikes, two
    // peaks, and three single levels.
    for (int n = 0; n < 200; ++n) {
        std::array<int64_t, 256> h{};
        const int kind = n % 4;
        for (int level = 0; level < 256; ++level) {
            if (kind == 0) {
                h[level] = random() % 50;
            } else if (kind == 1) {
                h[level] = (random() % 8 == 0) ? random() % 1000 : 0;
            } else if (kind == 2) {  // two peaks, ink and paper
                h[level] = (level < 60 || level > 200) ? random() % 5000 : random() % 3;
            } else {  // a few levels only: equal scores and the first maximum
                h[level] = (level == 10 || level == 245 || level == 128) ? 100 : 0;
            }
        }
        if (n == 7) {
            h.fill(0);
            // The script tries levels 0 to 254 only, so with all pixels at 255 nothing is scored
            // and its answer stays 0.
            h[255] = 10;  // white only: no level qualifies
        }
        histograms.push_back(h);
        for (int64_t v : h) {
            input += std::to_string(v) + " ";
        }
        input += "\n";
    }
    testing::Spit(folder_ / "histograms.txt", input);
    // The strict comparison with best keeps the lowest level among equal scores. The loop stops
    // once all pixels lie at or below t, because count - w0 would then be zero and divide the next
    // line. Levels without pixels are skipped, so the result is a level that occurs in the
    // histogram, or 0.
    testing::Spit(folder_ / "otsu.py", R"(import sys
for line in open(sys.argv[1]):
    h = [int(v) for v in line.split()]
    count = sum(h)
    total = sum(i * v for i, v in enumerate(h))
    best, level, w0, s0 = -1.0, 0, 0, 0
    for t in range(255):
        if h[t] == 0:
            continue
        w0 += h[t]
        s0 += t * h[t]
        if w0 >= count:
            break
        score = w0 * (count - w0) * ((total - s0) / (count - w0) - s0 / w0) ** 2
        if score > best:
            best, level = score, t
    print(level)
)");
    const std::optional<std::string> out = testing::Shell(
        "/usr/bin/python3 '" + (folder_ / "otsu.py").string() + "' '" +
        (folder_ / "histograms.txt").string() + "'");
    ASSERT_TRUE(out);
    // The script prints one level per input line, so the stream and the histograms are walked in
    // step.
    std::istringstream expected(*out);
    for (const auto& h : histograms) {
        // InkThreshold takes the totals from its caller: the sum of level × pixels, and the number
        // of pixels. For 100 pixels each at 10, 128 and 245 they are 38,300 and 300.
        int64_t sum = 0;
        int64_t count = 0;
        for (int level = 0; level < 256; ++level) {
            sum += level * h[level];
            count += h[level];
        }
        int32_t level = -1;
        expected >> level;
        EXPECT_EQ(HonestPdfCodes::InkThreshold(h, sum, count), level);
    }
}

// A PNG of `width` × `height` RGBA pixels from a function of (x, y).
template <typename F>
std::vector<uint8_t> Png(FixtureFolder& folder, int width, int height, F pixel) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    // Cairo gives the row length in bytes and may pad rows, so pixels are addressed by this
    // stride, converted to 32-bit units, and not by width.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            data[y * stride + x] = pixel(x, y);  // premultiplied 0xAARRGGBB
        }
    }
    // Cairo must be told that the pixels were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    // Each call overwrites the same file. That does no harm to earlier results, since the bytes
    // are returned and not the path.
    const std::string path = (folder / "picture.png").string();
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return Bytes(Slurp(path));
}

TEST_F(HonestPdfCodesTest, PicturesOverWhiteAndBlankPictures) {
    // The second member of Picture is the blank flag. Blank means no ink at all, which is
    // different from finding no code: the last case has five black columns, no texts, and is not
    // blank.
    const auto white = Png(folder_, 40, 30, [](int, int) { return 0xFFFFFFFFu; });
    EXPECT_EQ(HonestPdfCodes::ReadPicture(white), (HonestPdfCodes::Picture{{}, true}));
    // Transparent black composites to white.
    const auto clear = Png(folder_, 40, 30, [](int, int) { return 0x00000000u; });
    EXPECT_EQ(HonestPdfCodes::ReadPicture(clear), (HonestPdfCodes::Picture{{}, true}));
    // A symbol on a transparent background: the background reads white, the symbol dark.
    const auto modules = testing::ZintModules(folder_, "TRANSPARENT", "");
    const auto symbol = Png(folder_, 200, 80, [&](int x, int y) {
        // Modules are 5 pixels wide and start two modules in, so pixel 10 is the first of module
        // 0. Smaller coordinates give −2 or −1 and fall into the quiet zone, which a reader needs
        // around the symbol.
        const int r = y / 5 - 2;
        const int c = x / 5 - 2;
        const bool dark = r >= 0 && c >= 0 && r < static_cast<int>(modules.size()) &&
                          c < static_cast<int>(modules[0].size()) && modules[r][c];
        return dark ? 0xFF000000u : 0x00000000u;
    });
    EXPECT_EQ(HonestPdfCodes::ReadPicture(symbol),
              (HonestPdfCodes::Picture{{"TRANSPARENT"}, false}));
    // A picture with ink but no symbol is not blank.
    const auto ink = Png(folder_, 40, 30, [](int x, int) { return x < 5 ? 0xFF000000u : 0xFFFFFFFFu; });
    EXPECT_EQ(HonestPdfCodes::ReadPicture(ink), (HonestPdfCodes::Picture{{}, false}));
}

TEST_F(HonestPdfCodesTest, ReadsJpegPictures) {
    const std::string png = testing::ZintPng(folder_, "jpeg", "JPEG PAGE", "--scale=3 --whitesp=2 --vwhitesp=2");
    const std::string jpg = (folder_ / "page.jpg").string();
    // JPEG has no transparency and is lossy, so this covers both a second decoder and slightly
    // blurred module edges.
    ASSERT_TRUE(testing::Shell("convert '" + png + "' -quality 85 '" + jpg + "'"));
    EXPECT_EQ(HonestPdfCodes::ReadPicture(Bytes(Slurp(jpg))).Texts,
              std::vector<std::string>{"JPEG PAGE"});
}

// A phone's photograph of a code is wider than a label's pictures may be: a PNG of 6000 ×
// 4000 pixels (under the 33,554,432-pixel cap of a page) reads as its JPEG does.
TEST_F(HonestPdfCodesTest, ReadsPicturesWiderThanALabelsPicture) {
    const std::string png = testing::ZintPng(folder_, "wide", "WIDE PAGE", "--scale=3 --whitesp=2 --vwhitesp=2");
    const std::string big = (folder_ / "photo.png").string();
    // The extent option pads the canvas with white without scaling, so a small symbol sits in the
    // middle of 24,000,000 pixels.
    ASSERT_TRUE(testing::Shell("convert '" + png + "' -background white -gravity center -extent 6000x4000 '" + big +
                               "'"));
    EXPECT_EQ(HonestPdfCodes::ReadPicture(Bytes(Slurp(big))).Texts, std::vector<std::string>{"WIDE PAGE"});
}

// A PNG signature and IHDR of the given size, with a correct CRC, then nothing.
std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
    // The PNG signature, then the length of the IHDR data as a big-endian 13: two 4-byte sizes and
    // five single bytes.
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    // Kept apart from the length because a PNG checksum covers the chunk's type and data only.
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height}) {
        for (int s = 24; s >= 0; s -= 8) {
            chunk.push_back(static_cast<uint8_t>(v >> s));
        }
    }
    // Eight bits per channel, colour type 6 (RGBA), and the standard compression, filter and no
    // interlacing. With valid fields and checksum, only the declared size or the missing image
    // data can be the reason for refusal.
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : chunk) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) {
            // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0 - (crc & 1)));
        }
    }
    crc ^= 0xFFFFFFFF;
    b.insert(b.end(), chunk.begin(), chunk.end());
    for (int s = 24; s >= 0; s -= 8) {
        b.push_back(static_cast<uint8_t>(crc >> s));
    }
    return b;
}

TEST_F(HonestPdfCodesTest, BadPicturesAreUnreadPages) {
    const std::string png = testing::ZintPng(folder_, "bad", "BAD", "--scale=3 --whitesp=2 --vwhitesp=2");
    const std::vector<uint8_t> good = Bytes(Slurp(png));
    const std::string gif = (folder_ / "picture.gif").string();
    ASSERT_TRUE(testing::Shell("convert '" + png + "' '" + gif + "'"));
    std::vector<uint8_t> damaged = good;
    // Inverts one byte in the middle; the signature and the file's length stay intact.
    damaged[damaged.size() / 2] ^= 0xFF;
    // The declared sizes lie just past the cap of 33,554,432 pixels: the first by a single pixel,
    // and 8193 × 4096 = 33,558,528 by one column, since 8192 × 4096 is exactly the cap. The GIF is
    // a valid picture in a format that is not accepted. All cases must end in the same message,
    // whatever the cause.
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"empty", {}},
        {"zero by zero", PngHeader(0, 0)},
        {"33,554,433 pixels declared", PngHeader(33'554'433, 1)},
        {"8193 x 4096 declared", PngHeader(8193, 4096)},
        {"header only", PngHeader(100, 100)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"damaged", damaged},
        {"a GIF", Bytes(Slurp(gif))},
        {"text", Bytes("not a picture at all")},
    };
    for (const auto& c : cases) {
        try {
            HonestPdfCodes::ReadPicture(c.Bytes);
            ADD_FAILURE() << c.Name << " was read";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Страница PDF не прочитана.") << c.Name;
        }
    }
}

// The document puts the special cases on separate pages: many codes at once, a code on two pages,
// a picture without a code that occurs twice, a blank page, and a code printed twice on one page.
TEST_F(HonestPdfCodesTest, PageMapOfAPdfOfCodeLabels) {
    const std::string path = (folder_ / "codes.pdf").string();
    const std::string twice = Code(900);
    const std::string spread = Code(901);
    {
        PdfMaker pdf(path);
        for (int i = 0; i < 24; ++i) {  // page 1: 24 labels
            // Lays the labels out in four columns and six rows; the last one, i = 23, lands at
            // (450, 705).
            pdf.Label(folder_, Code(i), 30 + (i % 4) * 140, 30 + (i / 4) * 135);
        }
        pdf.NextPage();
        pdf.Label(folder_, spread, 60, 60);  // page 2
        pdf.NextPage();
        pdf.Cover();  // page 3
        pdf.NextPage();
        // The second page break in a row leaves page 4 empty. It adds no line and no key, yet it
        // counts in PageCount and in the numbers of the pages after it.
        pdf.NextPage();  // page 4: blank
        pdf.Label(folder_, twice, 60, 60);  // page 5: one code twice, a plain text, the spread one
        pdf.Label(folder_, twice, 300, 60);
        pdf.Symbol(folder_, "PLAIN TEXT", "", 60, 400);
        pdf.Label(folder_, spread, 300, 400);
        pdf.NextPage();
        pdf.Cover();  // page 6: the same cover
        pdf.Close();
    }
    const HonestPdfCodes::Contents contents =
        HonestPdfCodes::Read(Paths::Selection::Make(path, false)).get();
    EXPECT_EQ(contents.PageCount, 6);
    std::vector<std::string> lines;
    for (int i = 0; i < 24; ++i) {
        lines.push_back(Code(i));
    }
    // Lines keep repeats and plain texts in reading order, so page 5 adds four entries to the one
    // from page 2.
    lines.insert(lines.end(), {spread, twice, twice, "PLAIN TEXT", spread});
    EXPECT_EQ(contents.Lines, lines);
    // 24 codes, the spread one, the cover and the doubled one make 27 keys, in order of first
    // appearance. The plain text has a line but no key.
    ASSERT_EQ(contents.Pages.size(), 27u);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(contents.Pages[i].first, HonestCodeStore::StoredKey(Code(i)));
        EXPECT_EQ(contents.Pages[i].second, std::vector<int32_t>{1});
    }
    EXPECT_EQ(contents.Pages[24].first, HonestCodeStore::StoredKey(spread));
    EXPECT_EQ(contents.Pages[24].second, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(contents.Pages[25].first.substr(0, 11), "page-image:");
    EXPECT_EQ(contents.Pages[25].first.size(), 11u + 64u);
    // Converts the digits to upper case and compares them with themselves, which holds only if
    // they were upper case already. Keys are compared as text, so the case matters.
    EXPECT_EQ(contents.Pages[25].first.substr(11),
              [&] {
                  std::string hex = contents.Pages[25].first.substr(11);
                  for (char& ch : hex) {
                      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                  }
                  return hex;
              }());
    EXPECT_EQ(contents.Pages[25].second, (std::vector<int32_t>{3, 6}));
    EXPECT_EQ(contents.Pages[26].first, HonestCodeStore::StoredKey(twice));
    // Two readings on the same page give that page once.
    EXPECT_EQ(contents.Pages[26].second, std::vector<int32_t>{5});
}

TEST_F(HonestPdfCodesTest, CancellationBetweenPagesEndsAsCancelled) {
    const std::string path = (folder_ / "cancel.pdf").string();
    {
        PdfMaker pdf(path);
        for (int page = 0; page < 3; ++page) {
            pdf.Label(folder_, Code(page), 60, 60);
            pdf.NextPage();
        }
    }
    std::stop_source stop;
    int seen = 0;
    // The key function is called for each text as it is read, which gives the test a hook in the
    // middle of page 1. It captures stop and seen by reference, so both must outlive the reading.
    auto key = [&](const std::string& text) {
        ++seen;
        stop.request_stop();  // during page 1: page 2 must not be read
        return HonestPdfCodes::RulesKey(text);
    };
    auto future = HonestPdfCodes::Read(Paths::Selection::Make(path, false), stop.get_token(),
                                       Executor::Pool(), key);
    // Cancellation has an exception type of its own, so a caller can tell it from a PDF that could
    // not be read. One call of the key function shows that the labels of pages 2 and 3 were not
    // reached.
    EXPECT_THROW(future.get(), PdfCancelled);
    EXPECT_EQ(seen, 1);
}

// Each kind of failure has its own text, compared in full. The file with 257 pages is one page
// over the limit.
TEST_F(HonestPdfCodesTest, PdfFailuresKeepTheirMessages) {
    const struct {
        const char* File;
        const char* Message;
    } cases[] = {
        {"encrypted-password.pdf", "Зашифрованный PDF не поддерживается."},
        {"truncated.pdf", "Не удалось прочитать PDF."},
        {"pages-257.pdf", "PDF должен содержать от 1 до 256 страниц."},
    };
    for (const auto& c : cases) {
        try {
            HonestPdfCodes::Read(Paths::Selection::Make(kData + c.File, false)).get();
            ADD_FAILURE() << c.File << " was read";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), c.Message) << c.File;
        }
    }
    // The name passes the extension test, so it is the content that gets this file refused, with a
    // message different from the one for a truncated PDF.
    testing::Spit(folder_ / "fake.pdf", "just text, not a PDF");
    try {
        HonestPdfCodes::Read(Paths::Selection::Make((folder_ / "fake.pdf").string(), false)).get();
        ADD_FAILURE() << "a text file was read";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Файл не является PDF.");
    }
}

}  // namespace
}  // namespace daduz
