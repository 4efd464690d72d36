// Label pages of marketplace files, their fitting onto the roll and the accounting of their
// marking codes, without a printer: page sizes from pictures and PDF pages, the page limit,
// the turning rule, the roll note, the shortage check, the count after a failed hand-over,
// and the fitted raster read back as TSPL and ZPL.
#include "integrations/print/IntegrationDaduzPrint.h"

#include <gtest/gtest.h>


#include <cmath>
#include <filesystem>
#include <fstream>

#include "codes/CodeShortageError.h"
#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "print/PrintTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using Print = IntegrationDaduzPrint;

const fs::path kData = DADUZ_TEST_DATA;
const fs::path kSticker = kData / "integrations" / "labels" / "wb-11-58x40.png";  // 464 × 320
// The literal is split after \x1d because a hex escape takes as many hex digits as follow. Written
// in one piece it would swallow the "93d" behind it. The character itself is the group separator
// inside the code.
const std::string kStickerCode = "0104600000000237215Ab06Xy\x1d" "93dGV6";

std::string Slurp(const fs::path& path) {
    return testing::IntegrationsHome::ReadText(path);
}

// One part is described as a plain png and any other number as a zip, while the parts themselves
// are png in both cases. Without a stated size the capture has to work it out from the pixels.
IntegrationDaduzFile Pictures(const std::vector<std::string>& parts,
                              std::optional<IntegrationDaduzFile::SizeMm> size = std::nullopt) {
    std::vector<std::shared_ptr<const std::string>> shared;
    for (const std::string& part : parts) {
        shared.push_back(std::make_shared<const std::string>(part));
    }
    return IntegrationDaduzFile(std::nullopt, parts.size() == 1 ? "png" : "zip",
                                std::make_shared<MemoryDaduzParts>(std::move(shared)), "png", size);
}

// The picture with its header declaring another size (IHDR's checksum made again).
std::string Declared(std::string png, uint32_t w, uint32_t h) {
    // Width and height are four bytes each, highest byte first, at offsets 16 and 20 of a PNG. The
    // picture data is left alone, so only the header claims the new size.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = char(w >> (24 - 8 * i));
        png[20 + i] = char(h >> (24 - 8 * i));
    }
    // The CRC-32 covers bytes 12 to 28: four of chunk type and 13 of data. With the old checksum a
    // reader could reject the picture as damaged before its size is ever looked at.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {  // chunk type and data
        crc ^= uint8_t(png[i]);
        for (int k = 0; k < 8; ++k) {
            // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is applied only when that bit is set.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc ^= 0xFFFFFFFFu;
    // The checksum follows the data at offset 29, again with the highest byte first.
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = char(crc >> (24 - 8 * i));
    }
    return png;
}

// Expects a page that has at least one element; a page without the list would be dereferenced as
// null.
const JsonValue& Element(const JsonValue& page) { return (*page.Find("elements"))[0]; }
double Number(const JsonValue& object, const char* key) { return ValueRules::N(object, key); }

// Takes the example profile and changes only the size and the resolution, so the other printer
// settings are the same in these tests.
DaduzPrinterProfile Roll(double w, double h, int dpi = 203) {
    DaduzPrinterProfile p = test::Example();
    p.DaduzWidthMm = w;
    p.DaduzHeightMm = h;
    p.Dpi = dpi;
    return p;
}

class MarketPagesTest : public testing::IntegrationsHome {
  protected:
    // Runs once before the first test of the suite, not before each test.
    static void SetUpTestSuite() { Program::LoadCoreDefinitions(DADUZ_BUILD_DIR); }
    fs::path TempFiles() const { return fs::path(Paths::At("runtime/temp")); }
    // Counts the direct entries of the temporary folder. A folder that was never created counts as
    // empty, since the iterator would throw on a missing path.
    size_t Left() const {
        if (!fs::exists(TempFiles())) {
            return 0;
        }
        return size_t(std::distance(fs::directory_iterator(TempFiles()), fs::directory_iterator()));
    }
};

