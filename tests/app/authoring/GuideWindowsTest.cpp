/*
 * Tests the single guide dialog, the guide colour button, the layout window and its preview
 * through the widgets a user works with. Dialogs are shown in a coroutine, and the test pumps the
 * event loop until the window is visible and again until the answer is in. The colour button gets
 * the real popup, which a timer finds and drives once it is open. The guide dialog gives its
 * position back in the unit it was made for, while the layout window converts to millimetres, and
 * the expected numbers follow that difference.
 */
#include "app/authoring/GuideDialog.h"
#include "app/authoring/GuideLayoutWindow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <cmath>
#include <vector>

#include "app/authoring/ColorPopup.h"
#include "authoring/GuideLayout.h"
#include "core/json/JsonReader.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNoGuidesText = "Включите строки, столбцы или поля.";
const std::string kCountMessageText = "Количество: целое число от 1 до 1000.";
const std::string kSizeMessageText = "Размер: от 0 до 1000 мм.";

using namespace testing_controls;

// T cannot be worked out from the window, so callers name it, as in ShowDialog<JsonValue>; W is
// deduced. The pointers have to stay valid until done is set, and out is filled before that.
template <class T, class W>
Task<void> ShowDialog(W* window, UiWindow* owner, std::optional<T>* out, bool* done) {
    *out = co_await window->Show(*owner);
    *done = true;
}

// The real colour popup, run by the test through `drive` while it is open.
GuideColorEditor Popup(UiBuilder& builder, QWidget* owner, std::function<void(ColorPopup&)> drive) {
    // The builder is held by reference and has to outlive the returned function; drive is copied
    // because the timer calls it after this function has returned. The parent widget passed by the
    // button is ignored in favour of owner, where the popup is looked up below.
    return [&builder, owner, drive](const std::string& title, const JsonValue& initial,
                                    const std::function<void(const JsonValue&)>& live, QWidget*) {
        Task<std::optional<JsonValue>> editing = ColorPopup::Edit(builder, nullptr, title, initial, live, owner, nullptr);
        // A zero timer fires on the next turn of the event loop, after Edit has been called, so by
        // then the popup is expected among the owner's children.
        QTimer::singleShot(0, [owner, drive] {
            auto* popup = ChildOf<ColorPopup>(*owner, "author-color");
            // ASSERT_NE returns from the function it stands in, so it needs one without a result;
            // here it leaves the timer's lambda and drive is not called.
            ASSERT_NE(popup, nullptr);
            drive(*popup);
        });
        return editing;
    };
}

std::string Code(const JsonValue& color) { return ColorCodes::Code(ColorCodes::Read(color)); }

class GuideWindowsTest : public testing::Test {
  protected:
    void SetUp() override {
        c.context.SetDialogHost(&dialogs);
        c.ShowActive();
    }
    // A vertical guide in the default colour; the tests vary the position and, through the dialog,
    // the orientation.
    GuideRules::Draft Draft(double position) {
        GuideRules::Draft d;
        d.Orientation = "vertical";
        d.Position = position;
        d.Color = GuideRules::DefaultColor();
        return d;
    }
    Controls c{"editor"};
    // Built from c.builder, so it has to be declared after c and is destroyed before it.
    QtDialogs dialogs{c.builder};
};

