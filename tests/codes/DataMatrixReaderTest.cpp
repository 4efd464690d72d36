/*
 * Checks the DataMatrix reader at three depths: codewords given straight to Message, dark/light
 * bitmaps given to Candidates and Read, and whole PNG pictures that pass through
 * HonestPdfCodes::ReadPicture. The symbols come from zint and dmtxwrite and may be redrawn,
 * turned, tilted or damaged before reading. Results are compared with the text that was encoded
 * and, for most pictures, with what ZXingReader and dmtxread report. An oracle that reads nothing
 * is passed over, while our reader has to give the expected result. The tools run as shell
 * commands and exchange files in a temporary folder that each test owns.
 */
#include "codes/DataMatrixReader.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "codes/DataMatrixFixtures.h"
#include "codes/HonestPdfCodes.h"

namespace daduz {
namespace {

using testing::Bytes;
using testing::DmtxText;
using testing::FixtureFolder;
using testing::Latin1;
using testing::Slurp;
using testing::ZxingTexts;

// Goes through the picture decoder as well, unlike the tests that hand a DarkBitmap to the reader.
std::vector<std::string> OurTexts(const std::string& png) {
    return HonestPdfCodes::ReadPicture(Bytes(Slurp(png))).Texts;
}

// Ours must read the picture; each oracle that reads it must agree.
void ExpectRead(const std::string& png, const std::string& expected, bool dmtx = true) {
    const std::vector<std::string> ours = OurTexts(png);
    // This guards ours[0] below. It returns from this helper alone, so a caller's loop goes on to
    // its next picture.
    ASSERT_EQ(ours.size(), 1u) << png;
    EXPECT_EQ(ours[0], expected) << png;
    // The loop body does not run when ZXing finds nothing. Its texts are raw bytes, so our UTF-8
    // is turned into single bytes before comparing.
    for (const std::string& text : ZxingTexts(png)) {
        EXPECT_EQ(Latin1(ours[0]), text) << "ZXing on " << png;
    }
    if (dmtx) {
        if (std::optional<std::string> text = DmtxText(png)) {
            EXPECT_EQ(Latin1(ours[0]), *text) << "dmtxread on " << png;
        }
    }
}

// Digits to about the symbol's capacity, then a few letters, so every codeword is used.
std::string FillerFor(const DataMatrixReader::SymbolSize& size) {
    // In ASCII encodation a digit pair takes one codeword and the two letters take one each, which
    // makes DataWords - 1 in all. For 8 x 32 with 10 data codewords that is 7 pairs and "Ab", 9
    // codewords. For 10 x 10 with 3 there are no pairs and the text is just "Ab". The pairs start
    // 00, 17, 24, 31, so neighbouring codewords differ.
    std::string text;
    for (int32_t i = 0; i < size.DataWords - 3; ++i) {
        text += static_cast<char>('0' + i % 10);
        text += static_cast<char>('0' + (i * 7) % 10);
    }
    return text + "Ab";
}

// First in the program, so the placement cache fills while eight threads read at once.
TEST(DataMatrixReaderTest, ReadsOnSeveralThreadsAtOnce) {
    FixtureFolder folder;
    std::vector<testing::DarkBitmap> bitmaps;
    std::vector<std::string> texts;
    // Eight different sizes, so the threads need eight different placements. The texts differ too
    // (7, 35, 70 and so on), which would expose a result that came from another thread's symbol.
    // All symbols are drawn before a thread starts, because ZintModules reuses one dump.txt in the
    // folder.
    for (int version : {1, 5, 10, 15, 20, 24, 27, 40}) {
        texts.push_back(std::to_string(version * 7));
        bitmaps.push_back(testing::Bitmap(
            testing::ZintModules(folder, texts.back(),
                                 "--vers=" + std::to_string(version) +
                                     (version > 30 ? " --dmre" : "")),
            3));
    }
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<std::vector<std::string>> results(bitmaps.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        // The index is captured by value, since the loop variable moves on while the thread runs.
        // The vectors are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                results[i] =
                    DataMatrixReader::Read(bitmaps[i].Dark, bitmaps[i].Width, bitmaps[i].Height);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        EXPECT_EQ(results[i], std::vector<std::string>{texts[i]});
    }
}

TEST(DataMatrixReaderTest, SizeTableRowsAreTheStandards) {
    const auto& sizes = DataMatrixReader::Sizes();
    EXPECT_EQ(sizes[0], (DataMatrixReader::SymbolSize{10, 10, 10, 10, 3, 3, 5}));
    EXPECT_EQ(sizes[4], (DataMatrixReader::SymbolSize{8, 32, 8, 16, 10, 10, 11}));
    EXPECT_EQ(sizes[38], (DataMatrixReader::SymbolSize{52, 52, 26, 26, 204, 102, 42}));
    EXPECT_EQ(sizes[38].Blocks(), 2);
    EXPECT_EQ(sizes[47], (DataMatrixReader::SymbolSize{144, 144, 24, 24, 1558, 156, 62}));
    // 1558 / 156 is slightly under 10, so the division has to round up: eight blocks carry 156
    // data codewords and two carry 155.
    EXPECT_EQ(sizes[47].Blocks(), 10);
    // Every size's mapping matrix holds exactly its codewords' bits.
    for (const auto& size : sizes) {
        // Each region spends two rows and two columns on its finder and timing edges. For 52 x 52
        // with regions of 26 that is 52 - 2 * 2 = 48 each way, and 48 * 48 = 2304 modules match
        // (204 + 2 * 42) * 8 bits.
        const int32_t mapRows = size.Rows - 2 * (size.Rows / size.RegionRows);
        const int32_t mapCols = size.Cols - 2 * (size.Cols / size.RegionCols);
        const auto& placement = DataMatrixReader::Placement(mapRows, mapCols);
        std::set<int32_t> bits;
        for (int32_t entry : placement) {
            // A zero entry carries no codeword bit. The others number the bits as codeword * 8 +
            // bit with codewords counted from 1, so the 8 codewords of 10 x 10 give 64 distinct
            // numbers of which the largest is 71. The set drops repeats, so a bit placed twice
            // would leave the count short.
            if (entry != 0) {
                bits.insert(entry);
            }
        }
        const int32_t total = size.DataWords + size.Blocks() * size.EccPerBlock;
        EXPECT_EQ(static_cast<int32_t>(bits.size()), total * 8) << size.Rows << "x" << size.Cols;
        EXPECT_EQ(*bits.rbegin(), total * 8 + 7) << size.Rows << "x" << size.Cols;
    }
}

// zint's version numbers follow the table's standard order: 1–24 squares, 25–30 the
// rectangles, 31–48 the extended rectangles.
TEST(DataMatrixReaderTest, ReadsEverySizeAtOneToSixPixelsAModule) {
    FixtureFolder folder;
    const int zintOrder[48][2] = {
        {10, 10},  {12, 12},  {14, 14},  {16, 16},  {18, 18},  {20, 20},   {22, 22},
        {24, 24},  {26, 26},  {32, 32},  {36, 36},  {40, 40},  {44, 44},   {48, 48},
        {52, 52},  {64, 64},  {72, 72},  {80, 80},  {88, 88},  {96, 96},   {104, 104},
        {120, 120}, {132, 132}, {144, 144}, {8, 18},  {8, 32},  {12, 26},  {12, 36},
        {16, 36},  {16, 48},  {8, 48},   {8, 64},   {8, 80},   {8, 96},   {8, 120},
        {8, 144},  {12, 64},  {12, 88},  {16, 64},  {20, 36},  {20, 44},  {20, 64},
        {22, 48},  {24, 48},  {24, 64},  {26, 40},  {26, 48},  {26, 64}};
    for (int version = 1; version <= 48; ++version) {
        // The row is looked up by its dimensions because the reader's table has another order: its
        // index 4 is 8 x 32, while zint's fifth version is 18 x 18.
        const auto* size = &DataMatrixReader::Sizes()[0];
        for (const auto& s : DataMatrixReader::Sizes()) {
            if (s.Rows == zintOrder[version - 1][0] && s.Cols == zintOrder[version - 1][1]) {
                size = &s;
            }
        }
        const std::string text = FillerFor(*size);
        for (int px = 1; px <= 6; ++px) {
            char scale[16];
            // A zint scale of 1 draws two pixels a module, so the scale is half the pixel count: 1
            // pixel gives "0.5", 4 give "2" and 5 give "2.5".
            std::snprintf(scale, sizeof scale, "%g", px / 2.0);
            const std::string options = "--vers=" + std::to_string(version) +
                                        (version > 30 ? " --dmre" : "") + " --scale=" + scale +
                                        " --whitesp=2 --vwhitesp=2";
            const std::string png = testing::ZintPng(
                folder, "v" + std::to_string(version) + "-" + std::to_string(px), text, options);
            // ZXing is asked at each scale, dmtxread just at 4 pixels a module, as one call of it
            // may run for up to 20 s.
            ExpectRead(png, text, px == 4);
        }
    }
}

TEST(DataMatrixReaderTest, ReadsTheStandardSizesOfDmtxwrite) {
    FixtureFolder folder;
    for (const auto& size : DataMatrixReader::Sizes()) {
        // Keeps the squares and the six rectangles of the original standard set. The extended
        // rectangles are skipped here and are covered by the zint test above.
        const bool standard = size.Rows == size.Cols ||
                              (size.Rows == 8 && (size.Cols == 18 || size.Cols == 32)) ||
                              (size.Rows == 12 && (size.Cols == 26 || size.Cols == 36)) ||
                              (size.Rows == 16 && (size.Cols == 36 || size.Cols == 48));
        // libdmtx 0.7 interleaves the 144 × 144 error blocks in an order of its own (ZXing
        // refuses its symbol too); zint's standard one is read above.
        if (!standard || size.Rows == 144) {
            continue;
        }
        const std::string name = std::to_string(size.Rows) + "x" + std::to_string(size.Cols);
        const std::string text = FillerFor(size).substr(0, 2 * size.DataWords - 2);
        ExpectRead(testing::DmtxPng(folder, name, text, "-s " + name + " -d 3 -m 9"), text);
    }
}

TEST(DataMatrixReaderTest, ReadsEveryEncodationMode) {
    FixtureFolder folder;
    // These are single Latin-1 bytes, not UTF-8. Our reader returns 0xC1 as the two bytes C3 81,
    // and Latin1 joins them again: (3 << 6) | 1 = 0xC1.
    std::string upper;  // characters 128–255 by Upper Shift
    for (int c = 0xC0; c < 0xD0; ++c) {
        upper += static_cast<char>(c);
    }
    // The bytes start 11, 48, 85. As 37 is odd, 256 steps in a row give each byte value once, so
    // the long cases include zero and control bytes.
    auto bytes = [](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            s += static_cast<char>((i * 37 + 11) % 256);
        }
        return s;
    };
    // The lengths of the last three cases sit around a limit of Base 256: up to 249 bytes the
    // length takes one codeword, from 250 on it takes two. For 600 these are 600 / 250 + 249 = 251
    // and 600 % 250 = 100, before randomising.
    const struct {
        const char* Mode;
        std::string Text;
    } cases[] = {
        {"a", "ascii 1234567890 text"},
        {"a", "Upper " + upper},
        {"c", "C40 TEXT 123 with lower, !\"#%&'()*+,-./:;<=>?@[\\]^_ and \x01\x02 \x1f"},
        {"c", "C40 UPPER " + upper},
        {"t", "text mode Lower 123 {|}~` and SHIFTS"},
        {"t", "text " + upper},
        {"x", "X12*DATA>123 ABC\r456"},
        {"x", "ABC>*123\r  XYZ"},
        {"e", "EDIFACT ?@ABC[\\]^ 0123"},
        {"e", "EDIFACT AB"},    // the unlatch in each place of a group
        {"e", "EDIFACT ABC"},
        {"e", "EDIFACT ABCD"},
        {"8", bytes(249)},
        {"8", bytes(250)},
        {"8", bytes(600)},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case files of its own. It is already raised when the messages
        // below print it, so the first case shows as 1.
        const std::string png = testing::DmtxPng(folder, "mode" + std::to_string(n++), c.Text,
                                                 std::string("-e ") + c.Mode + " -d 3 -m 9");
        const std::vector<std::string> ours = OurTexts(png);
        ASSERT_EQ(ours.size(), 1u) << c.Mode << " " << n;
        // ExpectRead does not fit here, as it compares our UTF-8 with the expected text directly,
        // while these cases hold raw bytes.
        EXPECT_EQ(Latin1(ours[0]), c.Text) << c.Mode << " " << n;
        for (const std::string& text : ZxingTexts(png)) {
            EXPECT_EQ(Latin1(ours[0]), text) << "ZXing, mode " << c.Mode << " " << n;
        }
        if (std::optional<std::string> text = DmtxText(png)) {
            EXPECT_EQ(Latin1(ours[0]), *text) << "dmtxread, mode " << c.Mode << " " << n;
        }
    }
}

TEST(DataMatrixReaderTest, Gs1DropsTheLeadingFnc1AndSeparatesWithGs) {
    FixtureFolder folder;
    // The brackets are zint's notation for application identifiers and are not encoded. Identifier
    // 01 has a fixed length and needs no separator after it. 21 has a variable length, so a
    // separator must stand before 93.
    const std::string png =
        testing::ZintPng(folder, "gs1", "[01]04600000000008[21]ABCDEFGHIJKLM[93]Ab1c",
                         "--gs1 --gssep --scale=2 --whitesp=2 --vwhitesp=2");
    // The literal is split after \x1d because a hex escape takes in all hex digits that follow,
    // and 93 would become part of it.
    ExpectRead(png, "010460000000000821ABCDEFGHIJKLM\x1d" "93Ab1c");
}

TEST(DataMatrixReaderTest, StructuredAppendAndMacrosGiveNoText) {
    FixtureFolder folder;
    // The symbol says it is part 1 of 2, so its text alone would be an incomplete message, and the
    // reader returns nothing for it.
    const std::string append = testing::ZintPng(folder, "append", "PART ONE",
                                                "--structapp=1,2 --scale=2 --whitesp=2 --vwhitesp=2");
    EXPECT_TRUE(OurTexts(append).empty());
    // This header and trailer are the form that zint shortens to the single macro 05 codeword,
    // 236, which Message refuses as well.
    const std::string macro =
        testing::ZintPng(folder, "macro", "[)>\x1e" "05\x1dPAYLOAD\x1e\x04",
                         "--scale=2 --whitesp=2 --vwhitesp=2");
    EXPECT_TRUE(OurTexts(macro).empty());
}

TEST(DataMatrixReaderTest, MessageCodewords) {
    // In ASCII a codeword is the character plus 1, so 66 is A. From 130 on it is a digit pair, so
    // 142 is 12 and 229 is 99. After Upper Shift, 66 gives 65 + 128 = 193, which is U+00C1 and two
    // bytes in UTF-8.
    const struct {
        std::vector<uint8_t> Words;
        // No value means the whole message is refused, which is different from an empty text.
        std::optional<std::string> Text;
    } cases[] = {
        {{66, 67, 129, 66}, "AB"},                     // pad ends the message
        {{142, 229}, "1299"},                          // digit pairs
        {{232, 66, 232, 67}, "A\x1d" "B"},             // FNC1 first dropped, inside GS
        {{235, 66}, "\xC3\x81"},                       // Upper Shift: U+00C1
        {{241, 9, 66}, "A"},                           // ECI and its value skipped
        {{254, 66}, "A"},                              // 254 ignored in ASCII
        {{230, 254, 66}, "A"},                         // C40 unlatched at a pair
        {{230, 90, 244, 67}, "AI B"},                  // C40 pair, then one left in ASCII
        {{0}, std::nullopt},
        {{233, 1, 2}, std::nullopt},                   // Structured Append
        {{234}, std::nullopt},                         // reader programming
        {{236, 66}, std::nullopt},                     // macro 05
        {{237, 66}, std::nullopt},                     // macro 06
        {{242}, std::nullopt},
        {{253}, std::nullopt},
        {{255}, std::nullopt},
        {{231, 200}, std::nullopt},                    // Base 256 running past the data
    };
    for (const auto& c : cases) {
        // The cast prints the first codeword as a number. A uint8_t would be streamed as a
        // character.
        EXPECT_EQ(DataMatrixReader::Message(c.Words), c.Text) << int(c.Words[0]);
    }
}

TEST(DataMatrixReaderTest, QuarterTurnsAndTiltsReadTheSameText) {
    FixtureFolder folder;
    const std::string text = "0104600000000008215aBcDeFgHiJkL\x1d" "93Ab1c";
    // The option keeps zint from choosing a rectangle. Here the GS is plain data in the text, not
    // a separator that zint inserts.
    const auto modules = testing::ZintModules(folder, text, "--square");
    for (int quarters = 0; quarters < 4; ++quarters) {
        // At angle 0 the drawing lands on whole pixels, with the first module at 1 + 4 * 5 = 21,
        // so these edges are sharp. The tilted drawings below have grey, antialiased edges
        // instead.
        const std::string png = testing::DrawModules(testing::TurnModules(modules, quarters), 5,
                                                     0, (folder / "q.png").string());
        ExpectRead(png, text);
    }
    for (double degrees : {2.0, 4.0, 8.0, -4.0}) {
        const std::string png =
            testing::DrawModules(modules, 6, degrees, (folder / "tilt.png").string());
        ExpectRead(png, text);
    }
    // ImageMagick's rotation of zint's own picture.
    const std::string gs1 =
        testing::ZintPng(folder, "gs1", "[01]04600000000008[21]ABCDEFGHIJKLM[93]Ab1c",
                         "--gs1 --gssep --scale=4 --whitesp=2 --vwhitesp=2");
    // 94 degrees joins a quarter turn with a tilt of 4. The white background fills the corners
    // that the rotation adds to the picture.
    for (const char* degrees : {"4", "-3", "94"}) {
        const std::string turned = (folder / "turned.png").string();
        ASSERT_TRUE(testing::Shell("convert '" + gs1 + "' -background white -rotate " + degrees +
                                   " '" + turned + "'"));
        ExpectRead(turned, "010460000000000821ABCDEFGHIJKLM\x1d" "93Ab1c");
    }
}

// Flips `count` modules of the symbol, none on the finder or timing edges of a region.
std::vector<std::vector<bool>> Flip(std::vector<std::vector<bool>> m, int regionRows,
                                    int regionCols, int count, uint32_t seed) {
    // The output of mt19937 for a given seed is fixed by the C++ standard, so a failing seed flips
    // the same modules on each run.
    std::mt19937 random(seed);
    std::set<std::pair<int, int>> done;
    // Ends once count different modules are flipped, so count must not exceed the inner modules.
    // For 52 x 52 these are 4 regions of 24 * 24, 2304 in all.
    while (static_cast<int>(done.size()) < count) {
        const int r = static_cast<int>(random() % m.size());
        const int c = static_cast<int>(random() % m[0].size());
        const int rr = r % regionRows;
        // Edges are tested per region, not per symbol, because a large symbol has finder and
        // timing lines inside it too. The insert comes last in the condition, so the set takes in
        // just the modules that are really flipped. A module drawn twice would otherwise flip
        // back.
        const int rc = c % regionCols;
        if (rr == 0 || rc == 0 || rr == regionRows - 1 || rc == regionCols - 1 ||
            !done.insert({r, c}).second) {
            continue;
        }
        m[r][c] = !m[r][c];
    }
    return m;
}

TEST(DataMatrixReaderTest, CorrectsErrorsAndNeverMisreads) {
    FixtureFolder folder;
    // Reed-Solomon corrects half as many codewords as a block has for errors: 42 / 2 = 21 and 62 /
    // 2 = 31. A flipped module spoils at most one codeword, so 21 or 31 flips stay correctable
    // even if they all fall into one block. With 300 flips there is no such guarantee, and an
    // empty result is accepted.
    const struct {
        int Version;
        int Region;
        int Flips;
        bool MustRead;
    } cases[] = {
        {15, 26, 21, true},    // 52 × 52: two blocks of 42 error codewords
        {24, 24, 31, true},    // 144 × 144: ten blocks of 62, the special block order
        {15, 26, 300, false},  // far too many: no text or the right one
        {24, 24, 300, false},
    };
    for (const auto& c : cases) {
        // Indexes 38 and 47 are 52 x 52 and 144 x 144 in the reader's table, matching zint's
        // versions 15 and 24.
        const auto& size = DataMatrixReader::Sizes()[c.Version == 15 ? 38 : 47];
        const std::string text = FillerFor(size);
        const auto modules =
            testing::ZintModules(folder, text, "--vers=" + std::to_string(c.Version));
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            const auto flipped = Flip(modules, c.Region, c.Region, c.Flips, seed);
            const testing::DarkBitmap b = testing::Bitmap(flipped, 3);
            const std::vector<std::string> texts =
                DataMatrixReader::Read(b.Dark, b.Width, b.Height);
            if (c.MustRead) {
                ASSERT_EQ(texts.size(), 1u) << c.Version << " seed " << seed;
            }
            // Runs for the hopeless cases too: giving no text is fine there, giving a wrong one is
            // not.
            for (const std::string& t : texts) {
                EXPECT_EQ(t, text) << c.Version << " flips " << c.Flips << " seed " << seed;
            }
        }
    }
}