TEST_F(MarketPagesTest, PicturePartsTakeTheStatedSizeOrTheirPixelsAt203Dpi) {
    const std::string png = Slurp(kSticker);
    // A stated size wins over the pixels. Without one, 464 pixels at 203 dpi make 464 × 25.4 / 203
    // = 58.06 mm, and 320 pixels make 40.04 mm.
    struct Case {
        std::optional<IntegrationDaduzFile::SizeMm> Stated;
        double W, H;
    } cases[] = {{IntegrationDaduzFile::SizeMm{58, 40}, 58, 40},
                 {std::nullopt, 464 * 25.4 / 203, 320 * 25.4 / 203}};
    for (const Case& c : cases) {
        // The same picture twice gives two pages, numbered from one in their titles.
        const Print::Pages pages = Print::CapturePagesNow(Pictures({png, png}, c.Stated), "WB", {});
        ASSERT_EQ(pages.size(), 2u);
        for (size_t i = 0; i < pages.size(); ++i) {
            const JsonValue& page = *pages[i];
            EXPECT_EQ(ValueRules::S(page, "title"), "WB · " + std::to_string(i + 1));
            EXPECT_EQ(ValueRules::N(*page.Find("daduz"), "cornerRadiusMM"), 0);
            const JsonValue& e = Element(page);
            EXPECT_EQ(ValueRules::S(e, "kind"), "image");
            EXPECT_EQ(ValueRules::S(e, "name"), "Этикетка");
            EXPECT_EQ(ValueRules::S(e, "imageMime"), "image/png");
            EXPECT_EQ(ValueRules::S(e, "id").size(), 36u);
            EXPECT_NEAR(Number(e, "widthMM"), c.W, 1e-9);
            EXPECT_NEAR(Number(e, "heightMM"), c.H, 1e-9);
            EXPECT_NEAR(Number(*page.Find("daduz"), "widthMM"), c.W, 1e-9);
        }
    }
    EXPECT_NEAR(464 * 25.4 / 203, 58.06, 0.005);
    EXPECT_NEAR(320 * 25.4 / 203, 40.04, 0.005);
}

TEST_F(MarketPagesTest, PdfPagesTakeTheirBoxTurnedByTheirRotation) {
    const fs::path source = kData / "integrations" / "ozon-3-codes.pdf";  // 75 × 120 mm
    const fs::path turned = Root() / "turned.pdf";
    // Needs qpdf on the path. Only page 2 is rotated, so a size taken from the box without the
    // rotation would show up in that page alone.
    ASSERT_EQ(std::system(("qpdf --rotate=270:2 " + source.string() + " " + turned.string()).c_str()), 0);
    const Print::Pages pages =
        Print::CapturePagesNow(IntegrationDaduzFile::Single(Slurp(turned), "pdf"), "Ozon", {});
    ASSERT_EQ(pages.size(), 3u);
    const double sizes[3][2] = {{75, 120}, {120, 75}, {75, 120}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(Number(*pages[i]->Find("daduz"), "widthMM"), sizes[i][0], 0.01) << i;
        EXPECT_NEAR(Number(*pages[i]->Find("daduz"), "heightMM"), sizes[i][1], 0.01) << i;
        // The code has to be found on the rotated page as well.
        EXPECT_EQ(Print::PageCodes(*pages[i], false).size(), 1u) << i;
    }
    EXPECT_EQ(Left(), 0u) << "the temporary PDF is gone";
}

