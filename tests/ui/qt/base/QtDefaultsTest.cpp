#include "ui/qt/base/QtDefaults.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "ui/qt/QtTestSupport.h"
#include "ui/model/appearance/UiDefaults.h"

namespace daduz {
namespace {

TEST(QtDefaultsTest, ColoursTakeTheBuiltInBytes) {
    struct Case {
        PaintValue value;
        QColor expected;
    };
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
    EXPECT_EQ(QFontInfo(font).family(), "Inter");
    EXPECT_EQ(QFontInfo(QtDefaults::Font("No Such Family", 12, 400, false)).family(), "Inter");
    // Sizes and weights that are no numbers fall back to the label's own.
    const QFont odd = QtDefaults::Font("Inter", std::nan(""), 1e308, false);
    EXPECT_EQ(odd.pixelSize(), 13);
    EXPECT_EQ(odd.weight(), 1000);
}

}  // namespace
}  // namespace daduz
