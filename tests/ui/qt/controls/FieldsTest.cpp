/*
 * Tests the text field with its numeric stepper, its search and password looks and its handling of
 * input-method composition. Fields come from the fixture's builder and get their behaviour
 * afterwards, through Numeric for the stepper halves and ChangeLook for everything visual. The
 * tests then click the buttons or send key events to the inner line editor and read the text, the
 * state and the border back from the field. EventGuard's fault count is shared by the whole
 * process, so it is compared with a value taken beforehand.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "core/storage/UiMeasurement.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"

namespace daduz {
namespace {

using namespace testing_controls;

TEST(FieldsTest, TheStepperStepsByTheRulesAndCommitsOnlyAChange) {
    struct Case {
        const char* text;
        const char* prefix;
        bool up;
        const char* result;
        bool commits;
    } cases[] = {
        {"1,5", "probe.size", true, "2,5", true},
        {"1,5", "probe.kerningPt", true, "1,6", true},
        {"0,2", "probe.lineWidthMM", true, "0,3", true},
        {"3", "probe.size", false, "2", true},
        {"abc", "probe.size", true, "abc", false},
        {"", "probe.size", true, "", false},
        {"1e308", "probe.huge", true, "1e308", true},
    };
    for (const Case& k : cases) {
        Controls c;
        int commits = 0;
        UField* field = c.builder.Field("probe.value", "Значение", k.text, "numericField", &c.window);
        // An explicit step, set for the huge row alone; the other rows leave it empty and get the
        // step from the prefix.
        std::optional<double> fixed;
        if (std::string(k.prefix) == "probe.huge")
            fixed = 1e308;
        field->Numeric(k.prefix, fixed, nullptr, [&] { ++commits; });
        field->setGeometry(10, 10, 112, 28);
        ASSERT_NE(field->StepUp(), nullptr);
        (k.up ? field->StepUp() : field->StepDown())->click();
        Pump();
        // Adding 1e308 to 1e308 goes past the largest double, about 1.8e308. The result is not
        // finite, so the text stays and no commit is expected.
        const bool huge = std::string(k.prefix) == "probe.huge";
        EXPECT_EQ(field->Text(), k.result) << k.text << " " << k.prefix;
        EXPECT_EQ(commits, huge ? 0 : int(k.commits)) << k.text;
        // The halves take their ids from the prefix, not from the field, whose own id is
        // probe.value.
        EXPECT_EQ(field->StepUp()->Descriptor().Id(), std::string(k.prefix) + ".up");
    }
    // A step function that throws is recorded once; the field keeps its text.
    Controls c;
    UField* field = c.builder.Field("probe.thrower", "Значение", "1", "numericField", &c.window);
    // The step comes from a function that is called on the click; its exception is counted by
    // EventGuard and does not come out of click().
    field->Numeric("probe.thrower", std::nullopt, []() -> double { throw std::runtime_error("x"); });
    const int64_t faults = EventGuard::Count();
    field->StepUp()->click();
    Pump();
    EXPECT_EQ(field->Text(), "1");
    EXPECT_EQ(EventGuard::Count(), faults + 1);
    // A disabled field does not step.
    field->setEnabled(false);
    // Step reports whether it did anything, so a direct call on a disabled field gives false.
    EXPECT_FALSE(field->Step(1));
}

TEST(FieldsTest, NumericHeightsFollowTheWindowDensity) {
    for (const bool compact : {true, false}) {
        Controls c;
        // Density is set by window id, so this has to be the id under which the fixture registered
        // its window.
        c.styles.SetCompactWindow("probe", compact);
        UField* plain = c.builder.Field("probe.count", "Количество", "1", "numericField", &c.window);
        UField* stepped = c.builder.Field("probe.steps", "Шаги", "1", "numericField", &c.window);
        stepped->Numeric("probe.steps");
        c.window.show();
        Pump();
        EXPECT_EQ(plain->minimumHeight(), compact ? 28 : 24) << compact;
        // A plain numeric field changes between 28 and 24, but one with a stepper stays at 28 in
        // both densities.
        EXPECT_EQ(stepped->minimumHeight(), 28) << compact;
        // The stepper halves share the inner height and are clipped to the rounded edge.
        stepped->resize(112, 28);
        Pump();
        // The height of 28 less 1 for the edge at the top and at the bottom leaves 26, so each
        // half gets 13.
        EXPECT_EQ(stepped->StepUp()->height(), 13);
        ASSERT_TRUE(stepped->StepDown()->Looks().Clip);
        EXPECT_EQ(stepped->StepDown()->Looks().ClipRadius, 6);
    }
}

// The invalid state wins over the focus colour, and a borderless field changes its corners as well
// as its border. The second half checks that the clear button and the placeholder follow the text.
TEST(FieldsTest, BordersSearchAndCorners) {
    Controls c;
    c.ShowActive();
    UField* field = c.builder.Field("probe.name", "Имя", "", "", &c.window);
    field->setGeometry(10, 10, 160, 32);
    field->setFocus(Qt::TabFocusReason);
    Pump();
    ASSERT_EQ(field->State(), "focus");
    EXPECT_EQ(field->BorderColor(),
              Resolved(c.styles, field->Descriptor(), "focus", "focus"));
    // The field still has the focus here, so the error colour must replace the focus colour just
    // checked.
    field->SetInvalid(true);
    EXPECT_EQ(field->BorderColor(), QtPaint::Token("ErrorIcon", "Light"));
    EXPECT_EQ(field->BorderThickness(), 1);
    EXPECT_EQ(field->Radii(), (std::array<double, 4>{7, 7, 7, 7}));
    field->ChangeLook([](UField::Look& l) { l.Borderless = true; });
    // Without a border the first and last radii become 7.5 and the two between them 0.
    EXPECT_EQ(field->Radii(), (std::array<double, 4>{7.5, 0, 0, 7.5}));
    EXPECT_EQ(field->BorderThickness(), 0);

    UField* search = c.builder.Field("probe.search", "Поиск", "", "", &c.window);
    search->ChangeLook([](UField::Look& l) { l.Search = true; });
    search->setGeometry(10, 50, 200, 32);
    ASSERT_NE(search->ClearButton(), nullptr);
    // isHidden reads the button's own flag, so the answer does not depend on whether the field
    // around it is on screen.
    EXPECT_TRUE(search->ClearButton()->isHidden());
    search->SetText("этикетка");
    EXPECT_FALSE(search->ClearButton()->isHidden());
    search->ClearButton()->click();
    Pump();
    EXPECT_EQ(search->Text(), "");
    EXPECT_TRUE(search->ClearButton()->isHidden());
    // Clicking the clear button puts the focus back into the editor, so typing can go on at once.
    EXPECT_TRUE(search->LineEditor()->hasFocus());

    // The placeholder shows only over an empty field, as plain text.
    search->SetPlaceholder("<b>Найти</b>");
    // isVisibleTo asks whether the placeholder would show if the search field did, which again
    // leaves the parents' state out.
    EXPECT_TRUE(search->Placeholder()->isVisibleTo(search));
    EXPECT_EQ(search->Placeholder()->Text(), "<b>Найти</b>");
    search->SetText("x");
    EXPECT_FALSE(search->Placeholder()->isVisibleTo(search));
}

TEST(FieldsTest, EnterDuringACompositionPressesNoDefaultButton) {
    Controls c;
    int pressed = 0;
    UButton* ok = c.builder.Button("probe.ok", "Готово", [&] { ++pressed; }, std::nullopt,
                                   "button", "primary", 32, &c.window);
    ok->setGeometry(10, 100, 100, 32);
    UField* field = c.builder.Field("probe.name", "Имя", "", "", &c.window);
    field->setGeometry(10, 10, 160, 32);
    c.ShowActive();
    field->LineEditor()->setFocus();
    Pump();
    ASSERT_TRUE(field->LineEditor()->hasFocus());

    // An event with preedit text and no commit string opens a composition, which stays open until
    // something ends it.
    QInputMethodEvent preedit(QStringLiteral("при"), {});
    QApplication::sendEvent(field->LineEditor(), &preedit);
    EXPECT_TRUE(field->ImeActive());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field->LineEditor(), &enter);
    Pump();
    // Enter belongs to the composition, so the primary button must not react.
    EXPECT_EQ(pressed, 0);
    // Escape goes to the field and ends the composition; the window stays.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field->LineEditor(), &escape);
    EXPECT_FALSE(field->ImeActive());
    EXPECT_TRUE(c.window.isVisible());
    // Without a composition Enter presses the default button.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field->LineEditor(), &again);
    Pump();
    // A total of 1 shows that this last Enter pressed the button and that the earlier keys did
    // not.
    EXPECT_EQ(pressed, 1);
}

// A key typed into a password field still leaves a trace record, but without the text or the key.
// An ordinary field gets the same key, which shows that the value is normally recorded.
TEST(FieldsTest, TheInputTraceKeepsPasswordsOut) {
    Controls c;
    std::vector<UiTraceRecord> seen;
    UiMeasurement::ObserveForTesting([&](const UiTraceRecord& r) { seen.push_back(r); });
    UField* secret = c.builder.Field("probe.password", "Пароль", "", "", &c.window);
    secret->ChangeLook([](UField::Look& l) { l.Password = true; });
    secret->TraceInputForCheck();
    UField* open = c.builder.Field("probe.open", "Имя", "", "", &c.window);
    open->TraceInputForCheck();
    for (UField* field : {secret, open}) {
        // The event carries the text "a" as well as the key code, because the line editor inserts
        // the text.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(field->LineEditor(), &key);
    }
    // The observer refers to the local vector, so it is removed before that vector goes out of
    // scope.
    UiMeasurement::ObserveForTesting(nullptr);
    int secretRecords = 0, openRecords = 0;
    for (const UiTraceRecord& r : seen) {
        EXPECT_EQ(r.Text("kind"), "field-input-evidence");
        if (r.Text("target") == "probe.password") {
            ++secretRecords;
            EXPECT_EQ(r.Find("value"), nullptr);
            EXPECT_EQ(r.Find("input"), nullptr);
        } else {
            ++openRecords;
            EXPECT_NE(r.Find("value"), nullptr);
        }
    }
    EXPECT_GT(secretRecords, 0);
    EXPECT_GT(openRecords, 0);
    // The key did arrive in the password field, so the record's missing value is not due to an
    // empty one.
    EXPECT_EQ(secret->Text(), "a");
}

// Extreme content and sizes must cause no fault: a million digits exceed the range of a double, so
// the step changes nothing, and a NaN or negative height override must not break layout or
// painting.
TEST(FieldsTest, AMillionCharactersAndDamagedSizes) {
    Controls c;
    const int64_t faults = EventGuard::Count();
    UField* field = c.builder.Field("probe.long", "Текст", std::string(1'000'000, '7'),
                                    "numericField", &c.window);
    field->ChangeLook([](UField::Look& l) { l.MinHeightOverride = NAN; });
    field->ChangeLook([](UField::Look& l) { l.MinHeightOverride = -5; });
    field->Numeric("probe.long");
    field->StepUp()->click();
    Pump();
    EXPECT_EQ(field->Text().size(), 1'000'000u) << "1e999999 is no finite number";
    field->resize(200, 30);
    EXPECT_FALSE(field->grab().isNull());
    EXPECT_EQ(EventGuard::Count(), faults);
}

}  // namespace
}  // namespace daduz
