// A change of interface language over two open windows: bound captions, field names and
// menu row captions are written in place (the same widgets), a text the program set itself
// is left alone, and an unknown language changes nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include "WindowsFixture.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/MenuCaptions136.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::Windows;

// The table is read once per process, before any builder subscribes.
struct Translations {
    QTemporaryDir folder;
    Translations() {
        UiLanguage::ResetForTesting();
        const QString path = folder.filePath("Interface translations.json");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"ru":{"Печать":"Напечатать","Имя шаблона":"Название шаблона",)"
                   R"("Копировать":"Копировать строку"},"en":{"Печать":"Print"}})");
        file.close();
        UiLanguage::Load(path.toStdString());
    }
    ~Translations() { UiLanguage::ResetForTesting(); }
};

struct Texts {
    UButton* button;
    UField* field;
    UDaduz* row;
    UDaduz* plainRow;
};

Texts Build(UiBuilder& builder, QWidget& window, const std::string& id) {
    Texts t{
        builder.Button(
            id + ".print", "Печать", [] {}, std::nullopt, "button", "", 32, &window),
        builder.Field(id + ".name", "Имя шаблона", "", "", &window),
        MenuCaptions136::Daduz(builder, id + ".menu.copy", "Копировать"),
        builder.Daduz(id + ".menu.paste", "Копировать", "", std::nullopt, "rowCaption", &window)};
    t.row->setParent(&window);
    return t;
}

TEST(LanguageSwitch, RewritesBoundTextsInEveryOpenWindowInPlace) {
    Translations translations;
    Windows w;
    QtWindow second;
    w.context.Window(second, "second");
    second.show();
    const Texts one = Build(w.builder, w.owner, "owner");
    const Texts two = Build(w.builder, second, "second");
    for (const Texts* t : {&one, &two}) {
        EXPECT_EQ(t->button->Daduz(), "Напечатать") << "from the ru table";
        EXPECT_EQ(t->field->accessibleName().toStdString(), "Название шаблона");
        EXPECT_EQ(t->row->Text(), "Копировать строку") << "a menu caption made to follow";
        EXPECT_EQ(t->plainRow->Text(), "Копировать") << "row captions are not bound otherwise";
    }
    // The program's own text stays through a change, until it is the binder's again.
    two.button->SetDaduz("Печать сейчас");
    const QWidget* before[] = {one.button, one.field, one.row, two.button, two.field, two.row};

    for (const char* code : {"en", "de", "system"}) {
        UiLanguage::Set(code);
        Pump();
        EXPECT_EQ(one.button->Daduz(), "Напечатать") << code << ": texts stay the ru table's";
        EXPECT_EQ(two.button->Daduz(), "Печать сейчас") << code;
        EXPECT_EQ(two.field->accessibleName().toStdString(), "Название шаблона") << code;
        EXPECT_EQ(two.row->Text(), "Копировать строку") << code;
    }
    // Set back to the binder's text, the button follows the language again.
    two.button->SetDaduz("Напечатать");
    UiLanguage::Set("ru");
    EXPECT_EQ(two.button->Daduz(), "Напечатать");
    const QWidget* after[] = {one.button, one.field, one.row, two.button, two.field, two.row};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(before[i], after[i]) << "nothing rebuilt";

    for (const char* bad : {"EN", "pt-br", ""}) {
        try {
            UiLanguage::Set(bad);
            ADD_FAILURE() << bad;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Неизвестный язык") << bad;
        }
    }
    EXPECT_EQ(UiLanguage::Current(), "ru");
    second.Close();
}

}  // namespace
}  // namespace daduz
