/*
 * Checks how UButton paints, measures itself, reports its state and records layer traces. Most
 * tests make a button of known size, set its look or state, grab it into an image and compare
 * chosen pixels with colours resolved from the styles. Size tests show the window and pump before
 * they read heights, while the working-state test follows a timer through hiding and showing. The
 * trace tests change state shared by the whole process, namely the measurement observer, an
 * environment variable and the cached data root, and put it back before they judge the records.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/storage/Paths.h"
#include "core/storage/UiMeasurement.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"

namespace daduz {
namespace {

using namespace testing_controls;

// Makes a button with an empty action at the window's corner. The height serves twice, as the base
// height given to the builder and as the widget's geometry. Buttons made in one test may overlap
// at (0, 0), but grab renders one widget, so they don't disturb each other's images.
UButton* Make(Controls& c, const std::string& id, const std::string& family,
              const std::string& role = "", std::optional<std::string> icon = std::nullopt,
              const std::string& caption = "Сохранить", int w = 120, int h = 32) {
    UButton* b = c.builder.Button(id, caption, [] {}, std::move(icon), family, role, h, &c.window);
    b->setGeometry(0, 0, w, h);
    return b;
}

// Compares channel by channel and ignores alpha. With the default tolerance of 2, a red of 200
// matches 202 but not 203.
bool Near(QRgb a, QColor b, int tolerance = 2) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

TEST(ButtonsTest, EveryFamilyPaintsItsResolvedBackingInEveryTheme) {
    struct Case {
        const char* family;
        const char* role;
        bool iconOnly;
    } cases[] = {
        {"button", "", false},   {"button", "primary", false}, {"icon", "", true},
        {"iconToggle", "", true}, {"row", "", false},          {"tab", "", false},
        {"toggle", "", false},   {"disclosure", "", false},   {"stepper", "numericHalf", true},
    };
    for (const std::string theme : {"Light", "Dark", "Gray"}) {
        // Counts the cases that reached the pixel check, because the loop may skip some of them.
        int opaque = 0;
        for (const Case& k : cases) {
            Controls c("probe", theme);
            UButton* b = Make(c, std::string("probe.") + k.family, k.family, k.role,
                              k.iconOnly ? std::optional<std::string>("close") : std::nullopt);
            EXPECT_EQ(b->IsIconOnly(), k.iconOnly) << k.family;
            EXPECT_EQ(b->PaintState(), "normal");
            const QColor backing = Resolved(c.styles, b->Descriptor(), "backing", "normal");
            // A translucent or hidden backing leaves no pure backing colour in the image, so such
            // a family is left out of the pixel check for this theme.
            if (backing.alpha() != 255 || !b->Value("backing", "visible").Flag().value_or(true))
                continue;
            ++opaque;
            const QImage image = b->grab().toImage();
            EXPECT_EQ(Pixel(image, 6, 8), backing.rgb()) << theme << " " << k.family << " " << k.role;
        }
        // Without this the test would pass in a theme where every case had been skipped.
        EXPECT_GT(opaque, 0) << theme;
    }
}

TEST(ButtonsTest, PrimaryBackingDiffersFromAPlainButtonAndHoverChangesState) {
    Controls c;
    UButton* primary = Make(c, "probe.ok", "button", "primary");
    EXPECT_TRUE(primary->PrimaryAction());
    // The primary role also makes the button its window's default one.
    EXPECT_TRUE(QtWindow::IsDefault(*primary));
    UButton* plain = Make(c, "probe.cancel", "button", "productDialogSecondary");
    EXPECT_FALSE(plain->PrimaryAction());
    EXPECT_NE(primary->Color("backing"), plain->Color("backing"));
    // Enter and leave events are sent straight to the button, so the test doesn't depend on where
    // the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(plain, &enter);
    EXPECT_EQ(plain->PaintState(), "hover");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plain, &leave);
    EXPECT_EQ(plain->PaintState(), "normal");
    plain->setEnabled(false);
    plain->SetSelected(true);
    // Disabled takes precedence over selected when both are set.
    EXPECT_EQ(plain->PaintState(), "disabled");
}

TEST(ButtonsTest, SelectionInAnInactiveWindowKeepsToolsSelected) {
    Controls c("editor");
    UButton* tool = Make(c, "editor.tools.text", "iconToggle", "", std::string("close"));
    UButton* other = Make(c, "editor.toolbar.bold", "iconToggle", "", std::string("close"));
    tool->SetSelected(true);
    other->SetSelected(true);
    // The window is never shown in this test, so it can't be active.
    ASSERT_FALSE(c.window.isActiveWindow());
    // The two buttons differ in their ids alone. The one under editor.tools keeps its selected
    // look in an inactive window, while the one under editor.toolbar changes to inactive.
    EXPECT_EQ(tool->PaintState(), "selected");
    EXPECT_EQ(other->PaintState(), "inactive");
}

TEST(ButtonsTest, FocusRingFollowsTheKeyboardOnly) {
    Controls c;
    UButton* b = Make(c, "probe.ring", "button");
    b->move(20, 20);
    c.ShowActive();
    // A widget gets real keyboard focus only in the active window, so the checks below would mean
    // nothing without it.
    ASSERT_TRUE(c.window.isActiveWindow());
    const QColor focus = Resolved(c.styles, b->Descriptor(), "focus", "focus");
    b->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(b->hasFocus());
    EXPECT_FALSE(b->ShowsKeyboardFocus());
    const QImage pointer = b->grab().toImage();
    // Focus is dropped first because setFocus on a widget that already has it brings no new focus
    // event, and the Tab reason would be lost.
    b->clearFocus();
    b->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(b->ShowsKeyboardFocus());
    const QImage keyboard = b->grab().toImage();
    // The ring runs 1.5 in from the edge along the left side.
    EXPECT_TRUE(Near(Pixel(keyboard, 1, 16), focus, 40)) << std::hex << Pixel(keyboard, 1, 16);
    // The button has focus in both images and differs in how it got it, so the change at this
    // pixel comes from the keyboard ring.
    EXPECT_NE(Pixel(pointer, 1, 16), Pixel(keyboard, 1, 16));
}

TEST(ButtonsTest, CheckboxChevronSwatchAndStar) {
    Controls c;
    c.ShowActive();
    // A selected checkbox: the box takes the selected backing, the mark is white.
    UButton* box = Make(c, "probe.check", "toggle", "", std::nullopt, "Печатать рамку", 160, 32);
    // ChangeLook hands over the current look for editing, so fields that the lambda doesn't touch
    // keep their values.
    box->ChangeLook([](UButton::Look& l) { l.Checkbox = true; });
    box->SetSelected(true);
    ASSERT_EQ(box->PaintState(), "selected");
    QImage image = box->grab().toImage();
    const QColor selected = Resolved(c.styles, box->Descriptor(), "backing", "selected");
    EXPECT_TRUE(Near(Pixel(image, 4, 11), selected, 3)) << std::hex << Pixel(image, 4, 11);
    EXPECT_GT(qGray(Pixel(image, 8, 18)), 200) << "check mark";
    // Mixed: a dash, reported as the indeterminate state.
    box->SetMixed(true);
    image = box->grab().toImage();
    // The dash crosses the middle of the box, at half the button's height of 32, so a light pixel
    // is expected there.
    EXPECT_GT(qGray(Pixel(image, 9, 16)), 200);
    QAccessibleInterface* peer = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->role(), QAccessible::CheckBox);
    EXPECT_TRUE(peer->state().checkStateMixed);
    box->SetMixed(false);
    // SetMixed lays a state over the selection without clearing it. Once mixed is off, the checked
    // state set earlier shows again through the same accessible interface.
    EXPECT_TRUE(peer->state().checked);

    // The dropdown chevron is inked in the text colour near the right edge.
    UButton* drop = Make(c, "probe.drop", "button");
    drop->ChangeLook([](UButton::Look& l) { l.Dropdown = true; });
    image = drop->grab().toImage();
    const QColor backing = drop->Color("backing");
    // The button is 120 wide, so x = 108 is 12 from the right edge, and y = 16 is the middle of
    // its height. The next point, up and to the left, must still be plain backing.
    EXPECT_FALSE(Near(Pixel(image, 108, 16), backing, 10)) << "chevron";
    EXPECT_TRUE(Near(Pixel(image, 100, 8), backing, 1));

    // A swatch is drawn inset; a colour field shows only its colour.
    UButton* swatch = Make(c, "probe.swatch", "button", "", std::nullopt, "");
    swatch->ChangeLook([](UButton::Look& l) { l.Swatch = QColor(200, 10, 20); });
    EXPECT_EQ(Pixel(swatch->grab().toImage(), 60, 16), qRgb(200, 10, 20));
    swatch->ChangeLook([](UButton::Look& l) { l.FieldLook = true; });
    image = swatch->grab().toImage();
    EXPECT_EQ(Pixel(image, 60, 16), qRgb(200, 10, 20));
    // With FieldLook the colour has to reach this point near the corner too, not just the middle.
    EXPECT_EQ(Pixel(image, 6, 6), qRgb(200, 10, 20));

    // The favourite star: gold and nothing else.
    UButton* star = Make(c, "probe.star", "icon", "", std::string("favorite-active"), "Избранное",
                         32, 32);
    image = star->grab().toImage();
    bool gold = false;
    // Looks for one exact match. Pixels on the star's edges are blended with the backing and don't
    // count, so at least one pixel must be pure gold.
    for (int y = 0; y < 32 && !gold; ++y)
        for (int x = 0; x < 32 && !gold; ++x)
            gold = Pixel(image, x, y) == qRgb(0xF2, 0xB7, 0x05);
    EXPECT_TRUE(gold);
}

TEST(ButtonsTest, IconInkAndDisabledOpacityOutsideTheEditor) {
    int inkedEverywhere = 0;
    for (const std::string window : {"probe", "editor"}) {
        Controls c(window);
        UButton* b = Make(c, window + ".icon", "icon", "", std::string("close"), "Закрыть", 32, 32);
        const QImage on = b->grab().toImage();
        b->setEnabled(false);
        const QImage off = b->grab().toImage();
        const QColor backing = b->Color("backing", "disabled");
        // Somewhere on the icon's strokes the ink is laid.
        int inked = 0, same = 0;
        // The square from 9 to 22 is the middle 14 by 14 pixels of the 32 by 32 button, where the
        // icon's strokes lie.
        for (int y = 9; y < 23; ++y)
            for (int x = 9; x < 23; ++x) {
                // Pixel (2, 2) lies outside the icon and serves as the background; what differs
                // from it counts as ink.
                inked += Pixel(on, x, y) != Pixel(on, 2, 2);
                same += Pixel(off, x, y) == Pixel(on, x, y);
            }
        EXPECT_GT(inked, 10) << window;
        inkedEverywhere += inked > 10;
        // A disabled icon at 0.4 leaves its strokes paler than at full opacity.
        const QColor ink = b->Color("icon", "disabled");
        // Counts pixels of the disabled image that show the icon colour unblended. If ink and
        // backing were the same colour nothing would be counted, since a match would prove
        // nothing.
        int full = 0;
        for (int y = 9; y < 23; ++y)
            for (int x = 9; x < 23; ++x)
                full += Near(Pixel(off, x, y), ink, 2) && ink != backing;
        // Blending moves a stroke far from its own colour: at 0.4, an ink of 0 on a backing of 255
        // comes out as 153, well beyond the tolerance of 2. So no pixel may match outside the
        // editor, and some must match inside it.
        if (window == "editor")
            EXPECT_GT(full, 0) << "full opacity in the editor";
        else
            EXPECT_EQ(full, 0) << "0.4 elsewhere";
    }
    EXPECT_EQ(inkedEverywhere, 2);
}

TEST(ButtonsTest, InsetRowsAndClippedBackings) {
    Controls c;
    c.ShowActive();
    // Both rows get the same look and selection below. What tells them apart is the id, and the
    // inset depends on it.
    UButton* layers = Make(c, "editor.layers.row1", "row", "", std::nullopt, "Слой", 200, 32);
    UButton* recents = Make(c, "probe.recents.row1", "row", "", std::nullopt, "Файл", 200, 32);
    for (UButton* row : {layers, recents}) {
        row->ChangeLook([](UButton::Look& l) { l.InsetRow = true; });
        row->SetSelected(true);
    }
    const QColor backing = layers->Color("backing");
    // An opaque backing is needed here, as a translucent one would be mixed with what lies under
    // it and couldn't be compared with a pixel.
    ASSERT_EQ(backing.alpha(), 255);
    EXPECT_TRUE(Near(Pixel(layers->grab().toImage(), 5, 16), backing, 1));
    const QColor other = recents->Color("backing");
    EXPECT_FALSE(Near(Pixel(recents->grab().toImage(), 5, 4), other, 1));
    // The recents row has no backing at x = 5 but has it at x = 14, so its left edge lies between
    // the two. The layers row is already filled at x = 5.
    EXPECT_TRUE(Near(Pixel(recents->grab().toImage(), 14, 4), other, 1));

    // With a clip the backing has square corners: the corner pixel is backing.
    UButton* half = Make(c, "probe.half", "button", "primary", std::nullopt, "", 40, 20);
    const QColor fill = half->Color("backing");
    // Without a clip the button's own rounded corner leaves pixel (0, 0) outside the fill.
    EXPECT_FALSE(Near(Pixel(half->grab().toImage(), 0, 0), fill, 1));
    half->ChangeLook([](UButton::Look& l) {
        // The clip runs from (-10, -10) to (50, 30), which is 10 beyond the 40 by 20 button on
        // each side. Its own corners, rounded by 6, therefore fall outside the button and can't
        // cut the corner pixel.
        l.Clip = QRectF(-10, -10, 60, 40);
        l.ClipRadius = 6;
    });
    EXPECT_TRUE(Near(Pixel(half->grab().toImage(), 0, 0), fill, 1));
}

TEST(ButtonsTest, MeasuredSizes) {
    Controls c;
    // Set before the buttons are made; the heights expected below are those of a compact window.
    c.styles.SetCompactWindow("probe", true);
    UButton* small = Make(c, "probe.small", "button", "", std::nullopt, "Да", 80, 32);
    UButton* tall = Make(c, "probe.tall", "button", "", std::nullopt, "Да", 80, 44);
    UButton* icon = c.builder.Button("probe.icon", "Поиск", [] {}, std::string("search"), "icon",
                                     "", 28, &c.window);
    UButton* captioned = c.builder.Button("probe.cap", "Текст", [] {}, std::string("text"), "icon",
                                          "", 28, &c.window);
    captioned->ChangeLook([](UButton::Look& l) { l.IconCaption = "Текст"; });
    c.window.show();
    Pump();
    EXPECT_EQ(small->height(), 32);
    // In a compact window the requested 44 comes down to 40, while 32 stays as it is.
    EXPECT_EQ(tall->height(), 40);
    EXPECT_EQ(icon->height(), 28);
    EXPECT_EQ(icon->sizeHint().width(), 32);
    // Asked for 28 like the plain icon, this button grows to 44 to make room for the caption under
    // its icon.
    EXPECT_EQ(captioned->height(), 44);
    // A caption that fits needs no tip, whereas an icon without a caption gives its label as the
    // tip.
    EXPECT_FALSE(small->Tip());
    EXPECT_EQ(icon->Tip(), "Поиск");
}

// A height a window fixes on the widget stays when the button is measured again (a new
// caption, a restyle): it went back to 32, taller than the row that holds it.
TEST(ButtonsTest, AHeightFixedOnTheWidgetOutlivesMeasuringAgain) {
    Controls c;
    UButton* choice = c.builder.Async("probe.choice", "PDF (.pdf)", []() -> Task<void> { co_return; },
                                      std::nullopt, "exportChoice", "button", &c.window);
    choice->setFixedSize(260, 28);
    UButton* remove = Make(c, "probe.remove", "icon", "", std::string("close"), "Убрать", 16, 32);
    // The builder was given a base height of 32, so the 16 fixed here contradicts it and has to
    // win.
    remove->setFixedSize(16, 16);
    // Nothing is fixed on this one, so it shows that the ordinary base height of 32 still applies.
    UButton* plain = Make(c, "probe.plain", "button", "", std::nullopt, "Отмена", 88, 32);
    c.window.show();
    Pump();
    // The first round checks the sizes after showing. The new captions and the style change at its
    // end are checked by the second round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(choice->height(), 28);
        EXPECT_EQ(choice->width(), 260);
        EXPECT_EQ(remove->height(), 16);
        EXPECT_EQ(plain->height(), 32);
        choice->SetDaduz("PNG (.png)");
        remove->SetDaduz("Убрать файл");
        c.styles.SetCompactWindow("probe", false);
        Pump();
    }
    // A height given through the button after it wins over the widget's earlier one.
    choice->SetBaseHeight(36);
    // 36 replaces the 28 fixed on the widget earlier, and it also has to survive the new caption
    // that follows.
    choice->SetHeightValue(36);
    choice->SetDaduz("JPEG (.jpg)");
    Pump();
    EXPECT_EQ(choice->height(), 36);
}

TEST(ButtonsTest, WorkingStateTimerAndWidth) {
    Controls c;
    UButton* b = Make(c, "probe.work", "button", "", std::nullopt, "Печать", 40, 32);
    c.window.show();
    Pump();
    // NaN stands for a width that was never set. It has to be tested with isnan, because NaN isn't
    // equal even to itself.
    EXPECT_TRUE(std::isnan(b->WidthValue()));
    b->SetWorking(true);
    b->SetWorking(true);
    // The second SetWorking(true) changes nothing: the timer isn't started again.
    EXPECT_EQ(b->WorkingTimerStarts(), 1);
    EXPECT_TRUE(b->WorkingTimerActive());
    // While working, the button takes its working width in place of the one it had.
    EXPECT_EQ(b->WidthValue(), b->WorkingWidth());
    // Hidden, the timer stops; shown again it runs.
    b->hide();
    // Hiding stops the timer but doesn't end the working state, which is why showing the button is
    // enough to start it again.
    EXPECT_FALSE(b->WorkingTimerActive());
    b->show();
    EXPECT_TRUE(b->WorkingTimerActive());
    b->SetWorking(false);
    EXPECT_FALSE(b->WorkingTimerActive());
    EXPECT_TRUE(std::isnan(b->WidthValue())) << "the unset width comes back";
    b->SetWidthValue(50);
    b->resize(50, 32);
    b->SetWorking(true);
    b->SetWorking(false);
    // The explicit width of 50 was put aside when work began and comes back when it ends, as the
    // unset width did above.
    EXPECT_EQ(b->WidthValue(), 50);
}

TEST(ButtonsTest, BadInputDrawsCleanly) {
    // The count is shared by the whole process, so it is noted first and compared at the end
    // instead of being expected to be zero.
    const int64_t faults = EventGuard::Count();
    Controls c;
    std::string huge;
    // 7000 lines of 11 characters give a caption of 77,000 characters, full of line breaks and
    // tags.
    for (int i = 0; i < 7000; ++i)
        huge += "Строка <b>\n";
    // The icon name is a path, and neither family nor role is a real one. The button must still be
    // built and painted.
    UButton* b = c.builder.Button("probe.huge", huge, [] {}, std::string("../../etc/passwd"),
                                  "nonsense", "whatever", 32, &c.window);
    // A width or height may arrive as NaN or negative, and measuring has to cope with both.
    b->SetHeightValue(NAN);
    b->SetBaseHeight(-5);
    b->SetWidthValue(-3);
    b->ChangeLook([](UButton::Look& l) {
        l.IconSize = NAN;
        // Doubling 1e308 exceeds the range of a double and gives infinity, so even simple sums
        // with this radius can leave the finite numbers.
        l.Radius = 1e308;
        l.BackingHeight = -4;
    });
    b->resize(200, 32);
    // Grabbing paints at once, so a fault in painting is already counted when the total is
    // compared below.
    const QImage image = b->grab().toImage();
    EXPECT_FALSE(image.isNull());
    UButton* empty = c.builder.Button("probe.empty", "", [] {}, std::string("close"), "icon", "",
                                      32, &c.window);
    EXPECT_FALSE(empty->Tip()) << "no tooltip without a label";
    EXPECT_EQ(EventGuard::Count(), faults);
    // Captions and tips are never read as markup.
    EXPECT_EQ(QtPaint::PlainTip("<img src=x>"), "<qt>&lt;img src=x&gt;</qt>");
}

// A caption of millions of characters on one line (an element's name in the layer list) is
// measured as wider than any screen, cut, and its tip holds only its start.
TEST(ButtonsTest, AMillionCharacterCaptionIsCutAndItsTipShortened) {
    Controls c;
    const std::string name(2'000'000, 'W');
    UButton* b = c.builder.Button("probe.long", name, [] {}, std::nullopt, "row", "contentRow", 28, &c.window);
    b->resize(200, 28);
    (void)b->grab();
    // The row is 200 wide and the name is two million letters long, so the caption can't fit.
    EXPECT_TRUE(b->CaptionCut());
    const QFontMetricsF metrics(b->CaptionFont());
    // For ordinary lengths, from the empty string up to 5000 characters, LineAdvance must give
    // exactly what Qt's own metrics give. Its handling of huge lines may not change these results.
    for (const QString& line : {QString(), QStringLiteral("Рамка"), QString(3000, QLatin1Char('i')),
                                QString(5000, QLatin1Char('i'))})
        EXPECT_DOUBLE_EQ(QtPaint::LineAdvance(metrics, line), metrics.horizontalAdvance(line));
    const QString tip = QtPaint::PlainTip(QString::fromStdString(name));
    // The allowance of 32 covers what is added to the text: 4 characters for the opening tag, 5
    // for the closing one and 1 for the ellipsis.
    EXPECT_LT(tip.size(), QtPaint::kTipLength + 32);
    EXPECT_TRUE(tip.contains(QChar(0x2026)));
    // The limit counts characters before escaping. Text of exactly kTipLength isn't cut, and each
    // of its characters comes out as a four-character entity.
    EXPECT_EQ(QtPaint::PlainTip(QString(QtPaint::kTipLength, QLatin1Char('<'))).count(QStringLiteral("&lt;")),
              QtPaint::kTipLength);
    // A pair of surrogates across the cut goes whole.
    const QString emoji = QString(QtPaint::kTipLength - 1, QLatin1Char('a')) + QString::fromUtf8("😀😀");
    // The first half of the emoji would take the last place allowed. Keeping it would leave half a
    // character, so the text ends one place earlier, at kTipLength - 1, and the ellipsis follows.
    EXPECT_EQ(QtPaint::PlainTip(emoji),
              "<qt>" + QString(QtPaint::kTipLength - 1, QLatin1Char('a')) + QChar(0x2026) + "</qt>");
}

TEST(ButtonsTest, LayerTraceWritesNothingWithoutARequest) {
    Controls c;
    std::vector<UiTraceRecord> seen;
    UiMeasurement::ObserveForTesting([&](const UiTraceRecord& r) { seen.push_back(r); });
    UButton* b = Make(c, "editor.layers.row", "row");
    // Asks for tracing on the button itself. Without a request in the context, the click below
    // must still record nothing.
    b->TraceLayerPointer();
    b->click();
    Pump();
    // Taken off before seen goes out of scope, because the observer writes into it by reference.
    UiMeasurement::ObserveForTesting(nullptr);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(UiMeasurement::Milliseconds(5, 5), 0);
    // The arguments are start and end in nanoseconds: 1,500,000 of them make 1.5 milliseconds.
    EXPECT_EQ(UiMeasurement::Milliseconds(0, 1'500'000), 1.5);
    // 200 days of nanoseconds would overflow a 64-bit product by 1000.
    EXPECT_NEAR(UiMeasurement::Milliseconds(0, 200LL * 86400 * 1'000'000'000), 200.0 * 86400 * 1000,
                1);
}

TEST(ButtonsTest, ALayerTraceRequestRecordsPressesReleasesAndClicks) {
    // A data root of its own holding this build's one-use request.
    QTemporaryDir root;
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copies the value at once, as the setenv call below may invalidate the pointer from getenv.
    // After that, saved serves just to tell whether the variable existed.
    const std::string before = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", root.path().toUtf8().constData(), 1);
    // The data root is reset after the variable changes, so that the request path below is worked
    // out under the temporary directory.
    Paths::ResetRootForTesting();
    const std::string request = UiContext::LayerRequestPath();
    std::filesystem::create_directories(std::filesystem::path(request).parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the context looks for it. The space and line break around the number must not spoil the
    // match.
    std::ofstream(request) << " " << Program::kBuildNumber << "\n";
    std::vector<UiTraceRecord> seen;
    {
        // Built after the request is written, because the context has already taken up the request
        // and removed its file when the next checks run. The inner scope destroys the fixture
        // before the environment is put back.
        Controls c;
        ASSERT_TRUE(c.context.LayerTraceOn());
        EXPECT_FALSE(std::filesystem::exists(request)) << "used once";
        UiMeasurement::ObserveForTesting([&](const UiTraceRecord& r) { seen.push_back(r); });
        UButton* row = c.builder.Button("editor.layers.row1", "Слой", [] {}, std::nullopt, "row",
                                        "", 32, &c.window);
        row->setGeometry(0, 0, 120, 32);
        c.ShowActive();
        // In a Qt mouse event, the set of held buttons includes the left one on the press but no
        // longer on the release.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(10, 10), row->mapToGlobal(QPointF(10, 10)),
                              Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(row, &event);
        }
        Pump();
        UiMeasurement::ObserveForTesting(nullptr);
    }
    // A variable that was set, even to nothing, is restored to its value. One that didn't exist is
    // removed instead of being left empty.
    if (saved)
        ::setenv("XDG_DATA_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    Paths::ResetRootForTesting();
    // Press, release and the click they make give three records in that order. The assertion also
    // guards the indexing below.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Text("kind"), "layer-pointer-evidence");
    EXPECT_EQ(seen[0].Text("phase"), "press");
    EXPECT_EQ(seen[0].Text("owner"), "editor.layers.row1");
    EXPECT_EQ(seen[0].Text("point"), "10, 10");
    EXPECT_EQ(seen[0].Text("hit"), "editor.layers.row1");
    EXPECT_EQ(seen[1].Text("phase"), "release");
    EXPECT_EQ(seen[2].Text("kind"), "layer-click-evidence");
    // Members keep their order, and kind has to come first.
    EXPECT_EQ(seen[0].Members.front().first, "kind");
}

}  // namespace
}  // namespace daduz
