/*
 * Checks that linked Qt properties follow each other without echoing a change back to its origin,
 * first on plain widgets and then on a text field and its inner editor. Setting one side must show
 * on the other at once, with no event loop run, and signal spies count the changes to catch an
 * echo.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include <stdexcept>
#include <string>

#include "ControlsFixture.h"
#include "ui/qt/controls/PropertyLinks.h"
#include "ui/qt/controls/UField.h"

namespace daduz {
namespace {

TEST(PropertyLinksTest, OneWayTwoWayAndNoEcho) {
    QSpinBox source;
    QSlider target;
    source.setRange(0, 10);
    // The slider's range is narrower on purpose: a value above 5 is clamped, so an echo would be
    // visible.
    target.setRange(0, 5);
    source.setValue(3);
    PropertyLinks::Link(target, "value", source, "value", PropertyLinks::OneWay);
    EXPECT_EQ(target.value(), 3) << "the target takes the value at once";
    source.setValue(4);
    EXPECT_EQ(target.value(), 4);
    target.setValue(1);
    EXPECT_EQ(source.value(), 4) << "one way only";

    // Both ways: the slider clamps what the link brings, and the clamped value is not sent
    // back to the spin box that started it.
    QSpinBox spin;
    QSlider slider;
    spin.setRange(0, 10);
    slider.setRange(0, 5);
    PropertyLinks::Link(slider, "value", spin, "value", PropertyLinks::TwoWay);
    QSignalSpy changes(&spin, &QSpinBox::valueChanged);
    // The slider clamps 8 to 5. Sent back, that 5 would overwrite the spin box and raise the count
    // to 2.
    spin.setValue(8);
    EXPECT_EQ(slider.value(), 5);
    EXPECT_EQ(spin.value(), 8);
    EXPECT_EQ(changes.count(), 1);
    slider.setValue(2);
    EXPECT_EQ(spin.value(), 2);

    try {
        PropertyLinks::Link(slider, "value", spin, "colour", PropertyLinks::OneWay);
        FAIL() << "an unknown property must be refused";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Property colour is not registered on QSpinBox");
    }
}

TEST(PropertyLinksTest, TheFieldAndItsEditorShareOneText) {
    testing_controls::Controls c;
    UField* field = c.builder.Field("probe.linked", "Имя", "начало", "", &c.window);
    EXPECT_EQ(field->LineEditor()->text(), "начало");
    // Attached after construction, so the initial text isn't counted; each later edit, from either
    // side, must add exactly one.
    QSignalSpy fieldChanges(field, &UField::TextPropertyChanged);
    field->LineEditor()->setText("конец");
    EXPECT_EQ(field->Text(), "конец");
    EXPECT_EQ(fieldChanges.count(), 1);
    field->SetText("снова");
    EXPECT_EQ(field->LineEditor()->text(), "снова");
    EXPECT_EQ(fieldChanges.count(), 2);
}

}  // namespace
}  // namespace daduz
