/*
 * Drives the colour chip, the colour wheel and the palette slider with Qt events and checks them
 * by model values, accessibility roles and grabbed pixels. Apart from the channel-byte test, a
 * test builds a Controls fixture, parents its widgets to the fixture's window, sets their geometry
 * by hand and shows the window, so pixel and mouse positions are fixed widget coordinates. The
 * wheel tests go through WheelProbe, whose callback records each offered colour and answers
 * whether the wheel may take it. The slider tests compare painted pixels with colours resolved
 * from the fixture's own style system.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "ui/qt/controls/ColorChip.h"
#include "ui/qt/controls/PaletteSlider.h"
#include "ui/qt/controls/ProductColorWheel.h"

namespace daduz {
namespace {

using namespace testing_controls;

// The conversion to non-premultiplied ARGB32 gives pixels that can be compared directly with qRgb
// values.
QImage Grab(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A widget without an accessibility interface yields NoRole, so the caller's comparison fails
// instead of going through a null pointer.
QAccessible::Role RoleOf(QWidget& widget) {
    QAccessibleInterface* peer = QAccessible::queryAccessibleInterface(&widget);
    return peer ? peer->role() : QAccessible::NoRole;
}

TEST(ColorChipTest, AnOpaqueChipIsFlatAndATranslucentOneShowsTheCheckerboard) {
    Controls c;
    auto* opaque = new ColorChip("Красный", {0xE5 / 255.0, 0x39 / 255.0, 0x35 / 255.0, 1}, nullptr,
                                 &c.window);
    auto* half = new ColorChip("Синий", {0, 0, 1, 0.5}, nullptr, &c.window);
    opaque->setGeometry(10, 10, 40, 26);
    half->setGeometry(60, 10, 40, 26);
    c.ShowActive();
    const QImage flat = Grab(*opaque);
    // Inside the frame every pixel is the colour's bytes.
    EXPECT_EQ(Pixel(flat, 6, 6), qRgb(0xE5, 0x39, 0x35));
    EXPECT_EQ(Pixel(flat, 12, 8), qRgb(0xE5, 0x39, 0x35));
    // Half-transparent blue keeps half of what lies beneath: red is 255 / 2, about 127, over white
    // and 0xD3 / 2, about 105, over grey. Blue stays 255 over white because both layers have it
    // full. The tolerances absorb rounding in the blend.
    const QImage checked = Grab(*half);
    // Square (1, 1) is light grey under the blue, square (1, 2) white.
    const QRgb onGrey = Pixel(checked, 7, 7);
    const QRgb onWhite = Pixel(checked, 12, 7);
    EXPECT_NE(onGrey, onWhite);
    EXPECT_NEAR(qBlue(onWhite), 255, 1);
    EXPECT_NEAR(qRed(onWhite), 127, 2);
    EXPECT_NEAR(qRed(onGrey), 0xD3 / 2, 2);
    // The samples at 7, 12 and 17 lie one square apart, so the first and the third fall on the
    // same shade.
    EXPECT_EQ(Pixel(checked, 7, 7), Pixel(checked, 17, 7));
}

TEST(ColorChipTest, OnlyAChipWithAnActionIsAButton) {
    Controls c;
    int ran = 0;
    // A null action is what makes a chip a plain graphic: it takes no focus, and neither the click
    // nor the key below has an effect.
    auto* shown = new ColorChip("Серый", {0.5, 0.5, 0.5, 1}, nullptr, &c.window);
    auto* button = new ColorChip("Зелёный", {0, 1, 0, 1}, [&] { ++ran; }, &c.window);
    shown->setGeometry(10, 10, 30, 26);
    button->setGeometry(50, 10, 30, 26);
    c.ShowActive();
    EXPECT_EQ(RoleOf(*shown), QAccessible::Graphic);
    EXPECT_EQ(RoleOf(*button), QAccessible::Button);
    EXPECT_EQ(shown->accessibleName(), "Серый");
    EXPECT_EQ(button->toolTip(), "Зелёный");
    EXPECT_EQ(shown->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(shown, Qt::LeftButton);
    // QTest delivers the key to the named widget whether or not it has the focus, so this checks
    // the chip's own handling and not just its focus policy.
    QTest::keyClick(shown, Qt::Key_Space);
    EXPECT_EQ(ran, 0);
    QTest::mouseClick(button, Qt::RightButton);
    EXPECT_EQ(ran, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_A);
    // The total is the left click, Return and Space; the right click and the A key add nothing.
    EXPECT_EQ(ran, 3);
    // With the focus the frame is the 2-unit blue ring.
    const QImage focused = Grab(*button);
    EXPECT_EQ(Pixel(focused, 15, 0), qRgb(0x1E, 0x90, 0xFF));
}

TEST(ColorChipTest, ThePresetsAreOneRowOfTenBlackToPurple) {
    Controls c;
    std::vector<std::vector<double>> picked;
    QWidget* row = ColorChip::Presets([&](const std::vector<double>& rgba) { picked.push_back(rgba); },
                                      &c.window);
    // Ten chips of 24 and nine gaps of 6 make 240 + 54 = 294, so at this width each chip gets
    // exactly 24 and starts 30 after the one before it.
    row->setGeometry(0, 0, 294, 26);
    c.ShowActive();
    const QList<ColorChip*> chips = row->findChildren<ColorChip*>();
    // An assertion that stops the test, because the code below indexes ten chips.
    ASSERT_EQ(chips.size(), 10);
    EXPECT_EQ(chips.front()->Name(), "Чёрный");
    EXPECT_EQ(chips.back()->Name(), "Фиолетовый");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(chips[i]->y(), 0);
        EXPECT_EQ(chips[i]->height(), 26);
        EXPECT_EQ(chips[i]->width(), 24) << i;
        if (i > 0)
            EXPECT_EQ(chips[i]->x() - chips[i - 1]->x(), 30) << i;
    }
    // The callback receives the preset as four channels from 0 to 1 in red, green, blue, alpha
    // order, with the bytes divided by 255 and an opaque alpha.
    QTest::mouseClick(chips[3], Qt::LeftButton);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], (std::vector<double>{0xE5 / 255.0, 0x39 / 255.0, 0x35 / 255.0, 1}));
    EXPECT_EQ(Pixel(Grab(*chips[8]), 12, 13), qRgb(0x2E, 0x7A, 0xF2));
}

// A channel is multiplied by 255 and rounded, with a tie going to the even neighbour: 127.5 and
// 128.5 both give 128, where rounding halves up would give 129 for the second. There is no
// clamping, so 1.2 becomes 306, whose low eight bits are 306 - 256 = 50. NaN and a value far too
// large for an integer give 0.
TEST(ColorChipTest, ChannelBytesRoundHalvesToEvenAndKeepTheLowEightBits) {
    struct Case {
        double channel;
        int byte;
    };
    const Case cases[] = {{0, 0},   {1, 255},          {0.5, 128},     {127.5 / 255, 128},
                          {128.5 / 255, 128}, {1.2, 50}, {std::nan(""), 0}, {1e300, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(ColorChip::Byte(k.channel), k.byte) << k.channel;
}

// A shown wheel together with a record of what it offered. The wheel belongs to c.window as its Qt
// parent, so the raw pointer needs no delete. The callback holds this probe's address, so a probe
// must stay where it was built.
struct WheelProbe {
    Controls c;
    std::vector<ColorWheelModel::Rgba> offered;
    // The answer the callback gives; a test sets it to false to refuse picks.
    bool accept = true;
    ProductColorWheel* wheel = nullptr;

    explicit WheelProbe(std::vector<double> first = {1, 0, 0, 1}) {
        wheel = new ProductColorWheel(
            [this](const ColorWheelModel::Rgba& rgba) {
                // Recorded before the answer is given, so refused offers are counted as well.
                offered.push_back(rgba);
                return accept;
            },
            first, &c.window);
        // This size gives a disc 158 across, centred at (85, 105).
        wheel->setGeometry(10, 10, 170, 210);
        c.ShowActive();
    }
    // The disc's centre and radius in the wheel.
    double Cx() const { return wheel->Circle().X + wheel->Circle().D / 2; }
    double Cy() const { return wheel->Circle().Y + wheel->Circle().D / 2; }
    double R() const { return wheel->Circle().D / 2; }
};

// Follows one drag from press to release. The press, the move and the release each pick a colour
// at their own position, while the brightness and the alpha stay those of the starting colour.
TEST(ProductColorWheelTest, PressingAndDraggingPicksHueAndSaturation) {
    WheelProbe p({0.5, 0.5, 0.5, 0.8});
    EXPECT_EQ(p.wheel->height(), 210);
    EXPECT_EQ(RoleOf(*p.wheel), QAccessible::Slider);
    EXPECT_EQ(p.wheel->accessibleName(), "Цветовой круг");
    // Straight up at half the radius: hue 1/4, saturation 1/2, the brightness kept.
    QTest::mousePress(p.wheel, Qt::LeftButton, {}, QPoint(std::lround(p.Cx()), std::lround(p.Cy() - p.R() / 2)));
    EXPECT_TRUE(p.wheel->Dragging());
    EXPECT_TRUE(p.wheel->hasFocus());
    ASSERT_EQ(p.offered.size(), 1u);
    // The tolerance covers the rounding to whole pixels. Half the radius is 39.5, which puts the
    // point at y 65.5; rounded to 66 it is 39 from the centre, a saturation of 39 / 79, or about
    // 0.494.
    EXPECT_NEAR(p.wheel->Model().Hue(), 0.25, 0.01);
    EXPECT_NEAR(p.wheel->Model().Saturation(), 0.5, 0.01);
    // The starting grey has brightness 0.5, and a pick on the disc must not change it.
    EXPECT_EQ(p.wheel->Model().Brightness(), 0.5);
    EXPECT_EQ(p.offered[0][3], 0.8);
    // Far outside the disc to the left: hue 1/2 at full saturation.
    QMouseEvent move(QEvent::MouseMove, QPointF(-200, p.Cy()), QPointF(-200, p.Cy()), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.wheel, &move);
    // The point is level with the centre, so the hue is exact; the distance is beyond the radius,
    // so the saturation stops at 1.
    EXPECT_NEAR(p.wheel->Model().Hue(), 0.5, 1e-9);
    EXPECT_EQ(p.wheel->Model().Saturation(), 1);
    QTest::mouseRelease(p.wheel, Qt::LeftButton, {}, QPoint(std::lround(p.Cx() + p.R()), std::lround(p.Cy())));
    EXPECT_FALSE(p.wheel->Dragging());
    // The hue went from 1/2 to 0 with no move in between, so the release itself picked the point
    // at the right edge.
    EXPECT_NEAR(p.wheel->Model().Hue(), 0, 0.01);
    const size_t offered = p.offered.size();
    // Moves after the release pick nothing.
    QTest::mouseMove(p.wheel, QPoint(20, 20));
    EXPECT_EQ(p.offered.size(), offered);
}

// A pick changes the model only if the callback accepts it. A refusal also starts no drag, and a
// disabled wheel does not even ask.
TEST(ProductColorWheelTest, ARefusedOrDisabledPickLeavesTheWheelAsItWas) {
    WheelProbe p;
    p.accept = false;
    QTest::mousePress(p.wheel, Qt::LeftButton, {}, QPoint(std::lround(p.Cx()), std::lround(p.Cy())));
    EXPECT_EQ(p.offered.size(), 1u);
    EXPECT_FALSE(p.wheel->Dragging());
    // The press was at the centre, which stands for saturation 0, so the 1 here is still the
    // starting red's.
    EXPECT_EQ(p.wheel->Model().Saturation(), 1);
    EXPECT_EQ(p.wheel->Model().Hue(), 0);
    QTest::mouseRelease(p.wheel, Qt::LeftButton);
    p.accept = true;
    p.wheel->setEnabled(false);
    QTest::mousePress(p.wheel, Qt::LeftButton, {}, QPoint(std::lround(p.Cx()), std::lround(p.Cy())));
    EXPECT_FALSE(p.wheel->Publish(0.5, 0.5, 0.5));
    // Still the single refused offer: neither the press on the disabled wheel nor Publish reached
    // the callback.
    EXPECT_EQ(p.offered.size(), 1u);
    // A value needs four channels, none of them NaN; three channels or a NaN throw.
    EXPECT_THROW(p.wheel->Value({1, 0, 0}), std::out_of_range);
    EXPECT_THROW(p.wheel->Value({1, 0, std::nan(""), 1}), std::out_of_range);
}

TEST(ProductColorWheelTest, ArrowKeysTurnAndSaturateAndEscapeEndsOnlyADrag) {
    WheelProbe p({1, 0, 0, 1});
    p.wheel->setFocus();
    QTest::keyClick(p.wheel, Qt::Key_Left);
    // From hue 0 one step back wraps to 359/360; the two steps forward below pass 0 and end at
    // 1/360.
    EXPECT_NEAR(p.wheel->Model().Hue(), 359.0 / 360, 1e-12);
    QTest::keyClick(p.wheel, Qt::Key_Right);
    QTest::keyClick(p.wheel, Qt::Key_Right);
    EXPECT_NEAR(p.wheel->Model().Hue(), 1.0 / 360, 1e-12);
    QTest::keyClick(p.wheel, Qt::Key_Up);
    EXPECT_EQ(p.wheel->Model().Saturation(), 1);
    QTest::keyClick(p.wheel, Qt::Key_Down);
    EXPECT_NEAR(p.wheel->Model().Saturation(), 0.99, 1e-12);
    // Five keys, five offers: Up is offered too, although the saturation was already at 1.
    EXPECT_EQ(p.offered.size(), 5u);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(p.wheel, &escape);
    // Qt passes an ignored key on to the parents, so an unaccepted event here means that neither
    // the wheel nor its window took it.
    EXPECT_FALSE(escape.isAccepted());
    QTest::mousePress(p.wheel, Qt::LeftButton, {}, QPoint(std::lround(p.Cx()), std::lround(p.Cy())));
    ASSERT_TRUE(p.wheel->Dragging());
    QKeyEvent during(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(p.wheel, &during);
    EXPECT_TRUE(during.isAccepted());
    EXPECT_FALSE(p.wheel->Dragging());
    // Hiding, disabling and the window's deactivation end a drag too.
    QTest::mousePress(p.wheel, Qt::LeftButton, {}, QPoint(std::lround(p.Cx()), std::lround(p.Cy())));
    p.wheel->hide();
    EXPECT_FALSE(p.wheel->Dragging());
    // Shown again, and enabled again further down, because a hidden or disabled wheel could not
    // start the next drag.
    p.wheel->show();
    QTest::mousePress(p.wheel, Qt::LeftButton, {}, QPoint(std::lround(p.Cx()), std::lround(p.Cy())));
    p.wheel->setEnabled(false);
    EXPECT_FALSE(p.wheel->Dragging());
    p.wheel->setEnabled(true);
    QTest::mousePress(p.wheel, Qt::LeftButton, {}, QPoint(std::lround(p.Cx()), std::lround(p.Cy())));
    QEvent deactivate(QEvent::WindowDeactivate);
    // The event goes to the window, and QWidget passes it on to its visible children, which is how
    // the wheel hears of it.
    QApplication::sendEvent(&p.c.window, &deactivate);
    EXPECT_FALSE(p.wheel->Dragging());
}

// The cached picture is as large as the disc in device pixels, up to 1024, and is built anew only
// when its size or its drawn brightness changes.
TEST(ProductColorWheelTest, ThePictureFollowsTheScalingAndTheBrightnessFloor) {
    WheelProbe p({0.9, 0.9, 0.9, 1});
    p.wheel->resize(170, 210);
    auto render = [&](double scaling) {
        // The image has the scaled number of pixels and the matching device pixel ratio, so the
        // wheel still paints in 170 by 210 units.
        QImage image(QSize(170, 210) * scaling, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scaling);
        image.fill(Qt::transparent);
        p.wheel->render(&image);
        return image;
    };
    // 170 wide, 210 high: the disc is 158 across; at scaling 2 its picture is 316 pixels.
    render(2);
    EXPECT_EQ(p.wheel->Circle().D, 158);
    EXPECT_EQ(p.wheel->Model().CachedSize(), 316);
    // At scaling 20 the disc would need 158 * 20 = 3160 pixels, so the limit of 1024 applies.
    render(20);
    EXPECT_EQ(p.wheel->Model().CachedSize(), 1024);
    const QImage one = render(1);
    EXPECT_EQ(p.wheel->Model().CachedSize(), 158);

    p.wheel->SetMinimumPictureBrightness(0.4);
    // Brightness 0.3 is below the minimum, so the picture is drawn at 0.4 and has to be built
    // once. The later 0.2 is raised to the same 0.4, which is why that render reuses the picture.
    p.wheel->Value({0.3, 0.3, 0.3, 1});
    const int builds = p.wheel->Model().Builds();
    const QImage dim = render(1);
    EXPECT_EQ(p.wheel->Model().Builds(), builds + 1);
    p.wheel->Value({0.2, 0.2, 0.2, 1});
    render(1);
    EXPECT_EQ(p.wheel->Model().Builds(), builds + 1);
    // To the right of the centre (hue 0) red is the brightness: 0.9, then the floor 0.4.
    const int x = 85 + 12, y = 105 + 2;
    // The sample is 12 right of and 2 below the centre, within 10 degrees of hue 0. Red is the
    // largest channel up to 60 degrees either way, so it equals the drawn brightness whatever the
    // saturation.
    EXPECT_NEAR(qRed(one.pixel(x, y)), 0.9 * 255, 2);
    EXPECT_NEAR(qRed(dim.pixel(x, y)), 0.4 * 255, 2);
}

TEST(PaletteSliderTest, TheRailAndKnobTakeTheirAppearanceValues) {
    Controls c;
    auto* slider = new PaletteSlider(c.builder, "probe.brightness", &c.window);
    slider->setGeometry(10, 10, 200, 28);
    c.ShowActive();
    Pump();
    std::vector<std::string> parts;
    for (const PartContract& part : *slider->Bound().Descriptor().Parts())
        parts.push_back(part.Id());
    EXPECT_EQ(parts, (std::vector<std::string>{"backing", "icon", "focus"}));
    EXPECT_EQ(slider->Bound().Descriptor().Role(), "paletteSlider");
    EXPECT_EQ(slider->accessibleName(), "Яркость");
    EXPECT_EQ(slider->sizeHint().height(), 28);

    // At 0 the knob is at the left end, which leaves x 150 as bare rail for the pixel checks.
    slider->SetValue(0);
    const QColor rail = Resolved(c.styles, slider->Bound().Descriptor(), "backing", "normal");
    const QColor knob = Resolved(c.styles, slider->Bound().Descriptor(), "icon", "normal");
    EXPECT_EQ(rail, QColor("#B7CDDF"));
    QImage image = Grab(*slider);
    EXPECT_EQ(Pixel(image, 150, 14), rail.rgb());
    const QRect k = slider->Knob();
    EXPECT_EQ(k.size(), QSize(18, 18));
    EXPECT_EQ(Pixel(image, k.center().x(), k.center().y()), knob.rgb());
    // Disabled: the disabled state's colours.
    slider->setEnabled(false);
    image = Grab(*slider);
    const QColor off = Resolved(c.styles, slider->Bound().Descriptor(), "backing", "disabled");
    EXPECT_EQ(Pixel(image, 150, 14), off.rgb());
}

// Right adds 0.01 and PageUp 0.1. A value set from code is held between 0 and 1, however far
// outside it lies, while NaN has no nearest value and throws.
TEST(PaletteSliderTest, KeysStepByAHundredthAndAPageByATenth) {
    Controls c;
    auto* slider = new PaletteSlider(c.builder, "probe.alpha", &c.window);
    slider->setGeometry(10, 10, 200, 28);
    c.ShowActive();
    slider->SetValue(0.5);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->Value(), 0.51);
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(slider->Value(), 0.61);
    slider->SetValue(7);
    EXPECT_EQ(slider->Value(), 1);
    slider->SetValue(-1e308);
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_THROW(slider->SetValue(std::nan("")), std::out_of_range);
    // The knob follows the value: at 1 it sits at the right end.
    slider->SetValue(1);
    // QRect::right() is the last column inside the rectangle, so the knob ends at 199 in a slider
    // 200 wide.
    EXPECT_EQ(slider->Knob().right(), slider->width() - 1);
    // Clicking on the knob and dragging moves the value the toolkit's way.
    slider->SetValue(0);
    const QPoint at = slider->Knob().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    // The knob can travel 200 - 18 = 182, so a drag of 91 is half the range.
    QTest::mouseMove(slider, at + QPoint(91, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at + QPoint(91, 0));
    EXPECT_NEAR(slider->Value(), 0.5, 0.02);
    // Only the 18-pixel track takes presses: the margins above and below it do not move
    // the value, the track's own row does.
    EXPECT_EQ(slider->Track(), QRect(0, 5, 200, 18));
    const double before = slider->Value();
    // The track covers rows 5 to 22, so 4 and 23 are the nearest rows outside it, and 0 and 27 are
    // the widget's own edges.
    for (int y : {0, 4, 23, 27}) {
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(190, y));
        EXPECT_DOUBLE_EQ(slider->Value(), before) << y;
    }
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(190, 14));
    EXPECT_GT(slider->Value(), before);
}

}  // namespace
}  // namespace daduz