TEST_F(MarketPagesTest, BadPartsAreRefusedAndLeaveNothingBehind) {
    const std::string png = Slurp(kSticker);
    const auto declared = [&](uint32_t w, uint32_t h) { return Declared(png, w, h); };
    std::string jpeg;
    {
        const fs::path out = Root() / "s.jpg";
        // Makes a genuine JPEG with ImageMagick's convert. It is then handed over as a png part,
        // so it is refused for its format and not for being damaged.
        ASSERT_EQ(std::system(("convert " + kSticker.string() + " " + out.string()).c_str()), 0);
        jpeg = Slurp(out);
    }
    const fs::path source = kData / "integrations" / "ozon-3-codes.pdf";
    const std::string pdf = Slurp(source);
    // 258 pages, past the reader's 256, and the file under a password.
    std::string pages;
    // The source has three pages, and 86 copies are the fewest that pass 256, as 85 copies give
    // 255.
    for (int i = 0; i < 86; ++i) {
        pages += " " + source.string() + " 1-3";
    }
    const fs::path many = Root() / "many.pdf";
    ASSERT_EQ(std::system(("qpdf --empty --pages" + pages + " -- " + many.string()).c_str()), 0);
    const fs::path locked = Root() / "locked.pdf";
    // The 256 here is the key length in bits for qpdf and has nothing to do with the page limit.
    ASSERT_EQ(std::system(("qpdf --encrypt secret secret 256 -- " + source.string() + " " + locked.string())
                              .c_str()),
              0);
    // An empty message means that only the type of the exception is checked. The first two
    // pictures split the limits: 8193 passes the longest allowed side, while 8192 × 4097 keeps
    // both sides within it and exceeds only the number of pixels.
    struct Case {
        const char* Name;
        IntegrationDaduzFile File;
        std::string Message;
    } cases[] = {
        {"8193 px", Pictures({declared(8193, 10)}), std::string("Не удалось прочитать этикетку площадки.")},
        {"33,554,433 px", Pictures({declared(8192, 4097)}), std::string("Не удалось прочитать этикетку площадки.")},
        {"zero side", Pictures({declared(0, 10)}), std::string("Не удалось прочитать этикетку площадки.")},
        {"JPEG for PNG", Pictures({jpeg}), std::string("Не удалось прочитать этикетку площадки.")},
        {"not a picture", Pictures({"GIF89a"}), std::string("Не удалось прочитать этикетку площадки.")},
        {"truncated PDF", IntegrationDaduzFile::Single(pdf.substr(0, pdf.size() / 2), "pdf"), ""},
        {"258 pages", IntegrationDaduzFile::Single(Slurp(many), "pdf"), ""},
        {"encrypted PDF", IntegrationDaduzFile::Single(Slurp(locked), "pdf"), ""},
        {"no PDF", IntegrationDaduzFile::Single("%PDF-1.4 nothing", "pdf"), ""},
    };
    for (const Case& c : cases) {
        try {
            Print::CapturePagesNow(c.File, "T", {});
            // Reached only when the capture accepted the file. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << c.Name;
        } catch (const InvalidDataError& e) {
            if (!c.Message.empty()) {
                EXPECT_EQ(e.what(), c.Message) << c.Name;
            }
        }
        // Checked after each case, because a refusal must clean up just as a successful capture
        // does.
        EXPECT_EQ(Left(), 0u) << c.Name;
    }
    // At the caps (8192 × 4096 = 33,554,432) the gate lets the picture through to its
    // decoding, which finds too few rows.
    try {
        Print::FitPicture(declared(8192, 4096), Roll(58, 40));
        ADD_FAILURE();
    } catch (const InvalidDataError& e) {
        // This is the message for a picture that could not be decoded, not the one for an
        // oversized picture, which shows that the limits themselves are still allowed.
        EXPECT_EQ(e.what(), std::string("Площадка прислала этикетку, которую не удалось прочитать."));
    }
}

TEST_F(MarketPagesTest, CaptureStopsPastItsLimitBeforeThePageIsRead) {
    const std::string png = Slurp(kSticker);
    {
        // The default limit is inclusive: 1000 parts pass, and 1001 are refused as a whole with no
        // pages returned.
        const Print::Pages pages = Print::CapturePagesNow(Pictures(std::vector<std::string>(1000, png)), "WB", {});
        EXPECT_EQ(pages.size(), 1000u);
        EXPECT_EQ(ValueRules::S(*pages.back(), "title"), "WB · 1000");
    }
    try {
        Print::CapturePagesNow(Pictures(std::vector<std::string>(1001, png)), "WB", {});
        ADD_FAILURE();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), std::string("Слишком много этикеток в файле."));
    }
    // The fourth part is no picture: with a limit of 3 it is never read.
    try {
        // Were the fourth part read, the error would be about an unreadable label and not about
        // the number of labels.
        Print::CapturePagesNow(Pictures({png, png, png, "broken"}), "WB", {}, 3);
        ADD_FAILURE();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), std::string("Слишком много этикеток в файле."));
    }
    // A stopped capture ends at the next part.
    std::stop_source stop;
    // The stop is requested before the call, so not even the only part is captured.
    stop.request_stop();
    EXPECT_THROW(Print::CapturePagesNow(Pictures({png}), "WB", stop.get_token()), OperationCancelled);
}

