/*
 * Builds small controls with WindowKit and checks what callers rely on: the ids derived from a
 * base id, the sizes, the chosen state and the errors for bad input. Controls are attached to the
 * fixture's owner where joining a window or being laid out matters, and otherwise deleted by the
 * test. Where a result comes through the event loop, as with layout or a menu, the test pumps
 * before it looks.
 */
#include <gtest/gtest.h>

#include <QLayout>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"
#include "WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

TEST(WindowKit, SegmentIdsCornersAndChecks) {
    Windows w;
    TokenBox* box = WindowKit::Segmented(w.builder, "owner.kind", {{"", "Все"}, {"a", "А"}, {"b", "Б"}},
                                         "a", nullptr);
    box->setParent(&w.owner);
    const QList<UButton*> segments = box->findChildren<UButton*>();
    ASSERT_EQ(segments.size(), 3);
    // An empty value gets the suffix "all"; other values get their short form, so the id does not
    // contain the value itself.
    EXPECT_EQ(segments[0]->Descriptor().Id(), "owner.kind.all");
    EXPECT_EQ(segments[1]->Descriptor().Id(), "owner.kind." + KitRules::Short("a"));
    // Pins the short form as a literal. The line above uses Short on its expected side and would
    // still pass if Short changed.
    EXPECT_EQ(KitRules::Short("a"), "ca978112ca1b");
    EXPECT_TRUE(segments[1]->Selected());
    // Only the strip's outer corners are round: two on the first segment, the other two on the
    // last, none in the middle.
    EXPECT_EQ(segments[0]->Looks().CornerRadii, (std::array<double, 4>{5, 0, 0, 5}));
    EXPECT_EQ(segments[1]->Looks().CornerRadii, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(segments[2]->Looks().CornerRadii, (std::array<double, 4>{0, 5, 5, 0}));
    EXPECT_EQ(box->height(), 28);

    UButton* check = WindowKit::Check(w.builder, "owner.frame", "Печатать!!", true, [] {});
    EXPECT_GE(check->MinWidthValue(), 119);
    EXPECT_TRUE(check->Looks().Checkbox);
    EXPECT_TRUE(check->Selected());
    // The test never gave it a parent, so it deletes it itself.
    delete check;

    QWidget* hint = WindowKit::Hint(w.builder, "owner.hint", "Подсказка", "", "Подробнее");
    EXPECT_NE(dynamic_cast<UDaduz*>(hint), nullptr) << "one label without a full text";
    delete hint;
    QWidget* row = WindowKit::Row(w.builder, "owner.size", "Ширина", new QWidget, "", true, 120);
    // An empty unit adds no item, which leaves the label and the value.
    EXPECT_EQ(row->layout()->count(), 2) << "no unit column";
    delete row;
    // The label column is the given width; the unit sits 8 after the value.
    auto* value = new QWidget;
    // A fixed width makes the unit's place predictable: 120 + 80 + 8 = 208.
    value->setFixedSize(80, 24);
    QWidget* sized = WindowKit::Row(w.builder, "owner.height", "Высота", value, "мм", false, 120);
    sized->setParent(&w.owner);
    sized->resize(400, 32);
    sized->show();
    Pump();
    EXPECT_EQ(value->x(), 120);
    QWidget* unit = nullptr;
    for (QWidget* child : sized->findChildren<QWidget*>())
        if (auto* label = dynamic_cast<UDaduz*>(child); label && label->Text() == "мм")
            unit = label;
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->x(), 120 + 80 + 8);
    delete sized;
}

TEST(WindowKit, RefusedBuildsNameTheIdAndMakeNothing) {
    Windows w;
    // Counted before both attempts, so a build that stopped halfway under the owner would show as
    // an extra child.
    const qsizetype before = w.owner.findChildren<QWidget*>().size();
    try {
        WindowKit::Dropdown(w.builder, "owner.printer", {}, "", nullptr, 120);
        ADD_FAILURE() << "an empty dropdown was built";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "dropdown without options: owner.printer");
    }
    try {
        // The labels differ but the values are equal, and the ids come from the values, so both
        // segments would get the same one.
        WindowKit::Segmented(w.builder, "owner.view", {{"a", "А"}, {"a", "Б"}}, "a", nullptr);
        ADD_FAILURE() << "two segments of one id";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), ("two segments of one id: owner.view." + KitRules::Short("a")).c_str());
    }
    EXPECT_EQ(w.owner.findChildren<QWidget*>().size(), before);
}

TEST(WindowKit, ADropdownPicksFromItsMenu) {
    Windows w;
    std::string chosen;
    UButton* drop = WindowKit::Dropdown(w.builder, "owner.printer",
                                        {{"tsc", "TSC TE200"}, {"zebra", "Zebra ZD420"}}, "absent",
                                        [&](const std::string& v) { chosen = v; }, 140);
    drop->setParent(&w.owner);
    drop->move(10, 10);
    drop->show();
    Pump();
    // 28 high once it joined the window, which takes a button's base height again.
    EXPECT_EQ(drop->height(), 28);
    EXPECT_EQ(drop->BaseHeight(), 28);
    EXPECT_EQ(drop->Daduz(), "TSC TE200") << "an absent value shows the first option";
    EXPECT_TRUE(drop->Looks().Dropdown);
    drop->click();
    // The menu does not have to be open when click returns, so the test waits for it.
    ASSERT_TRUE(PumpUntil([&] { return DataWindowChrome::OpenMenu(*drop) != nullptr; }, 2000));
    QMenu* menu = DataWindowChrome::OpenMenu(*drop);
    EXPECT_EQ(menu->objectName(), "owner.printer.menu");
    // Triggers the second option directly, with no pointer involved. The choice may be reported
    // only after the menu has closed, hence the wait below.
    menu->actions()[1]->trigger();
    menu->close();
    ASSERT_TRUE(PumpUntil([&] { return !chosen.empty(); }, 2000));
    EXPECT_EQ(chosen, "zebra");
    EXPECT_EQ(drop->Daduz(), "Zebra ZD420");
}

TEST(WindowKit, SwapReplacesTheChildWithTheSameIds) {
    Windows w;
    auto* host = new QWidget(&w.owner);
    for (int i = 0; i < 3; ++i) {
        // Each round builds a cell under the id that the previous round's cell used, so Swap must
        // cope with the old and the new sharing it.
        WindowKit::Swap(*host, [&] {
            return WindowKit::Cell(w.builder, "owner.swap.cell", "Текст " + std::to_string(i), "");
        });
        Pump();
    }
    // Three cells were built and one layout item remains, so the replaced ones do not pile up.
    EXPECT_EQ(host->layout()->count(), 1);
}

}  // namespace
}  // namespace daduz
