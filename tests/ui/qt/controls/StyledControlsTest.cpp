/*
 * Checks how labels and panels take colours, fonts, paddings and borders from the style system,
 * and how they register with it by id. A test describes an element, builds a control on the
 * Fixture's styles and window, changes a theme or a profile value, and compares the control with
 * what the styles or the default tables resolve. Theme changes are queued and reach the widgets in
 * a flush run by Pump, while Apply updates a single control at once, with true to measure it again
 * and false for paint alone. Ids must be unique among live widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidgetAction>

#include <string>
#include <vector>

#include "ui/qt/QtTestSupport.h"
#include "core/base/Errors.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/UiBinding.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/appearance/UiContracts.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/windows/WindowSet.h"
#include "ui/qt/base/QtBoundControl.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/base/WidgetBinding.h"

namespace daduz {
namespace {

using testing_qt::Pixel;
using testing_qt::Pump;
using testing_qt::PumpUntil;

// The window name is the part of the id before the first dot: "editor.status.strip" belongs to
// "editor", and an id without a dot is its own window. That name has to match the id the Fixture
// registers. The default role is an empty string, which is not the same as no role; `layout`
// decides whether the contract has a layout part.
UiDescriptor Describe(std::string id, std::string family,
                      std::optional<std::string> role = std::string(), bool layout = false) {
    const std::string window = id.substr(0, id.find('.'));
    return UiDescriptor(id, window, id, family, std::move(role), std::nullopt, std::nullopt,
                        UiContracts::For(family, false, false, layout));
}

class TestWindows final : public WindowSet {};

// A registered window of its own for each test, and an appearance system over a profile
// folder of its own (no profile file: the built-in values apply until a test sets some).
struct Fixture {
    // The order of the members matters. The styles take a path inside the folder and a reference
    // to the timers, so both come first; the window comes last and is destroyed first, taking its
    // child controls with it while the styles they are bound to still exist.
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{testing_qt::QtEnvironment::Ui(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    TestWindows windows;
    QtWindow window;

    explicit Fixture(std::string id = "probe") {
        styles.SetTheme("Light");
        // Runs the flush queued by the theme change now, so that it doesn't show up in the counts
        // a test takes later.
        Pump();
        AdditionalWindows::Register(window, windows, id);
        window.resize(300, 200);
    }
    // A value of the user's profile, seen through the draft.
    void Set(const std::string& target, const char* part, const char* state, const char* property,
             const PaintValue& value) {
        // The value is stored under the theme in force at the time of the call, so a test that
        // wants another theme must set that first. The tests call Apply on the control afterwards
        // to make it take the value up.
        styles.SetDraftPreview(true);
        styles.EditDraft().Values().Set(
            InterfaceStyles::Key(styles.Theme(), target, part, state, property), value);
    }
    // Paint-only and measuring flushes are counted apart; the sum lets a test say "one flush"
    // whichever kind it was.
    uint64_t Flushes() const { return styles.PlainFlushes() + styles.MetricFlushes(); }
};

TEST(StyledControlsTest, APanelShowsItsResolvedBackingInEveryTheme) {
    // The tool bar's panel takes the Panel token; another panel whatever the tables say.
    for (const std::string theme : {"Light", "Dark", "Gray"}) {
        for (const std::string id : {"editor.toolbar.root", "editor.status.strip"}) {
            Fixture f("editor");
            f.styles.SetTheme(theme);
            const UiDescriptor d = Describe(id, "panel");
            auto* panel = new UPanel(f.styles, d, nullptr, {}, &f.window);
            panel->setGeometry(0, 0, 120, 60);
            // The expectation comes straight from the default tables and not from the styles under
            // test, so a mistake in resolving can't hide by appearing on both sides.
            const QColor expected =
                QtDefaults::Color(UiDefaults::Value(d, theme, "backing", "normal", "color"));
            const QImage image = panel->grab().toImage();
            for (const QPoint at : {QPoint(10, 10), QPoint(60, 30), QPoint(110, 50)})
                EXPECT_EQ(Pixel(image, at.x(), at.y()), expected.rgb()) << theme << " " << id;
            // Fixed colours are known for the tool bar alone. They also guard against the tables
            // and the panel being wrong together.
            if (id != "editor.toolbar.root")
                continue;
            if (theme == "Light")
                EXPECT_EQ(expected.name(), "#f9fdff");
            else if (theme == "Dark")
                EXPECT_EQ(expected.name(), "#2b2f35");
            else
                EXPECT_NE(expected.name(), "#f9fdff") << "Gray has colours of its own";
        }
    }
}

// Asks the styles for the value in the current theme, so it must be called after the switch a test
// is about. It serves where the question is whether a control took the right state, not what the
// colour is.
QColor Resolved(const InterfaceStyles& styles, const UiDescriptor& d, const char* part,
                const char* state, const char* property = "color") {
    return QtDefaults::Color(styles.Resolve(d, part, state, property).Value);
}

TEST(StyledControlsTest, AThemeSwitchRepaintsEveryBoundWidgetInOneFlush) {
    Fixture f("editor");
    auto* root =
        new UPanel(f.styles, Describe("editor.toolbar.root", "panel"), nullptr, {}, &f.window);
    auto* other =
        new UPanel(f.styles, Describe("editor.status.strip", "panel"), nullptr, {}, &f.window);
    auto* label =
        new UDaduz(f.styles, Describe("editor.status.text", "caption"), "Готово", &f.window);
    auto* hidden = new UPanel(f.styles, Describe("editor.hidden", "panel"), nullptr, {}, &f.window);
    // The hidden panel stays among the bound ones: it must get its repaint request as well, or it
    // would come back in the old theme.
    hidden->hide();
    root->setGeometry(0, 0, 50, 50);
    other->setGeometry(50, 0, 50, 50);
    label->setGeometry(0, 50, 100, 20);
    f.window.show();
    Pump();
    const std::vector<UiBinding*> bound{&root->Binding(), &other->Binding(), &label->Binding(),
                                        &hidden->Binding()};
    // Counted after the window was shown and pumped, so requests made by showing are already in
    // the base values.
    std::vector<uint64_t> paints;
    for (UiBinding* b : bound)
        paints.push_back(b->PaintRequests());
    int applied = 0;
    f.styles.PaintApplied.Subscribe([&] { ++applied; });
    const uint64_t flushes = f.Flushes();

    // Three switches in a row must fall together into one flush that shows the last of them.
    // Without that, each count below would rise by 3 and not by 1.
    f.styles.SetTheme("Dark");
    f.styles.SetTheme("Gray");
    f.styles.SetTheme("Dark");
    EXPECT_EQ(root->Background().name(), "#f9fdff") << "queueing never paints";
    Pump();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(f.Flushes(), flushes + 1);
    for (size_t i = 0; i < bound.size(); ++i) {
        EXPECT_EQ(bound[i]->PaintRequests(), paints[i] + 1) << bound[i]->Descriptor().Id();
        EXPECT_GE(bound[i]->MetricRequests(), 1u) << "a theme switch re-measures";
    }
    EXPECT_EQ(Pixel(root->grab().toImage(), 25, 25), QColor("#2B2F35").rgb());
    EXPECT_EQ(label->Foreground(),
              Resolved(f.styles, label->Binding().Descriptor(), "text", "normal"));
}

TEST(StyledControlsTest, AWidgetDeletedWhileItsFlushIsPendingIsSkipped) {
    Fixture f;
    auto* kept = new UPanel(f.styles, Describe("probe.kept", "panel"), nullptr, {}, &f.window);
    QPointer<UPanel> gone =
        new UPanel(f.styles, Describe("probe.gone", "panel"), nullptr, {}, &f.window);
    f.window.show();
    Pump();
    const uint64_t before = kept->Binding().PaintRequests();
    const uint64_t flushes = f.Flushes();
    // The order is the point: the ids are queued while the widget exists, and it is deleted before
    // Pump runs the flush. An id that was never registered is queued too; neither may stop the
    // flush from reaching "probe.kept".
    f.styles.Queue({"probe.gone", "probe.kept", "probe.never-made"}, false);
    delete gone;
    Pump();
    EXPECT_EQ(f.Flushes(), flushes + 1);
    EXPECT_EQ(kept->Binding().PaintRequests(), before + 1);
    EXPECT_EQ(f.styles.Find("probe.gone"), nullptr);
}

TEST(StyledControlsTest, OneLiveWidgetPerIdAndARetiredRowMakesWayAtOnce) {
    Fixture f;
    auto* list = new QWidget(&f.window);
    auto* stack = new QtStackLayout(Qt::Vertical, list);
    // The caption is made first, as the row takes it as its content. When either constructor
    // refuses its id, the exception leaves before stack->Add, so the stack gets no half-made row.
    auto makeRow = [&](QWidget* parent) {
        auto* caption = new UDaduz(f.styles, Describe("probe.rows.1.caption", "caption"), "Строка");
        auto* row = new UPanel(f.styles, Describe("probe.rows.1", "panel"), caption, {}, parent);
        stack->Add(row);
        return row;
    };
    UPanel* first = makeRow(list);
    list->resize(200, 100);
    f.window.show();
    Pump();
    ASSERT_TRUE(first->Binding().Live());

    // A second live widget under the id is refused, and nothing is bound.
    try {
        // The twin has no parent and sits in no window, yet it is refused: the id alone counts.
        // The constructor throws, so FAIL is not reached.
        UPanel twin(f.styles, Describe("probe.rows.1", "panel"), nullptr);
        FAIL() << "a second live widget under one id";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Повторный ID: probe.rows.1");
    }
    // The refused twin must not have displaced the binding that was there before it.
    EXPECT_EQ(f.styles.Find("probe.rows.1").get(), &first->Binding());

    // A rebuild that only defers the deletion meets the old row still live.
    first->deleteLater();
    EXPECT_THROW(makeRow(list), InvalidDataError);
    Pump();  // the old row is gone now

    // Retired: forgotten and hidden at once, so the new row registers although the old one
    // still waits for its deletion.
    UPanel* second = makeRow(list);
    Pump();
    // A QPointer becomes null when its object is destroyed, which tells a row that is merely
    // retired from one that is really gone.
    QPointer<UPanel> old(second);
    WidgetBinding::Retire(*second);
    EXPECT_FALSE(old.isNull());
    EXPECT_TRUE(old->isHidden());
    UPanel* third = nullptr;
    EXPECT_NO_THROW(third = makeRow(list));
    EXPECT_EQ(f.styles.Find("probe.rows.1").get(), &third->Binding());
    // One Pump does both things: it carries out the old row's deletion and runs the theme flush,
    // in which the new row, and not the retired one, has to take the Dark colour.
    f.styles.SetTheme("Dark");
    Pump();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(third->Background(),
              Resolved(f.styles, third->Binding().Descriptor(), "backing", "normal"));

    // A hidden widget is not live: its id may be taken.
    third->hide();
    // The panel is a temporary, destroyed at the end of the statement, so the id is held just for
    // that moment.
    EXPECT_NO_THROW(UPanel(f.styles, Describe("probe.rows.1", "panel"), nullptr));
}

TEST(StyledControlsTest, ATruncatedLabelShowsItsEllipsisAndKeepsItsWholeText) {
    Fixture f;
    const std::string text = "Накладная на отгрузку товаров со склада в Казани";
    auto* label = new UDaduz(f.styles, Describe("probe.caption", "caption"), text, &f.window);
    const int whole = label->sizeHint().width();
    ASSERT_GT(whole, 200);
    // 120 is well below the full width, checked above to be over 200, so the text must be cut. The
    // height is the one asked for, so that width alone is short.
    label->setGeometry(0, 0, 120, label->sizeHint().height());
    const TruncatingText::Shown shown = label->Shown();
    EXPECT_TRUE(shown.Cut);
    ASSERT_FALSE(shown.Text.empty());
    EXPECT_EQ(shown.Text.back(), TruncatingText::kEllipsis);
    EXPECT_EQ(label->Text(), text);
    const QFontMetricsF metrics(label->TextFont());
    // The shown text is UTF-16, as its last unit is compared with the ellipsis above. It is
    // measured in the label's own font, so the width is that of what is really painted, ellipsis
    // included.
    const QString drawn =
        QString::fromUtf16(shown.Text.data(), static_cast<qsizetype>(shown.Text.size()));
    const double drawnWidth = metrics.horizontalAdvance(drawn);
    EXPECT_LE(drawnWidth, 120);

    // Ink in the cut text and none past its end.
    const QImage image = label->grab().toImage();
    // Looks through the columns from `from` up to but not including `to`. Ink is a pixel that is
    // not fully transparent and differs from the top left corner, which stands for the background.
    auto ink = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 0 && image.pixel(x, y) != image.pixel(0, 0))
                    return true;
        return false;
    };
    EXPECT_TRUE(ink(0, static_cast<int>(drawnWidth)));
    // The extra column leaves room for a smoothed edge: a text 113.4 wide ends in column 113, and
    // the search starts at 115. When the text fills the width the range is empty and the answer is
    // false.
    EXPECT_FALSE(ink(static_cast<int>(std::ceil(drawnWidth)) + 1, 120));

    // One pixel more than the width asked for is enough for the whole text, so the cut has to
    // follow the geometry and not stick.
    label->setGeometry(0, 0, whole + 1, label->height());
    EXPECT_FALSE(label->Shown().Cut);
}

// A label's contents margins inset its text (a note under a list inset as the list is):
// no ink left of the margin, and the size asked for includes it.
TEST(StyledControlsTest, ALabelsMarginsInsetItsText) {
    Fixture f;
    auto* label = new UDaduz(f.styles, Describe("probe.caption", "caption"), "Доступ только для чтения", &f.window);
    const QSize bare = label->sizeHint();
    label->setContentsMargins(20, 0, 20, 16);
    // Left and right add 20 each, the bottom adds 16 and the top nothing.
    EXPECT_EQ(label->sizeHint(), QSize(bare.width() + 40, bare.height() + 16));
    label->setGeometry(0, 0, label->sizeHint().width(), label->sizeHint().height());
    EXPECT_FALSE(label->Shown().Cut);
    const QImage image = label->grab().toImage();
    // Starts at the image width, which means "no ink found"; a label that painted nothing
    // therefore fails the upper bound below instead of passing unseen.
    int left = image.width();
    for (int x = 0; x < image.width() && left == image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0 && image.pixel(x, y) != image.pixel(0, 0)) {
                left = x;
                break;
            }
    EXPECT_GE(left, 20);
    // The first letter may stand a little inside its own advance, so up to 3 pixels past the
    // margin are allowed.
    EXPECT_LT(left, 24);
}

// Layouts ask a label for its size many times per pass; the answer is kept, and must follow
// a new text and a new font.
TEST(StyledControlsTest, ALabelsSizeFollowsItsTextAndItsFont) {
    Fixture f;
    auto* label = new UDaduz(f.styles, Describe("probe.caption", "caption"), "Код", &f.window);
    const QSize shortText = label->sizeHint();
    EXPECT_EQ(label->sizeHint(), shortText);
    label->SetText("Код маркировки товара");
    const QSize longText = label->sizeHint();
    EXPECT_GT(longText.width(), shortText.width());
    label->SetText("Код маркировки товара\nи вторая строка");
    EXPECT_GT(label->sizeHint().height(), longText.height());
    // Going back to an earlier text must give the earlier size again, so the kept answer has to be
    // dropped at each change of text and not only when the text grows.
    label->SetText("Код маркировки товара");
    EXPECT_EQ(label->sizeHint(), longText);

    f.Set("probe.caption", "font", "normal", "size", PaintValue::Num(26));
    // The new font size is in the draft already, but the label has to be told to measure again
    // before its kept size may change.
    label->Apply(true);
    EXPECT_GT(label->sizeHint().width(), longText.width());
    EXPECT_GT(label->sizeHint().height(), longText.height());
    // Colours alone keep the size.
    const QSize large = label->sizeHint();
    label->Apply(false);
    EXPECT_EQ(label->sizeHint(), large);
}

TEST(StyledControlsTest, LabelColoursByStateEnablementAndMenus) {
    for (const std::string theme : {"Light", "Gray", "Dark"}) {
        Fixture f;
        f.styles.SetTheme(theme);
        auto* label =
            new UDaduz(f.styles, Describe("probe.caption", "caption"), "Текст", &f.window);
        label->setEnabled(false);
        // Gray is expected to show the Light value of this token; Dark alone has another.
        // QColor::name gives lower-case digits, hence the upper case before comparing.
        const std::string token(DesignTokens::Hex("Disabled", theme == "Dark" ? "Dark" : "Light"));
        EXPECT_EQ(label->Foreground().name().toUpper().toStdString(), token) << theme;

        QMenu menu;
        auto* action = new QWidgetAction(&menu);
        auto* inMenu = new UDaduz(f.styles, Describe("probe.menu.item", "caption"), "Пункт");
        // The action takes ownership of the label. It is set before the action goes into the menu,
        // as the menu puts the action's widget inside itself when the action is added.
        action->setDefaultWidget(inMenu);
        menu.addAction(action);
        // The label was built before it had a menu around it, so it is applied again now that its
        // parents can be seen.
        inMenu->Apply(false);
        EXPECT_TRUE(inMenu->InheritsForeground());
        EXPECT_EQ(inMenu->Foreground(), menu.palette().color(QPalette::WindowText));
        // Disabling must switch the colour by itself, without a call to Apply: the token replaces
        // the menu's text colour at once.
        inMenu->setEnabled(false);
        EXPECT_FALSE(inMenu->InheritsForeground()) << "a disabled label in a menu takes the token";
        EXPECT_EQ(inMenu->Foreground().name().toUpper().toStdString(), token);
    }
}

// A row button as far as a row caption needs it: a bound element of family "row" in some
// paint state.
class RowButton final : public QWidget, public InterfaceOwner {
  public:
    RowButton(InterfaceStyles& styles, QWidget* parent)
        : QWidget(parent), binding_(styles, *this, Describe("probe.list.row", "row"), nullptr) {}
    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }
    // Built anew from `state` at each call, so a caption that asks again sees the current state of
    // the row.
    std::optional<BoundControl::ButtonState> Button() const override {
        return BoundControl::ButtonState{false, state};
    }
    // Declared before binding_, so it already holds "hover" while the binding is being constructed
    // with this object.
    std::string state = "hover";

  private:
    WidgetBinding binding_;
};

TEST(StyledControlsTest, ARowCaptionPaintsInTheStateOfItsRowButton) {
    Fixture f;
    auto* row = new RowButton(f.styles, &f.window);
    // A plain widget between row and caption: the search for a row button has to climb past
    // parents that are not styled.
    auto* inner = new QWidget(row);
    auto* caption =
        new UDaduz(f.styles, Describe("probe.list.row.caption", "rowCaption"), "Товар", inner);
    EXPECT_EQ(caption->State(), "hover");
    EXPECT_EQ(caption->Foreground(),
              Resolved(f.styles, caption->Binding().Descriptor(), "text", "hover"));
    // The same family without a row button above it falls back to "normal", so the hover state
    // above must come from the row and not from the family.
    auto* outside =
        new UDaduz(f.styles, Describe("probe.free.caption", "rowCaption"), "Товар", &f.window);
    EXPECT_EQ(outside->State(), "normal");
}

TEST(StyledControlsTest, PanelBackingFollowsPointerAndActivation) {
    Fixture f;
    auto* disclosure = new UPanel(f.styles, Describe("probe.section.header", "disclosure"), nullptr,
                                  {}, &f.window);
    auto* backdrop = new UPanel(f.styles, Describe("probe.title", "panel", "titleBackdrop"),
                                nullptr, {}, &f.window);
    // No parent, so there is no window whose activation could be asked. Declared after the
    // Fixture, it is destroyed before the styles it is bound to.
    UPanel loose(f.styles, Describe("probe.loose", "panel", "titleBackdrop"), nullptr);
    f.window.show();
    Pump();
    const uint64_t remeasures = disclosure->Binding().MetricRequests();
    const UiDescriptor& d = disclosure->Binding().Descriptor();
    // The events are sent by hand, as no real pointer moves in a test. The state is read straight
    // after sendEvent, so it has to change inside the handler and not in a later flush.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(disclosure, &enter);
    EXPECT_EQ(disclosure->BackingState(), "hover");
    EXPECT_EQ(disclosure->Background(), Resolved(f.styles, d, "backing", "hover"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(disclosure, &leave);
    EXPECT_EQ(disclosure->BackingState(), "normal");
    EXPECT_EQ(disclosure->Binding().MetricRequests(), remeasures)
        << "the pointer never re-measures";

    QApplication::setActiveWindow(nullptr);
    // Apply makes the panel look at the activation again; false is enough, since a change of
    // colour leaves the size alone.
    backdrop->Apply(false);
    EXPECT_EQ(backdrop->BackingState(), "inactive");
    EXPECT_EQ(backdrop->Background(),
              Resolved(f.styles, backdrop->Binding().Descriptor(), "backing", "inactive"));
    QApplication::setActiveWindow(&f.window);
    backdrop->Apply(false);
    EXPECT_EQ(backdrop->BackingState(), "normal");
    EXPECT_EQ(loose.BackingState(), "normal") << "outside any window counts as active";
}

TEST(StyledControlsTest, PaddingsBordersAndTheStackGap) {
    Fixture f;
    InterfaceStyles& styles = f.styles;
    // Without a layout part the padding given stands.
    auto* plain = new UPanel(styles, Describe("probe.plain", "panel"), nullptr,
                             QMarginsF(3, 4, 5, 6), &f.window);
    // The value is in the profile but the panel's contract has no layout part, so 40 must not
    // replace the 3 it was built with.
    f.Set("probe.plain", "layout", "normal", "paddingLeft", PaintValue::Num(40));
    plain->Apply(true);
    EXPECT_EQ(plain->Padding(), QMarginsF(3, 4, 5, 6));

    // With one the profile's paddings and gap apply; a missing number counts as 0, a
    // missing gap as 4.
    auto* content = new QWidget;
    // The stack is the layout of the panel's content, which is how the panel's gap value can reach
    // it.
    auto* stack = new QtStackLayout(Qt::Vertical, content);
    auto* laid = new UPanel(styles, Describe("probe.laid", "panel", std::string(), true), content,
                            QMarginsF(3, 4, 5, 6), &f.window);
    f.Set("probe.laid", "layout", "normal", "paddingLeft", PaintValue::Num(10));
    f.Set("probe.laid", "layout", "normal", "paddingTop", PaintValue::Num(2.5));
    f.Set("probe.laid", "layout", "normal", "gap", PaintValue::Num(7));
    laid->Apply(true);
    EXPECT_EQ(laid->Padding().left(), 10);
    EXPECT_EQ(laid->Padding().top(), 2.5);
    EXPECT_EQ(stack->Gap(), 7);
    laid->setGeometry(0, 0, 100, 50);
    laid->layout()->activate();
    // Placement is in whole pixels: the top padding of 2.5 is rounded up to 3, while Padding()
    // keeps the fraction.
    EXPECT_EQ(content->geometry().topLeft(), QPoint(10, 3));

    // Wells have a border of 0.7, none when the profile switches it off.
    auto* well = new UPanel(styles, Describe("probe.well", "panel", "sheetListWell"), nullptr, {},
                            &f.window);
    EXPECT_DOUBLE_EQ(well->BorderThickness(), 0.7);
    f.Set("probe.well", "border", "normal", "visible", PaintValue::Bool(false));
    // The border is a matter of paint here: Apply(false) is enough for the thickness to drop to 0.
    well->Apply(false);
    EXPECT_EQ(well->BorderThickness(), 0);
    auto* row = new UPanel(styles, Describe("probe.config.row", "panel", "dataConfigurationRow"),
                           nullptr, {}, &f.window);
    EXPECT_EQ(row->BorderThickness(), 1);
    EXPECT_EQ(plain->BorderThickness(), 0) << "other panels have no border";

    // A backing switched off is transparent.
    f.Set("probe.plain", "backing", "normal", "visible", PaintValue::Bool(false));
    plain->Apply(false);
    EXPECT_EQ(plain->Background().alpha(), 0);
}

TEST(StyledControlsTest, JoiningAWindowRecordsTheStyledAncestors) {
    Fixture f;
    // The label is built inside a holder without a parent, before the card exists, so at this
    // point there is no styled ancestor to record. The holder carries no id and must be passed
    // over later, when the card is found.
    auto* holder = new QWidget;
    auto* label =
        new UDaduz(f.styles, Describe("probe.card.title", "caption"), "Заголовок", holder);
    auto* card = new UPanel(f.styles, Describe("probe.card", "panel"), holder, {}, &f.window);
    EXPECT_EQ(label->Binding().Descriptor().Parent(), std::nullopt) << "not joined yet";
    int joined = 0;
    // Counts the joins and measures the label again on each, since its place among styled
    // ancestors is known from then on.
    label->Bound().OnJoined([&] {
        ++joined;
        label->Apply(true);
    });
    f.window.show();
    Pump();
    EXPECT_EQ(joined, 1);
    EXPECT_EQ(label->Binding().Descriptor().Parent(), "probe.card");
    EXPECT_EQ(label->Binding().Descriptor().BackgroundOwner(), "probe.card");
    // The catalogue must hold the completed description as well, not the one from before the label
    // joined.
    ASSERT_NE(f.styles.Catalogued("probe.card.title"), nullptr);
    EXPECT_EQ(f.styles.Catalogued("probe.card.title")->Parent(), "probe.card");
    EXPECT_EQ(card->Binding().Descriptor().Parent(), std::nullopt);

    // Moved out into an unregistered window it is no longer attached; back, it joins again.
    QWidget elsewhere;
    // Qt hides a widget when its parent changes, which is why the label is shown again after
    // coming back. Joining happens without a Pump, and the total of 2 shows that the stay
    // elsewhere was not counted as a join.
    label->setParent(&elsewhere);
    EXPECT_FALSE(label->Bound().Control().Attached());
    label->setParent(holder);
    label->show();
    EXPECT_EQ(joined, 2);
}

}  // namespace
}  // namespace daduz
