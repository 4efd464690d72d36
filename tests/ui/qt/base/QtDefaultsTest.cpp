/*
 * Checks the step from the model's paint values, font names and theme brush keys to Qt colours,
 * brushes, fonts and palette answers. The tests lean on the application that the shared test
 * environment starts: it provides the palette, the pinned fonts and the installed theme resources.
 * Lookups go through one process-wide resources pointer, so the test that replaces it must put the
 * earlier one back before its own object dies.
 */
#include "ui/qt/base/QtDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>

#include "ui/qt/QtTestSupport.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/appearance/UiThemeResources.h"
#include "ui/qt/base/QtThemeResources.h"

namespace daduz {
namespace {

TEST(QtDefaultsTest, ColoursTakeTheBuiltInBytes) {
    struct Case {
        PaintValue value;
        QColor expected;
    };
    // Channels round to the nearest byte: 0.5 * 255 = 127.5 gives 128, and 0.501960784 is 128 /
    // 255. In an eight-digit hex text alpha comes first, so "#80808070" is alpha 128, red 128,
    // green 128, blue 112.
    const Case cases[] = {
        {PaintValue::Color(0.5, 0.501960784, 1, 1), QColor(128, 128, 255, 255)},
        {PaintValue::Color(UiDefaults::Hex("#80808070")), QColor(128, 128, 112, 128)},
        {PaintValue::Color(0, 0, 0, 0), QColor(0, 0, 0, 0)},
        {PaintValue::Color(UiDefaults::SurfaceLight()), QColor("#F9FDFF")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtDefaults::Color(c.value), c.expected) << c.value.ToString();
        EXPECT_EQ(QtDefaults::Brush(c.value).color(), c.expected);
        EXPECT_EQ(QtDefaults::Brush(c.value).style(), Qt::SolidPattern);
    }
    // A value that holds a number instead of a colour throws; it is not painted in some default
    // colour.
    EXPECT_THROW(QtDefaults::Color(PaintValue::Num(3)), std::out_of_range);
}

TEST(QtDefaultsTest, SystemIsTheInterfaceFontAndOtherNamesAreFamilies) {
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    EXPECT_EQ(QtDefaults::Family("System", 400, false), system);
    EXPECT_EQ(QtDefaults::Family("System", 700, true), system);
    EXPECT_EQ(QtDefaults::Family("system", 400, false), "system") << "the name is exact";
    EXPECT_EQ(QtDefaults::Family("Inter", 400, false), "Inter");

    // The tests' fonts are pinned: whatever family is asked for, Inter draws it.
    const QFont font = QtDefaults::Font("System", 13, 600, false);
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
    // QFontInfo reports the font that was matched, while QFont::family() would only repeat the
    // name asked for.
    EXPECT_EQ(QFontInfo(font).family(), "Inter");
    EXPECT_EQ(QFontInfo(QtDefaults::Font("No Such Family", 12, 400, false)).family(), "Inter");
    // Sizes and weights that are no numbers fall back to the label's own.
    const QFont odd = QtDefaults::Font("Inter", std::nan(""), 1e308, false);
    // NaN has no order, so it takes the default 13; 1e308 is a finite number and is clamped to
    // 1000, the top of Qt's weight range.
    EXPECT_EQ(odd.pixelSize(), 13);
    EXPECT_EQ(odd.weight(), 1000);
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

TEST(QtThemeResourcesTest, TheRunningProgramAnswersPlatformBrushesFromItsPalette) {
    // The application installs them; the accent is the palette's highlight.
    ASSERT_NE(UiThemeResources::Current(), nullptr);
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const RgbaArray fallback = UiDefaults::Hex("#123456");
    const RgbaArray accent =
        UiDefaults::NativeBrush("SystemControlHighlightAccentBrush", "Dark", fallback);
    // Entries 0 and 2 are red and blue as fractions of 1. A match with the highlight shows that
    // the palette answered and not the fallback.
    EXPECT_NEAR(accent.Value()[0], highlight.redF(), 1e-6);
    EXPECT_NEAR(accent.Value()[2], highlight.blueF(), 1e-6);

    // A dark palette answers its own text colour for the dark variant, black at 60 % for the
    // light one; an unknown key is missing, so the next key or the fallback answers.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 220, 210));
    const QtThemeResources resources(dark);
    const auto high = resources.Find("SystemControlForegroundBaseHighBrush", true);
    ASSERT_TRUE(high);
    // Find gives channels as bytes and keeps the opacity apart as a fraction; the RgbaArray
    // further down has all four as fractions.
    EXPECT_EQ(high->R, 230);
    EXPECT_EQ(high->Opacity, 1);
    const auto medium = resources.Find("SystemControlForegroundBaseMediumBrush", false);
    ASSERT_TRUE(medium);
    EXPECT_EQ(medium->R, 0);
    EXPECT_EQ(medium->Opacity, 0.6);
    EXPECT_FALSE(resources.Find("ScrollBarThumbFillColorBrush", true));
    const UiThemeResources* before = UiThemeResources::Current();
    // The installed pointer refers to a local object. The checks up to the restoring line are
    // EXPECTs, because a failing ASSERT would return early and leave the pointer dangling.
    UiThemeResources::Install(&resources);
    // Keys separated by "|" are tried from left to right. The first is missing, as checked above,
    // so the second answers with the window text colour: red 230 / 255, and its opacity 0.4 as
    // alpha.
    const RgbaArray thumb = UiDefaults::NativeBrush(
        "ScrollBarThumbFillColorBrush|SystemControlForegroundBaseMediumLowBrush", "Dark", fallback);
    EXPECT_NEAR(thumb.Value()[0], 230 / 255.0, 1e-9);
    EXPECT_NEAR(thumb.Value()[3], 0.4, 1e-9);
    EXPECT_EQ(UiDefaults::NativeBrush("Nothing", "Dark", fallback).Value(), fallback.Value());
    UiThemeResources::Install(before);
}

}  // namespace
}  // namespace daduz
