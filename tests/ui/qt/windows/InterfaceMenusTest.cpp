#include "ui/qt/windows/InterfaceMenus.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::Windows;

TEST(InterfaceMenusTest, AnOpenPanelClosesOnEscapeOrAPressOutsideAndNothingElseChanges) {
    Windows w;
    auto* layout = new QVBoxLayout(&w.owner);
    InterfaceMenus menus(w.builder, w.owner, "editor");
    menus.Strip()->hide();
    layout->addWidget(menus.Strip());
    auto* field = new QLineEdit(&w.owner);
    auto* button = new QPushButton("Кнопка", &w.owner);
    auto* panel = new QWidget(&w.owner);
    auto* inPanel = new QPushButton("Пункт", panel);
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addWidget(panel);
    Pump();
    EXPECT_FALSE(menus.Strip()->isVisible()) << "the strip is in the layout and hidden";
    EXPECT_EQ(menus.Strip()->parentWidget(), &w.owner);

    // No open panel: Escape and presses reach their targets.
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    field->setFocus();
    QTest::keyClicks(field, "ab");
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(field->text(), "ab");

    // A press inside the panel keeps it; a press elsewhere closes it and still clicks.
    menus.SetOpenPanel(panel);
    QTest::mouseClick(inPanel, Qt::LeftButton);
    EXPECT_EQ(menus.OpenPanel(), panel);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(menus.OpenPanel(), nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(clicks, 2) << "the press goes on to its target";

    panel->show();
    menus.SetOpenPanel(panel);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(menus.OpenPanel(), nullptr);
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace daduz