TEST(MarketRollTest, TurningAndTheRollNote) {
    // A picture is turned when it lies one way and the roll the other. A square on either side
    // leaves it as it is, and so does a picture that is almost square, such as 41 × 40. Only the
    // proportions count, so 464 × 320 pixels can be set against a roll in millimetres.
    struct Turning {
        double Roll[2];
        double Picture[2];
        bool Turned;
    } turning[] = {
        {{40, 58}, {58, 40}, true},   {{58, 40}, {58, 40}, false}, {{58, 40}, {40, 58}, true},
        {{40, 58}, {50, 50}, false},  {{50, 50}, {58, 40}, false}, {{40, 58}, {41, 40}, false},
        {{100, 150}, {464, 320}, true},
    };
    for (const Turning& t : turning) {
        EXPECT_EQ(Print::Turn(Roll(t.Roll[0], t.Roll[1]), t.Picture[0], t.Picture[1]), t.Turned)
            << t.Roll[0] << "x" << t.Roll[1] << " / " << t.Picture[0] << "x" << t.Picture[1];
    }
    // RollNote takes the page size in points, of which an inch of 25.4 mm has 72.
    const auto pt = [](double mm) { return mm * 72 / 25.4; };
    // The page is compared in whichever direction fits the roll. A page of 59 × 40.5 is 1.7 % and
    // 1.25 % over and passes without a note. At 62.5 × 41.5 it is almost 8 % too wide, and the
    // suggested roll names the shorter side first, with 41.5 rounded to 42 and 62.5 to 62.
    struct Note {
        double Roll[2];
        double Page[2];
        std::optional<std::string> Text;
    } notes[] = {
        {{58, 40}, {100, 150},
         "Этикетка больше рулона и будет уменьшена, штрихкод может не читаться. Подойдёт рулон "
         "100 × 150 мм."},
        {{58, 40}, {59, 40.5}, std::nullopt},  // within 2 %
        {{58, 40}, {40, 58}, std::nullopt},    // turned, fits
        {{58, 40}, {58.5, 40.5}, std::nullopt},
        {{58, 40}, {62.5, 41.5},
         "Этикетка больше рулона и будет уменьшена, штрихкод может не читаться. Подойдёт рулон "
         "42 × 62 мм."},  // halves to even
    };
    for (const Note& n : notes) {
        EXPECT_EQ(Print::RollNote(Roll(n.Roll[0], n.Roll[1]), pt(n.Page[0]), pt(n.Page[1])), n.Text)
            << n.Page[0] << "x" << n.Page[1];
    }
}

TEST(MarketRollTest, AFailedHandOverCountsOneMoreBatch) {
    using Result = DirectPrintProgress::Result;
    const std::string failed = std::string("не удалось передать принтеру: ") + "нет связи";
    // A result holds the error text and the number of pages handed over. After a failed hand-over
    // a batch of 500 is added, up to the number of pages: 3 + 500 gives 503 of 1000, but 10 of 10.
    // A stopped print has an error text too, yet counts just the 3 handed over, so the kind of
    // error decides.
    struct Case {
        Result R;
        int32_t Pages;
        int32_t Printed;
    } cases[] = {{{failed, 3}, 10, 10},
                 {{failed, 3}, 1000, 503},
                 {{std::string("печать остановлена"), 3}, 10, 3},
                 {{std::nullopt, 10}, 10, 10},
                 {{failed, 0}, 1000, 500}};
    for (const Case& c : cases) {
        EXPECT_EQ(Print::Printed(c.R, c.Pages), c.Printed) << c.R.Handed << " of " << c.Pages;
    }
}

// What a raster reads as once encoded for the printer and parsed back.
std::vector<std::string> ReadBack(const MonoRaster& raster, const DaduzPrinterRoute& route) {
    const std::vector<uint8_t> job = DaduzPrinterRoute::Commands(route, raster, true, 1);
    // The parser has to match the language of the profile. TSPL also needs to be told whether a
    // set bit is black, since a wrong guess would read the picture inverted.
    const test::Picture picture = route.Profile.Language == PrinterLanguage::Zpl
                                      ? test::ParseZpl(job)
                                      : test::ParseTspl(job, route.Profile.TsplBitmapOneIsBlack);
    int w = 0;
    int h = 0;
    const std::vector<uint8_t> grey = test::GreyOfPbm(test::Pbm(picture), 16, w, h);
    // Decoding runs over the whole picture with the width and height that the conversion has just
    // filled in.
    return test::Decode(grey, w, 0, 0, w, h, ZXing::BarcodeFormat::DataMatrix);
}