// Pastes `b` into `into` at (x, y).
void Paste(testing::DarkBitmap& into, const testing::DarkBitmap& b, int x, int y) {
    // Copies light pixels as well, so the whole rectangle is replaced. The bitmap must fit into
    // the target at that place, as nothing is clipped.
    for (int r = 0; r < b.Height; ++r) {
        for (int c = 0; c < b.Width; ++c) {
            into.Dark[static_cast<size_t>(y + r) * into.Width + x + c] =
                b.Dark[static_cast<size_t>(r) * b.Width + c];
        }
    }
}

TEST(DataMatrixReaderTest, OrdersByEightPixelBandsThenLeft) {
    FixtureFolder folder;
    // Without a quiet zone the bitmap starts at the symbol's own corner, so the pasted y is
    // exactly the top that decides its band.
    const auto first = testing::Bitmap(testing::ZintModules(folder, "FIRST", ""), 3, 0);
    const auto second = testing::Bitmap(testing::ZintModules(folder, "SECOND", ""), 3, 0);
    // The band is the top divided by 8, rounded down: 16, 17 and 23 give 2, and 24 gives 3. In the
    // first row plain ordering by top would put SECOND first, as 16 is less than 17.
    const struct {
        int LeftTop, RightTop;  // tops of the symbol at x = 10 and the one at x = 200
        std::vector<std::string> Expected;
    } cases[] = {
        {17, 16, {"FIRST", "SECOND"}},   // one band (2), lower one on the left
        {16, 23, {"FIRST", "SECOND"}},   // one band
        {24, 16, {"SECOND", "FIRST"}},   // bands 3 and 2: the upper band first
    };
    for (const auto& c : cases) {
        testing::DarkBitmap page;
        page.Width = 400;
        page.Height = 200;
        page.Dark.assign(page.Width * page.Height, 0);
        Paste(page, first, 10, c.LeftTop);
        Paste(page, second, 200, c.RightTop);
        EXPECT_EQ(DataMatrixReader::Read(page.Dark, page.Width, page.Height), c.Expected);
    }
}