TEST_F(GuideWindowsTest, TheGuideDialogKeepsAnUnchangedPositionAndRefusesWhatDoesNotRead) {
    struct Case {
        const char* typed;  // nullptr: left as shown
        double position;    // of the draft back, in the unit
    };
    // The stored 12.34 is shown as 12. Leaving or retyping 12 has to give back 12.34, since the
    // text is the one shown; rounding on a plain confirmation would move the guide. A different
    // text is taken as typed, with a comma as the decimal mark.
    for (const Case& k : {Case{nullptr, 12.34}, Case{"12", 12.34}, Case{"13", 13}, Case{"-2,5", -2.5}}) {
        SingleGuideWindow window(c.builder, true, Draft(12.34), "mm", nullptr);
        std::optional<GuideRules::Draft> out;
        bool done = false;
        Start(ShowDialog<GuideRules::Draft>(&window, &c.window, &out, &done));
        PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
        EXPECT_EQ(window.Position()->Text(), "12");
        if (k.typed)
            window.Position()->SetQText(k.typed);
        window.Apply()->click();
        PumpUntil([&] { return done; }, 2000);
        ASSERT_TRUE(out) << (k.typed ? k.typed : "unchanged");
        EXPECT_DOUBLE_EQ(out->Position, k.position);
    }

    // Built with false, the dialog adds a new guide, as the caption of its button shows, and its
    // unit is inches.
    SingleGuideWindow window(c.builder, false, Draft(0), "in", nullptr);
    std::optional<GuideRules::Draft> out;
    bool done = false;
    Start(ShowDialog<GuideRules::Draft>(&window, &c.window, &out, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    EXPECT_EQ(window.Apply()->Daduz(), "Добавить");
    // The last two could get past a lenient number parser: 1e400 is too large for a double and nan
    // is not finite. A refusal keeps the dialog open and marks the field.
    for (const char* bad : {"", "abc", "1e400", "nan"}) {
        window.Position()->SetQText(bad);
        window.Apply()->click();
        Pump();
        EXPECT_TRUE(window.Window()->isVisible()) << bad;
        EXPECT_TRUE(window.Position()->Invalid()) << bad;
        EXPECT_EQ(window.Note()->Text()->Text(), "Введите число") << bad;
        EXPECT_FALSE(window.ErrorLine()->isHidden()) << bad;
    }
    // Typing again clears the mark.
    window.Position()->SetQText("1,5");
    EXPECT_FALSE(window.Position()->Invalid());
    EXPECT_TRUE(window.Note()->isHidden());
    // The last segment is the horizontal one, as the ids compared below confirm.
    window.Orientation()->findChildren<UButton*>().back()->click();
    EXPECT_EQ(window.Current().Orientation, "horizontal");
    // Checks both directions at once: the horizontal segment is selected and no other one is.
    for (UButton* segment : window.Orientation()->findChildren<UButton*>())
        EXPECT_EQ(segment->Selected(), segment->Descriptor().Id() == "guide-dialog.orientation.horizontal");
    window.Apply()->click();
    PumpUntil([&] { return done; }, 2000);
    ASSERT_TRUE(out);
    // Typed as 1,5 inches and given back as 1.5, not as millimetres.
    EXPECT_DOUBLE_EQ(out->Position, 1.5);
    EXPECT_EQ(out->Orientation, "horizontal");
}

TEST_F(GuideWindowsTest, TheColourButtonTakesBackItsLivePreviewOnCancel) {
    for (bool accept : {false, true}) {
        std::vector<std::string> seen;
        // The button and the test share this holder: the button writes the colour into it, and the
        // test reads it from the change callback and after the popup has closed.
        auto color = std::make_shared<JsonValue>(GuideRules::DefaultColor());
        UButton* button = GuideColorButton::Make(
            c.builder, "guide-dialog", color,
            Popup(c.builder, &c.window,
                  [&](ColorPopup& popup) {
                      popup.Pick({1, 0, 0, 1});
                      popup.Pick({0, 1, 0, 1});
                      accept ? popup.ApplyButton()->click() : popup.Cancel();
                  }),
            nullptr, [&] { seen.push_back(Code(*color)); });
        button->click();
        // Two live colours, then the final one once the popup has closed.
        PumpUntil([&] { return seen.size() >= 3; }, 3000);
        // Two picks and one closing change. On cancel the third is the starting blue put back, on
        // accept it is the green chosen last.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen.front(), "#FF0000") << "the live colour reaches the holder";
        EXPECT_EQ(Code(*color), accept ? "#00FF00" : "#2E7AF2");
        // The patch on the button has to agree with the holder, or the button would go on showing
        // a colour that was cancelled.
        const QColor swatch = *button->Looks().Swatch;
        EXPECT_EQ(swatch.rgb(), (accept ? QColor(0, 255, 0) : QColor(0x2E, 0x7A, 0xF2)).rgb());
        // Its callback refers to seen, which ends with this round, so the button is deleted before
        // that.
        delete button;
    }
}

TEST_F(GuideWindowsTest, TheLayoutFormChecksAsItIsTypedAndPreviewsTheGuides) {
    GuideLayoutWindow window(c.builder, 58, 40, "mm", nullptr);
    EXPECT_EQ(window.Caption()->Text(), "Как будет на этикетке, 58 × 40 мм");
    // Sizes carry their unit in the caption, counts none.
    EXPECT_EQ(window.Field("columnWidthMM")->accessibleName().toStdString(), "Ширина, мм");
    EXPECT_EQ(window.Field("gapY")->accessibleName().toStdString(), "Интервал, мм");
    EXPECT_EQ(window.Field("right")->accessibleName().toStdString(), "Справа, мм");
    EXPECT_EQ(window.Field("rows")->accessibleName().toStdString(), "Количество");
    // Opening values: one column and margins of 5 make four guides.
    EXPECT_EQ(window.Field("top")->Text(), "5");
    EXPECT_EQ(window.Preview()->Guides().Size(), 4u);
    EXPECT_TRUE(window.Apply()->isEnabled());

    // key is the field typed into and faulty the one expected to carry the note; they are kept
    // apart because a fault may be shown at another field.
    struct Case {
        const char* key;
        const char* text;
        const char* faulty;
        std::string message;
    };
    // Values just outside each limit: a fraction and 0 for a count, -1 and 1001 for a size.
    const Case cases[] = {
        {"columns", "2,5", "columns", kCountMessageText},
        {"columns", "0", "columns", kCountMessageText},
        {"gapX", "-1", "gapX", kSizeMessageText},
        {"top", "1001", "top", kSizeMessageText},
    };
    for (const Case& k : cases) {
        // The old text goes back in after each case, so the next one starts from a valid form and
        // shows its own fault alone.
        const QString before = window.Field(k.key)->QText();
        window.Field(k.key)->SetQText(k.text);
        EXPECT_TRUE(window.Field(k.faulty)->Invalid()) << k.text;
        EXPECT_EQ(window.Note(k.faulty)->Text()->Text(), k.message) << k.text;
        EXPECT_EQ(window.ErrorLine()->Text(), k.message) << k.text;
        EXPECT_FALSE(window.Apply()->isEnabled()) << k.text;
        // A faulty form previews nothing rather than the last valid guides.
        EXPECT_EQ(window.Preview()->Guides().Size(), 0u) << k.text;
        window.Field(k.key)->SetQText(before);
        EXPECT_FALSE(window.Field(k.faulty)->Invalid()) << k.text;
    }
    // Three columns of 25 mm with margins do not fit 58 mm: shown at the width.
    window.Field("columns")->SetQText("3");
    // Three times 25 is 75 mm, more than the whole label, let alone the 48 mm left between the two
    // margins of 5.
    window.Field("columnWidthMM")->SetQText("25");
    EXPECT_EQ(window.Note("columnWidthMM")->Text()->Text(), "Столбцы не помещаются: 3 × 25 мм шире этикетки");
    EXPECT_FALSE(window.Apply()->isEnabled());
    // Automatic width with a gap of 2: margins, then the inner column edges.
    window.Field("columnWidthMM")->SetQText("0");
    window.Field("gapX")->SetQText("2");
    EXPECT_TRUE(window.Apply()->isEnabled());
    // Horizontal guides are left out; the vertical ones keep the order in which the layout made
    // them, since they are compared by index.
    std::vector<double> vertical;
    for (const JsonValue& g : window.Preview()->Guides().Items())
        if (g.Find("orientation")->AsString() == "vertical")
            vertical.push_back(*g.Find("positionMM")->ToDouble());
    ASSERT_EQ(vertical.size(), 6u);
    // Between the margins lie 58 - 10 = 48 mm. Two gaps of 2 leave 44, so a column is 14 2/3 wide:
    // the first ends at 19 2/3, the second runs from 21 2/3 to 36 1/3, the third starts at 38 1/3.
    // The margins 5 and 53 come first.
    const double expected[] = {5, 53, 5 + 14.0 + 2 / 3.0, 7 + 14.0 + 2 / 3.0, 36 + 1 / 3.0, 38 + 1 / 3.0};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(vertical[i], expected[i], 1e-9) << i;

    // The stepper steps a count by one.
    window.Field("columns")->StepUp()->click();
    EXPECT_EQ(window.Field("columns")->Text(), "4");

    // Every section off: nothing to make.
    for (const char* flag : {"columnsEnabled", "marginsEnabled"})
        window.Toggle(flag)->click();
    EXPECT_FALSE(window.Toggle("columnsEnabled")->Selected());
    EXPECT_EQ(window.ErrorLine()->Text(), kNoGuidesText);
    EXPECT_FALSE(window.Apply()->isEnabled());
    // With the margins off, the one row spans the full height of the label.
    window.Toggle("rowsEnabled")->click();
    EXPECT_EQ(window.Preview()->Guides().Size(), 2u);  // 0 and the label's height
    EXPECT_TRUE(window.Apply()->isEnabled());
}

TEST_F(GuideWindowsTest, TheLayoutFormReadsCentimetresAndHandsBackMillimetres) {
    GuideLayoutWindow window(c.builder, 100, 50, "cm", nullptr);
    // The same opening margin of 5 mm as in the millimetre form, shown as 0,5 cm.
    EXPECT_EQ(window.Field("left")->Text(), "0,5");
    window.Field("left")->SetQText("1,5");
    window.Field("columnWidthMM")->SetQText("2");
    // In centimetres a size steps by 0,1, so 2 becomes 2,1; a count steps by a whole one.
    window.Field("columnWidthMM")->StepUp()->click();
    EXPECT_EQ(window.Field("columnWidthMM")->Text(), "2,1");
    std::optional<JsonValue> out;
    bool done = false;
    Start(ShowDialog<JsonValue>(&window, &c.window, &out, &done));
    PumpUntil([&] { return window.Window()->isVisible(); }, 2000);
    window.Apply()->click();
    PumpUntil([&] { return done; }, 2000);
    ASSERT_TRUE(out);
    EXPECT_DOUBLE_EQ(*out->Find("left")->ToDouble(), 15);
    // Compared with a tolerance because 2.1 has no exact binary form and times ten may miss 21 by
    // a rounding error, while 1.5 times ten is exact.
    EXPECT_NEAR(*out->Find("columnWidthMM")->ToDouble(), 21, 1e-9);
}

TEST_F(GuideWindowsTest, ThePreviewDrawsTheGuidesInTheirColourInsideTheLabel) {
    GuidePreview preview(c.builder.Styles(), 58, 40);
    preview.resize(400, 300);
    // The first guide lies in the middle of the 58 mm width; the second, at 80 mm, is beyond the
    // 40 mm height.
    preview.Show(JsonReader::Parse(R"([{"orientation": "vertical", "positionMM": 29},
                                       {"orientation": "horizontal", "positionMM": 80}])"),
                 QColor(0x2E, 0x7A, 0xF2));
    QImage image(preview.size(), QImage::Format_RGB32);
    // Black is neither the guide colour nor the white of the label, so a pixel the preview left
    // unpainted cannot pass for either.
    image.fill(Qt::black);
    preview.render(&image);
    const QRectF label = preview.LabelRect();
    EXPECT_NEAR(label.width() / label.height(), 58.0 / 40, 1e-9);
    // Scales millimetres to pixels: 29 of 58 mm is half of the label's width, counted from its
    // left edge.
    const int x = int(std::nearbyint(label.left() + 29 * label.width() / 58));
    EXPECT_EQ(image.pixel(x, int(label.center().y())), QColor(0x2E, 0x7A, 0xF2).rgb());
    // Three pixels to the side the label is white again, so the guide is a thin line and not a
    // band.
    EXPECT_EQ(image.pixel(x + 3, int(label.center().y())), QColor(Qt::white).rgb());
    // The guide beyond the label's height is cut off at its edge.
    EXPECT_NE(image.pixel(x, int(label.bottom()) + 4), QColor(0x2E, 0x7A, 0xF2).rgb());
}

}  // namespace
}  // namespace daduz
