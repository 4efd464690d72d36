/*
 * Exercises the settings form of a label printer, from typed text to the profile that would be
 * saved. A form is built from a printer description and an optional saved profile, and that
 * profile is what Differs compares against. Edits come back as field messages, a status line and a
 * new profile, and a form with an invalid field yields no profile. The preview helpers are static
 * and work on a raster alone, so their test needs no form.
 */
#include "print/runs/DaduzSettingsForm.h"

#include <gtest/gtest.h>

#include "print/PrintTestSupport.h"
#include "print/TsplPrinter.h"
#include "print/jobs/PrinterTestDaduz.h"

namespace daduz {
namespace {

using F = DaduzSettingsForm;

PrinterDescription Tspl() { return test::UnknownTsplPrinter(); }

TEST(DaduzSettingsFormTest, ANewPrinterShowsTheDefaultProfileUntilSaved) {
    F form(Tspl(), std::nullopt);
    EXPECT_EQ(form.Text(F::Width), "58");
    EXPECT_EQ(form.Text(F::Height), "40");
    EXPECT_EQ(form.StatusLine(), "Настройки ещё не сохранены");
    EXPECT_EQ(F::RouteHint(form.Saved()), "Настройки не сохранены");
    // Being unsaved is a state of its own: the status line reports it while Differs is still
    // false.
    EXPECT_FALSE(form.Differs());

    const std::optional<DaduzPrinterProfile> profile = form.Profile();
    ASSERT_TRUE(profile);
    // Stored makes this profile the saved one, which clears the status line and gives RouteHint
    // its size.
    form.Stored(*profile);
    EXPECT_EQ(form.StatusLine(), "");
    EXPECT_EQ(F::RouteHint(form.Saved()), "Этикетки 58 × 40 мм печатаются с этими настройками");
}

TEST(DaduzSettingsFormTest, TheGapFollowsTheMedia) {
    DaduzPrinterProfile saved = test::Example();  // gap media, 2 mm
    F form(Tspl(), saved);
    form.SetText(F::Gap, "0");
    EXPECT_EQ(form.Message(F::Gap), "Больше 0 и до 25,4 мм");
    EXPECT_FALSE(form.AllValid());
    EXPECT_EQ(form.Profile(), std::nullopt);
    EXPECT_EQ(form.StatusLine(), "Есть несохранённые изменения");

    // Continuous tape: the gap field is disabled, so valid, and stored as 0 with offset 0.
    EXPECT_TRUE(form.ChooseMedia("Continuous"));
    EXPECT_FALSE(form.Enabled(F::Gap));
    EXPECT_TRUE(form.AllValid());
    const std::optional<DaduzPrinterProfile> p = form.Profile();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Media, MediaSensing::Continuous);
    EXPECT_EQ(p->GapMm, 0);
    EXPECT_EQ(p->GapOffsetMm, 0);
    EXPECT_FALSE(form.ChooseMedia("Continuous"));   // the same member
    EXPECT_FALSE(form.ChooseMedia("continuous"));   // names are case-sensitive
    EXPECT_TRUE(form.ChooseMedia("1"));             // a number names a member too
    EXPECT_EQ(form.Media(), MediaSensing::BlackMark);
    // False has two meanings here: the choice equals the current one, or the text names no member,
    // as with "9".
    EXPECT_FALSE(form.ChooseMedia("9"));
}

TEST(DaduzSettingsFormTest, TheChangeCheckAndTheProfile) {
    const DaduzPrinterProfile saved = test::Example();
    // Named, because the table keeps only the pointer from c_str() and the string must outlive it.
    const std::string digits(200, '9');
    // The two flags are independent. Text that does not read counts as a change and is invalid,
    // while readable text is compared by value: "58,0" equals the saved 58.
    struct Case {
        const char* name;
        F::Field field;
        const char* text;
        bool differs;
        bool valid;
    } cases[] = {
        {"same width in another spelling", F::Width, "58,0", false, true},
        {"another width", F::Width, "57,5", true, true},
        {"a width that does not read", F::Width, "5 8", true, false},
        {"1e309", F::Height, "1e309", true, false},
        {"-0 as the density reads as 0", F::Density, "-0", true, true},
        {"the same density with a sign", F::Density, "+8", false, true},
        {"200 digits", F::Speed, digits.c_str(), true, false},
        {"a fractional speed", F::Speed, "4,5", true, false},
    };
    for (const Case& c : cases) {
        F form(Tspl(), saved);
        form.SetText(c.field, c.text);
        EXPECT_EQ(form.Differs(), c.differs) << c.name;
        EXPECT_EQ(form.AllValid(), c.valid) << c.name;
    }

    // Only the exit direction changed: the form differs, and the profile carries it.
    F form(Tspl(), saved);
    EXPECT_EQ(form.ExitKey(), "top");  // the example is turned against the model's own way
    form.ChooseExit("bottom");
    EXPECT_TRUE(form.Differs());
    EXPECT_EQ(form.Profile()->Direction, 0);
    // Flip returns the exit to the saved "top". Differs compares with the saved profile, so an
    // undone edit leaves no trace.
    form.Flip();
    EXPECT_FALSE(form.Differs());
    form.SetText(F::Speed, "3");
    form.SetText(F::Density, "12");
    const DaduzPrinterProfile p = *form.Profile();
    EXPECT_EQ(p.SpeedIps, 3);
    EXPECT_EQ(p.Density, 12);
    // The id comes from the saved profile and survives the edits.
    EXPECT_EQ(p.Id, saved.Id);
}

TEST(DaduzSettingsFormTest, PreviewFitsItsBox) {
    DaduzPrinterProfile tall = test::Example();
    tall.DaduzWidthMm = 100;
    tall.DaduzHeightMm = 150;
    const MonoRaster raster = PrinterTestDaduz::Raster(tall);
    const double d = F::PreviewScale(raster.Width(), raster.Height());
    // Height is the limiting side: 150 mm is scaled to 110, which leaves about 73 for the 100 mm
    // width, well under 170.
    EXPECT_NEAR(raster.Height() * d, 110, 1e-9);
    EXPECT_LT(raster.Width() * d, 170);
    EXPECT_EQ(F::PreviewCaption(test::Example()),
              "Пробная этикетка 58 × 40 мм. Проверьте рамку на отпечатке. Если край обрезан, настройте "
              "размер этикетки или зазор.");

    const std::vector<uint32_t> pixels = F::Bitmap(raster);
    // One pixel per dot, row after row. The size_t cast comes before the multiplication so that it
    // is not done in int.
    ASSERT_EQ(pixels.size(), size_t(raster.Width()) * raster.Height());
    for (int32_t y : {0, 14, raster.Height() / 2}) {
        for (int32_t x : {0, 14, raster.Width() - 1}) {
            EXPECT_EQ(pixels[size_t(y) * raster.Width() + x], raster.Black(x, y) ? 0xFF000000u : 0xFFFFFFFFu);
        }
    }
}

}  // namespace
}  // namespace daduz
