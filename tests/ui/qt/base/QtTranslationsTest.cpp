#include "ui/qt/base/QtTranslations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>

#include <set>
#include <string>

#include "ui/qt/QtTestSupport.h"

namespace daduz {
namespace {

// The toolkit's own file panel, as the program opens it, speaks Russian with the program.
TEST(QtTranslationsTest, TheToolkitsFilePanelSpeaksTheProgramsLanguage) {
    QtTranslations::Follow();
    EXPECT_EQ(QtTranslations::Loaded(), "ru_RU");
    QFileDialog panel(nullptr, "Сохранить этикетку");
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    std::set<std::string> shown;
    for (const QLabel* label : panel.findChildren<QLabel*>())
        shown.insert(label->text().remove('&').toStdString());
    for (const QAbstractButton* button : panel.findChildren<QAbstractButton*>())
        shown.insert(button->text().remove('&').toStdString());
    for (const char* text : {"Имя файла:", "Отмена", "Сохранить"})
        EXPECT_TRUE(shown.count(text)) << text;
    for (const char* text : {"File name:", "Cancel", "Save", "Look in:"})
        EXPECT_FALSE(shown.count(text)) << text;
}

}  // namespace
}  // namespace daduz
