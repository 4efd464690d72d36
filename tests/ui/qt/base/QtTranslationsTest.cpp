#include "ui/qt/base/QtTranslations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

#include "ui/qt/QtTestSupport.h"

namespace daduz {
namespace {

// The toolkit's own panels (the file panel, the print dialog) take their texts from Qt's
// catalogues: with the program's language loaded they speak Russian.
TEST(QtTranslationsTest, TheToolkitsPanelsSpeakTheProgramsLanguage) {
    QtTranslations::Follow();
    EXPECT_EQ(QtTranslations::Loaded(), "ru_RU");
    const auto shown = [](const char* context, const char* text) {
        return QCoreApplication::translate(context, text).remove('&').toStdString();
    };
    EXPECT_EQ(shown("QFileDialog", "File &name:"), "Имя файла:");
    EXPECT_EQ(shown("QFileDialog", "Look in:"), "Перейти к:");
    EXPECT_EQ(shown("QPlatformTheme", "Cancel"), "Отмена");
    EXPECT_EQ(shown("QPrintDialog", "Print"), "Печать");
    // The kinds in the file panel's list that Qt's catalogue lacks.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms").toStdString(),
              "Папка");
    EXPECT_EQ(shown("QAbstractFileIconProvider", "Drive"), "Диск");
}

}  // namespace
}  // namespace daduz
