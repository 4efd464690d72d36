#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app/templates/ValueForms.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "templates/TemplatesTestSupport.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;
using Result = std::optional<std::optional<JsonValue>>;

// Searches the descendants of visible top-level windows only, so a closed form that still exists
// cannot be mistaken for a newer one with the same ids. A widget with the right id but another
// type is passed over, and the result is null if nothing fits.
template <class T = QWidget>
T* ById(const std::string& id) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            // Null for widgets without a binding, hence the check before the descriptor is read.
            const WidgetBinding* b = WidgetBinding::Of(w);
            if (b && b->Descriptor().Id() == id)
                if (auto* typed = dynamic_cast<T*>(w))
                    return typed;
        }
    }
    return nullptr;
}

QtDialogWindow* Shown(const std::string& title) {
    return Windows::Shown(title);
}

// Joins visible labels one per line, so callers look for a fragment and do not depend on label
// order.
std::string Texts(QWidget& window) {
    std::string text;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisible())
            text += label->text().toStdString() + "\n";
    return text;
}

// The caption must match exactly and the button must be visible; otherwise the result is null,
// which callers dereference unless they assert first.
UButton* Button(QWidget& window, const std::string& caption) {
    for (UButton* b : window.findChildren<UButton*>())
        if (b->isVisible() && b->Daduz() == caption)
            return b;
    return nullptr;
}

// The coroutine writes to result_ by reference, so no form may outlive the fixture. Members die in
// reverse order: the result, then the windows, then the folder that holds the profile.
class ValueFormsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::MakeProfile(folder_.path().toStdString()); }
    // Closes forms left open, for instance by a failed assertion, and pumps their closing events
    // while result_ and the profile still exist. Only then is the profile dropped.
    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(top); d && d->isVisible())
                d->Close();
        Pump();
        test::DropProfile();
    }

    // The id, values, fields, validator and unit are taken by value so that they live in the
    // coroutine frame after Open has returned. The references must point to objects that outlast
    // the form, here the fixture's members.
    static Task<void> Edit(UiBuilder& ui, UiWindow& owner, std::string id, JsonValue values,
                           std::vector<ValueForms::Field> fields, ValueFormRules::Validate validate,
                           std::optional<std::string> unit, double scale, Result& out) {
        Task<std::optional<JsonValue>> run = ValueForms::Edit(ui, owner, id, "Параметры", values,
                                                              fields, validate, unit, scale);
        // The assignment fills the outer optional even when the form gave no values. An empty
        // outer one means the form is still open, an empty inner one that it was cancelled.
        out = co_await std::move(run);
    }

    // A form open over the stand-in main window.
    QtDialogWindow* Open(const std::string& id, const std::string& values,
                         std::vector<ValueForms::Field> fields,
                         std::optional<std::string> unit = std::nullopt, double scale = 1,
                         ValueFormRules::Validate validate = {}) {
        // Without this, a second form in the same test would seem answered at once by the first
        // one's result.
        result_.reset();
        Start(Edit(w_.builder, w_.owner, id, JsonReader::Parse(values), std::move(fields),
                   std::move(validate), std::move(unit), scale, result_));
        QtDialogWindow* window = nullptr;
        // A timeout records a failure but does not stop the test, and null is returned, so callers
        // assert on the window before using it.
        EXPECT_TRUE(PumpUntil([&] { return (window = Shown("Параметры")) != nullptr; }));
        Pump();
        return window;
    }

    QTemporaryDir folder_;
    Windows w_;
    Result result_;
};

