/*
 * Builds the design kit's painted controls over a live window and reads back sizes, tokens,
 * repaint counts and single pixels. Each test makes its own `Windows` fixture, takes the styles
 * from it and hangs its widgets on that fixture's owner window. Layout and theme changes are
 * followed by a pump before the results are read, because Qt lays out and repaints from queued
 * events. Colours are compared with the token's value for the named theme, so a test follows the
 * palette when it changes.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QVBoxLayout>

#include <limits>

#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/DesignKit.h"
#include "CutTexts.h"
#include "WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// Asks for an exact width whatever the font or style, so the layout tests can expect plain pixel
// numbers.
class Hinted final : public QWidget {
  public:
    explicit Hinted(int width) : width_(width) {}
    QSize sizeHint() const override { return {width_, 20}; }

  private:
    int width_;
};

// Painted text is a label to assistive technology: its whole text, even where the width
// cuts what is drawn, and the new text once it changes.
TEST(DesignKit, TokenTextReadsAsAPlainLabel) {
    Windows w;
    auto* text = new TokenText(w.styles, "Text", "Версии появляются после сохранения.", 13, &w.owner);
    text->setGeometry(0, 0, 40, 20);
    text->show();
    QAccessibleInterface* peer = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->role(), QAccessible::StaticText);
    EXPECT_EQ(peer->text(QAccessible::Name).toStdString(), "Версии появляются после сохранения.");
    // The same peer is asked again, so it has to follow the control. The tags come back as typed
    // characters: the text is never read as markup.
    text->SetText("<b>Нет</b> версий");
    EXPECT_EQ(peer->text(QAccessible::Name).toStdString(), "<b>Нет</b> версий");
}

// A list row is 52 high whatever its texts: a name or state longer than the row is cut with
// "…" at the row's edge, never run past it, in a list as narrow as the printers' one.
TEST(DesignKit, AListRowCutsItsTextsAtItsOwnEdge) {
    Windows w;
    struct Case {
        const char* name;
        std::string title;
        std::string state;
        int width;
        bool cut;
    };
    // Used at two widths below: cut at 280 and whole at 600, so the cut follows the room and not
    // the text's length.
    const std::string longState = "Другое подключение, этикетки, не проверено, соседний склад";
    const Case cases[] = {
        {"short", "Office", "USB, листы, готов", 280, false},
        {"long state", "Office", longState, 280, true},
        {"long name", "Xprinter XP-365B в соседнем складском помещении", "USB, этикетки, готов", 280, true},
        {"long state, wide list", "Office", longState, 600, false},
    };
    for (const Case& c : cases) {
        // On the stack although it has a parent: it is destroyed at the end of each pass, before
        // `w`, and takes itself off the owner's children then.
        QWidget list(&w.owner);
        auto* rows = new QVBoxLayout(&list);
        rows->setContentsMargins(0, 0, 0, 0);
        // Leaves the spare part of the 400 pixels below the row, so the height measured is the
        // row's own.
        rows->setAlignment(Qt::AlignTop);
        UButton* row = DesignKit::ListRow(w.builder, std::string("kit.row.") + c.name, "print", c.title,
                                          c.state, [] {}, false, std::string("OkIcon"));
        rows->addWidget(row);
        list.setGeometry(0, 0, c.width, 400);
        list.show();
        Pump();
        EXPECT_EQ(row->width(), c.width) << c.name;
        EXPECT_EQ(row->height(), 52) << c.name;
        // One flag for the row's texts together: "long name" expects true for its title alone,
        // while its state fits.
        bool cut = false;
        for (TokenText* text : row->findChildren<TokenText*>()) {
            (void)text->grab();
            cut = cut || text->Cut();
            EXPECT_TRUE(testing_windows::InsideParents(*text, list)) << c.name << ": " << text->Text();
        }
        EXPECT_EQ(cut, c.cut) << c.name;
    }
}

TEST(DesignKit, ProgressBarsClampTheirShare) {
    Windows w;
    KitProgress* bar = DesignKit::ProgressBar(w.styles, &w.owner);
    bar->setGeometry(10, 10, 200, 6);
    bar->show();
    // NaN fails every ordered comparison, so it can slip through a clamp made of them; the bar has
    // to turn it into 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [in, out] :
         {std::pair{nan, 0.0}, std::pair{-1.0, 0.0}, std::pair{2.0, 1.0}, std::pair{0.25, 0.25}}) {
        DesignKit::SetProgress(*bar, in);
        EXPECT_EQ(bar->Fraction(), out) << in;
    }
    // The loop's last case leaves the share at 0.25, so 50 of the 200 pixels are filled: x 20 lies
    // in the fill, x 120 on the bare track.
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 3).name(), QtPaint::Token("Fill", "Light").name());
    EXPECT_EQ(image.pixelColor(120, 3).name(), QtPaint::Token("Line", "Light").name());
}

TEST(DesignKit, BannersNotesAndDots) {
    Windows w;
    auto* column = new QVBoxLayout(&w.owner);
    TokenBox* empty = DesignKit::Banner(w.styles, true, "");
    TokenBox* full = DesignKit::Banner(w.styles, false, "Часть ячеек пуста");
    auto* note = new FieldNote(w.styles);
    auto* grey = new Dot(w.styles, "Grey");
    for (QWidget* widget : std::initializer_list<QWidget*>{empty, full, note, grey})
        column->addWidget(widget);
    // A layout shows its new children through a queued call, but not those hidden explicitly.
    // Before this pump the full banner would not be visible yet, and the empty one would prove
    // nothing.
    Pump();
    EXPECT_FALSE(empty->isVisible()) << "an empty banner is hidden for good";
    EXPECT_TRUE(full->isVisible());
    EXPECT_EQ(full->Background(), "WarnBack");

    // An empty text hides the note and the next text brings it back, unlike the banner, which is
    // made once with its text.
    note->Ok("");
    EXPECT_FALSE(note->isVisible());
    note->Ok("Коды проверены");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->Icon()->Icon(), "check");
    EXPECT_EQ(note->Icon()->Token(), "OkIcon");
    EXPECT_EQ(note->Text()->Token(), "OkText");
    note->Error("Нет кода");
    EXPECT_EQ(note->Text()->Token(), "ErrorText");

    // "Grey" is the same colour in both themes, so the literal is compared instead of a token's
    // value.
    for (const char* theme : {"Light", "Dark"}) {
        w.styles.SetTheme(theme);
        Pump();
        EXPECT_EQ(grey->grab().toImage().pixelColor(4, 4).name(), "#8e8e93") << theme;
    }
}

TEST(DesignKit, TokenControlsRepaintOnceOnAThemeSwitch) {
    Windows w;
    auto* column = new QVBoxLayout(&w.owner);
    auto* box = new TokenBox(w.styles, "Panel", std::string("FieldLine"), 6);
    auto* text = new TokenText(w.styles, "Text", "Этикетка", 13);
    auto* icon = new TokenIcon(w.styles, "check", "Icon", 16);
    auto* dot = new Dot(w.styles, "Fill");
    auto* hidden = new TokenBox(w.styles, "Panel", std::nullopt, 0);
    // Hidden before the layout takes it, so the layout does not show it and it can stand for a
    // control that was never on screen.
    hidden->hide();
    box->setMinimumSize(60, 30);
    for (QWidget* widget : std::initializer_list<QWidget*>{box, text, icon, dot, hidden})
        column->addWidget(widget);
    Pump();
    w.styles.SetTheme("Gray");
    Pump();
    EXPECT_EQ(box->grab().toImage().pixelColor(30, 15).name(), QtPaint::Token("Panel", "Light").name())
        << "Gray paints with the Light tokens";
    // Read after the Gray switch and the grab, so whatever those added is already counted and the
    // Dark switch alone must add exactly one.
    const int before[] = {box->Repaints(), text->Repaints(), icon->Repaints(), dot->Repaints()};
    w.styles.SetTheme("Dark");
    Pump();
    const TokenWidget* shown[] = {box, text, icon, dot};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown[i]->Repaints(), before[i] + 1) << i;
    EXPECT_EQ(hidden->Repaints(), 0) << "a hidden box is not subscribed";
    EXPECT_EQ(box->grab().toImage().pixelColor(30, 15).name(), QtPaint::Token("Panel", "Dark").name());
    EXPECT_EQ(dot->grab().toImage().pixelColor(4, 4).name(), QtPaint::Token("Fill", "Dark").name());
}

TEST(DesignKit, SameWidthGivesTheGroupTheWidestAndRemeasuresOnHiding) {
    Windows w;
    auto* narrow = new Hinted(71);
    auto* wide = new Hinted(87);
    auto* row = new QHBoxLayout(&w.owner);
    row->addWidget(narrow);
    row->addWidget(wide);
    // The stretch takes the spare width; without it the layout could widen both controls past
    // their hints.
    row->addStretch(1);
    DesignKit::SameWidth({narrow});  // one control: nothing
    DesignKit::SameWidth({narrow, wide});
    Pump();
    EXPECT_EQ(narrow->width(), 87);
    EXPECT_EQ(wide->width(), 87);
    // Hiding the widest member drops the group's width from 87 to the 71 that the remaining one
    // asks for.
    wide->hide();
    Pump();
    EXPECT_EQ(narrow->width(), 71) << "measured again alone";
}

}  // namespace
}  // namespace daduz