TEST(MarketRollTest, AFittedStickerReadsBackFromTsplAndZpl) {
    const std::string png = Slurp(kSticker);
    for (const PrinterLanguage language : {PrinterLanguage::Tspl, PrinterLanguage::Zpl}) {
        // The sticker is 58 × 40, so the second roll has it turned. Together with the two
        // languages this makes four runs.
        for (const auto& size : {std::pair{58.0, 40.0}, std::pair{40.0, 58.0}}) {
            DaduzPrinterRoute route;
            route.Queue = "Label";
            route.Profile = Roll(size.first, size.second);
            route.Profile.Language = language;
            const MonoRaster raster = Print::FitPicture(png, route.Profile);
            // The raster fills the roll to the dot, whatever the size of the picture was.
            EXPECT_EQ(raster.Width(), route.Profile.WidthDots());
            EXPECT_EQ(raster.Height(), route.Profile.HeightDots());
            const std::vector<std::string> read = ReadBack(raster, route);
            ASSERT_EQ(read.size(), 1u) << size.first << "x" << size.second;
            // The comparison includes the group separator, so a code that lost it on the way would
            // fail.
            EXPECT_EQ(read[0], kStickerCode);
        }
    }
}

TEST(MarketRollTest, PicturesThatCannotBeFittedSayWhy) {
    std::string png = Slurp(kSticker);
    const DaduzPrinterProfile roll = Roll(58, 40);
    // An empty and a cut-off picture share one message. An oversized one gets its own, which
    // quotes the size declared in the header, although the data behind it is still that of the
    // small sticker.
    struct Case {
        std::string Bytes;
        std::string Message;
    } cases[] = {
        {"", std::string("Площадка прислала этикетку, которую не удалось прочитать.")},
        {png.substr(0, png.size() - 40), std::string("Площадка прислала этикетку, которую не удалось прочитать.")},
        {Declared(png, 8193, 320),
         "Площадка прислала слишком большую картинку этикетки (8193 × 320 точек). Печать не начата."},
        {Declared(png, 8192, 4097),
         "Площадка прислала слишком большую картинку этикетки (8192 × 4097 точек). Печать не начата."},
    };
    for (const Case& c : cases) {
        try {
            Print::FitPicture(c.Bytes, roll);
            ADD_FAILURE() << c.Message;
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }
}

class MarketCodesTest : public testing::IntegrationsHome {};

TEST_F(MarketCodesTest, ACodeWantedTwiceIsShort) {
    const HonestCodeStore store(Paths::At("runtime/profile/honest-codes.json"));
    const std::string code = "0104600000000404217Pr00Nt\x1d" "93cHJ0";
    const std::string other = "0104600000000404217Pr01Nt\x1d" "93cHJ1";
    // Only the first code goes into the store. The second has the same product number and another
    // serial, and stays unknown to it.
    const HonestImport imported = store.Import("codes.txt", {code});
    ASSERT_EQ(imported.AcceptedTotal(), 1) << imported.SkippedLines();
    // The product number is the 14 digits after the leading 01 of the code. The name given here is
    // what the second line of the shortage message shows.
    store.Rename("04600000000404", "Футболка");
    const std::string key = HonestCodeRules::OutputCode(code)->Key();
    const std::string otherKey = HonestCodeRules::OutputCode(other)->Key();
    // A pair is the key of a code and the code itself. One stored code covers one use, so the same
    // pair twice needs 2 and finds 1. The same key with two different codes finds 0.
    struct Case {
        std::vector<std::pair<std::string, std::string>> Pairs;
        std::optional<std::string> Shortage;
    } cases[] = {
        {{{key, code}}, std::nullopt},
        {{{key, code}, {otherKey, other}}, std::nullopt},  // unknown codes are usable
        {{{key, code}, {key, code}}, "Нужно 2 кодов, есть 1\nФутболка"},
        {{{key, code}, {key, other}}, "Нужно 2 кодов, есть 0\nФутболка"},
    };
    for (const Case& c : cases) {
        try {
            Print::CheckAvailable(store, c.Pairs);
            // Reached when the check passes, which is right only for the cases that expect no
            // shortage.
            EXPECT_FALSE(c.Shortage);
        } catch (const CodeShortageError& e) {
            EXPECT_EQ(std::optional<std::string>(e.what()), c.Shortage);
        }
    }
}

}  // namespace
}  // namespace daduz