TEST_F(ValueFormsTest, ATemplateFormAsksBeforeItsChangesAreLostAndSavesWithCtrlS) {
    const std::vector<ValueForms::Field> fields{{"widthMM", "Ширина, мм", "number"},
                                                {"heightMM", "Высота, мм", "number"},
                                                {"shape", "Форма: roundedRectangle / ellipse / circle", "text"}};
    // The label's own settings, as the size forms edit them.
    JsonValue label = *ElementOperations::Blank(58, 40).Find("daduz");
    // No field edit touches the shape, so it must come back unchanged in the final comparison.
    label.Set("shape", JsonValue::String("ellipse"));
    const std::string values = JsonWriter::Compact(label);
    // Scale 10 shows stored millimetres as centimetres: 58 is displayed as 5.8, and an entered 6
    // is stored as 60.
    QtDialogWindow* window = Open("template-size", values, fields, std::string("см"), 10);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(Button(*window, "Сохранить"), nullptr);
    auto* width = ById<UField>("template-size.fields.widthMM");
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->Text(), "5.8");
    // The wide form shows its label.
    auto* preview = window->findChild<QLabel*>("template-size.preview");
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(preview->pixmap().isNull());
    // Only the change is compared, not a fixed pixel size: going from 5.8 to 6 cm at the same
    // height must widen the picture.
    const int before = preview->pixmap().width();

    width->SetText("6");
    Pump();
    EXPECT_GT(preview->pixmap().width(), before);
    window->close();
    ASSERT_TRUE(PumpUntil([] { return Shown("Несохранённые изменения") != nullptr; }));
    QtDialogWindow* question = Shown("Несохранённые изменения");
    EXPECT_NE(Texts(*question).find("Сохранить параметры шаблона?"), std::string::npos) << Texts(*question);
    // Cancelling the question returns to the form, so the window stays visible and result_ stays
    // empty.
    Button(*question, "Отмена")->click();
    Pump();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(result_);

    // An invalid entry asks only whether to discard.
    width->SetText("abc");
    Pump();
    EXPECT_FALSE(Button(*window, "Сохранить")->isEnabled());
    window->close();
    ASSERT_TRUE(PumpUntil([] { return Shown("Несохранённые изменения") != nullptr; }));
    question = Shown("Несохранённые изменения");
    EXPECT_NE(Texts(*question).find("В параметрах есть ошибка"), std::string::npos) << Texts(*question);
    Button(*question, "Вернуться к правке")->click();
    Pump();
    ASSERT_TRUE(window->isVisible());

    // Ctrl+S saves what reads: exactly 60 mm, the height untouched as given.
    width->SetText("6");
    Pump();
    // The key goes to the field's inner editor, where the focus would be while typing, so the
    // shortcut has to work from there.
    QTest::keyClick(width->Editor(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return result_.has_value(); }));
    ASSERT_TRUE(*result_);
    JsonValue expected = label;
    expected.Set("widthMM", JsonValue::Integer(60));
    EXPECT_EQ(**result_, expected);
    // Comparing the written text also pins how the number is spelled, so a height of 40 must not
    // come back as 40.0.
    EXPECT_EQ(JsonWriter::Compact(*(*result_)->Find("heightMM")), JsonWriter::Compact(*label.Find("heightMM")));
}

TEST_F(ValueFormsTest, APlainFormClosesOnCancelWithoutAsking) {
    const std::vector<ValueForms::Field> fields{{"name", "Название товара", "text"},
                                                {"count", "Количество", "integer"},
                                                {"marked", "Маркировка", "boolean"},
                                                {"encoding", "Кодировка", "text"}};
    // Refusal is signalled by throwing; the form answers by disabling its apply button. The name
    // key must be present, as Find's result is dereferenced unchecked.
    const auto validate = [](const JsonValue& v) {
        if (v.Find("name")->AsString().empty())
            throw InvalidDataError("Введите название товара");
    };
    // The input has no "marked" key, so one click on that button must add it as true.
    QtDialogWindow* window =
        Open("honest-codes-name", R"({"name":"Молоко","count":2,"encoding":"auto"})", fields,
             std::nullopt, 1, validate);
    ASSERT_NE(window, nullptr);
    UButton* apply = Button(*window, "Применить");
    ASSERT_NE(apply, nullptr);
    auto* name = ById<UField>("honest-codes-name.fields.name");
    ASSERT_NE(name, nullptr);
    name->SetText("");
    Pump();
    EXPECT_FALSE(apply->isEnabled());
    name->SetText("Кефир");
    ById<UField>("honest-codes-name.fields.count")->SetText(" 42 ");
    ById<UButton>("honest-codes-name.fields.marked")->click();
    Pump();
    ASSERT_TRUE(apply->isEnabled());
    // The form holds valid, unsaved edits at this point, which is what makes the missing question
    // below meaningful.
    Button(*window, "Отмена")->click();
    ASSERT_TRUE(PumpUntil([&] { return result_.has_value(); }));
    EXPECT_EQ(*result_, std::nullopt);
    EXPECT_EQ(Shown("Несохранённые изменения"), nullptr);

    window = Open("honest-codes-name", R"({"name":"Молоко","count":2,"encoding":"auto"})", fields,
                  std::nullopt, 1, validate);
    ASSERT_NE(window, nullptr);
    // An "integer" field refuses a fraction, whereas " 42 " with spaces around it is read as 42.
    ById<UField>("honest-codes-name.fields.count")->SetText("4.2");
    Pump();
    EXPECT_FALSE(Button(*window, "Применить")->isEnabled());
    ById<UField>("honest-codes-name.fields.count")->SetText(" 42 ");
    ById<UButton>("honest-codes-name.fields.marked")->click();
    Pump();
    Button(*window, "Применить")->click();
    ASSERT_TRUE(PumpUntil([&] { return result_.has_value(); }));
    ASSERT_TRUE(*result_);
    // The whole object is compared: the untouched name and encoding must survive beside the new
    // count and mark.
    EXPECT_EQ(**result_,
              JsonReader::Parse(R"({"name":"Молоко","count":42,"encoding":"auto","marked":true})"));
    EXPECT_EQ(JsonWriter::Compact(*(*result_)->Find("count")), "42");
}

}  // namespace
}  // namespace daduz