TEST(DataMatrixReaderTest, SmallAreasAndThinLinesAreNoCandidates) {
    testing::DarkBitmap page;
    page.Width = 100;
    page.Height = 100;
    page.Dark.assign(page.Width * page.Height, 0);
    for (int y = 5; y < 12; ++y) {  // 7 × 20: under 8 high
        for (int x = 5; x < 25; ++x) {
            page.Dark[y * page.Width + x] = 1;
        }
    }
    // It has 60 pixels where 60 + 60 - 1 = 119 would be needed. It starts at (30, 30), clear of
    // the block above, so the two do not join into one area.
    for (int i = 0; i < 60; ++i) {  // a one-pixel diagonal: fewer pixels than width + height − 1
        page.Dark[(30 + i) * page.Width + 30 + i] = 1;
    }
    EXPECT_TRUE(DataMatrixReader::Candidates(page.Dark, page.Width, page.Height).empty());
    EXPECT_TRUE(DataMatrixReader::Read(page.Dark, page.Width, page.Height).empty());
}

TEST(DataMatrixReaderTest, CandidateCornersAndBox) {
    // An L of the finder: 10 high, 12 wide.
    testing::DarkBitmap page;
    page.Width = 20;
    page.Height = 20;
    page.Dark.assign(400, 0);
    for (int y = 3; y < 13; ++y) {
        page.Dark[y * 20 + 4] = 1;
    }
    // The arms share the pixel (4, 12), which makes 10 + 12 - 1 = 21 dark pixels, just the
    // smallest number a box of 12 x 10 needs to be a candidate.
    for (int x = 4; x < 16; ++x) {
        page.Dark[12 * 20 + x] = 1;
    }
    const auto boxes = DataMatrixReader::Candidates(page.Dark, 20, 20);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Left, 4);
    EXPECT_EQ(boxes[0].Top, 3);
    // Right and Bottom are the last dark column and row, not one past them.
    EXPECT_EQ(boxes[0].Right, 15);
    EXPECT_EQ(boxes[0].Bottom, 12);
    EXPECT_EQ(boxes[0].Corners[0], (DataMatrixReader::Point{4, 3}));
    // The L has no pixel at its top right, so this corner falls on the end of the lower arm. The
    // four values fit the extremes of x + y and x - y: here 15 - 12 = 3 beats 4 - 3 = 1 at the top
    // of the upright arm.
    EXPECT_EQ(boxes[0].Corners[1], (DataMatrixReader::Point{15, 12}));
    EXPECT_EQ(boxes[0].Corners[2], (DataMatrixReader::Point{15, 12}));
    EXPECT_EQ(boxes[0].Corners[3], (DataMatrixReader::Point{4, 12}));
}

// A picture that needs more work than its budget is given up, never reported empty.
TEST(DataMatrixReaderTest, AnExhaustedBudgetIsAFailureNotAnEmptyList) {
    FixtureFolder folder;
    const auto b = testing::Bitmap(testing::ZintModules(folder, "BUDGET", "--vers=10"), 3);
    // The same bitmap reads with the default budget, so the exception below comes from the limit
    // of 100 and not from the symbol.
    EXPECT_EQ(DataMatrixReader::Read(b.Dark, b.Width, b.Height),
              std::vector<std::string>{"BUDGET"});
    EXPECT_THROW(DataMatrixReader::Read(b.Dark, b.Width, b.Height, 100),
                 DataMatrixReader::WorkExhausted);
}

TEST(DataMatrixReaderTest, RefusesABitmapOfTheWrongSize) {
    // A 4 x 4 bitmap needs 16 entries, and 10 are given.
    std::vector<uint8_t> dark(10);
    EXPECT_THROW(DataMatrixReader::Read(dark, 4, 4), std::invalid_argument);
}

}  // namespace
}  // namespace daduz
