/*
 * Assembles the small composite controls that windows are laid out from, using the builder's
 * elements and the rules in KitRules. Most functions return a new widget without a parent, which
 * the caller must place in a layout or otherwise own. Ids of inner elements are made by adding
 * suffixes to the caller's id, so one id must not be used for two live controls. Swap belongs to
 * the same scheme: it retires old content before new content claims the same ids.
 */
#include "ui/qt/windows/WindowKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/ListColumnRows.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

namespace {

// Turns a measure into whole pixels: 120.6 gives 121, -4 gives 0, and NaN or infinity gives 0.
// Clamping comes before rounding so the conversion to int cannot overflow.
int Whole(double value) {
    return std::isfinite(value) ? static_cast<int>(std::lround(std::clamp(value, 0.0, 100000.0)))
                                : 0;
}

}  // namespace

// Stacks an optional header over rows that share one column definition, which keeps their cells
// aligned. The prefix and name are joined as they are: "a." and "b" make "a.b", with header cells
// "a.b.head.0", "a.b.head.1" and so on.
QWidget* WindowKit::Table(UiBuilder& builder, std::string_view idPrefix, std::string_view name,
                          std::string_view columnWidths, const std::vector<std::string>& headers,
                          const std::vector<std::vector<QWidget*>>& rows) {
    const std::string table = std::string(idPrefix) + std::string(name);
    // A refused definition leaves no widget behind.
    auto owned = std::make_unique<QWidget>();
    ListColumnRows& list =
        ListColumnRows::KeptBy(owned.get(), builder, table, KitRules::ColumnWidths(columnWidths), 0);
    // Ownership is given up only after the column definition was accepted; from here the raw panel
    // belongs to the caller.
    QWidget* panel = owned.release();
    auto* stack = new QtStackLayout(Qt::Vertical, panel);
    stack->SetGap(0);
    stack->setContentsMargins(0, 0, 0, 0);
    const LayoutCell cell{{0, 0, 8, 0}, Qt::AlignVCenter};
    // Without headers both the header row and the line under it are left out, and the first row
    // starts at the top.
    if (!headers.empty()) {
        QWidget* head = list.Header(table + ".head", {}, QMargins(12, 0, 12, 0), 34);
        QtGridLayout* grid = ListColumnRows::Grid(head);
        for (size_t c = 0; c < headers.size(); ++c) {
            UDaduz* label = builder.Daduz(table + ".head." + std::to_string(c), headers[c],
                                          "tableHeader", std::nullopt, "caption");
            grid->Add(label, 0, static_cast<int>(c), 1, 1, cell);
        }
        stack->Add(head);
        stack->Add(builder.Line(table + ".head.line", false));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // Lines go between rows only and carry the number of the row above: before row 1 comes
        // "row.0.line". Three rows have two lines, with none after the last.
        if (i > 0)
            stack->Add(builder.Line(table + ".row." + std::to_string(i - 1) + ".line", false),
                       LayoutCell{{12, 0, 12, 0}, {}});
        QWidget* row = list.Row();
        row->setFixedHeight(32);
        row->setContentsMargins(12, 0, 12, 0);
        QtGridLayout* grid = ListColumnRows::Grid(row);
        for (size_t c = 0; c < rows[i].size(); ++c) {
            QWidget* value = rows[i][c];
            // A null cell leaves its column empty; later cells keep their own columns because the
            // index still advances.
            if (!value)
                continue;
            // A plain text button lines up with its column.
            if (auto* button = qobject_cast<UButton*>(value);
                button && !button->Icon() && !button->Looks().Checkbox)
                button->ChangeLook([](UButton::Look& look) { look.LeadInset = 0; });
            grid->Add(value, 0, static_cast<int>(c), 1, 1, cell);
        }
        stack->Add(row);
    }
    return panel;
}

// A button that shows the current choice, opens a menu on click and takes over the picked caption
// before telling the caller.
UButton* WindowKit::Dropdown(UiBuilder& builder, std::string_view id, const Options& options,
                             std::string_view selected,
                             std::function<void(const std::string&)> chosen, double minWidth) {
    // The index is used on options directly below, so the list must hold the entry Shown settles
    // on.
    const size_t shown = KitRules::Shown(id, options, selected);
    // The handler is written before the button exists, so it reaches the button through this
    // shared slot, filled once Async returns.
    auto button = std::make_shared<QPointer<UButton>>();
    const std::string menuId = std::string(id) + ".menu";
    UButton* made = builder.Async(
        id, options[shown].second,
        [&builder, button, options, menuId, chosen]() -> Task<void> {
            QPointer<UButton> self = *button;
            // A button that is gone or not yet in a window has nothing to open the menu over, and
            // the click ends quietly.
            QtWindow* window = self ? QtWindow::Of(self) : nullptr;
            if (!window)
                co_return;
            const std::optional<std::string> value = co_await DataWindowChrome::Pick(
                *window, *self, builder, menuId, options, std::nullopt);
            // The wait can last as long as the menu is open, and the button may be destroyed
            // meanwhile, so it is checked again. No value means nothing was picked: the caption
            // stays and the callback is not called.
            if (!value || !self)
                co_return;
            // The menu returns a value, not a caption, so the caption is looked up again. It
            // changes before the callback runs, which therefore sees the button in its new state.
            for (const auto& [v, caption] : options) {
                if (v == *value) {
                    self->SetDaduz(caption);
                    break;
                }
            }
            if (chosen)
                chosen(*value);
        },
        std::nullopt, "", "button");
    *button = made;
    made->ChangeLook([](UButton::Look& look) { look.Dropdown = true; });
    // The base too: a button takes its base height again once it joins a window.
    made->SetBaseHeight(KitRules::kDropdownHeight);
    made->SetHeightValue(KitRules::kDropdownHeight);
    made->SetMinWidthValue(minWidth);
    return made;
}

// Builds one bordered box of joined toggle buttons, one per option. The selection is drawn from
// the argument at build time; a click here only reports its value through select, and showing the
// new choice is up to the caller.
TokenBox* WindowKit::Segmented(
    UiBuilder& builder, std::string_view id, const Options& options, std::string_view selected,
    std::function<void(const std::string&)> select,
    std::function<std::optional<std::string>(const std::string&)> keyOf,
    std::function<std::optional<std::string>(const std::string&)> iconOf) {
    // Runs parallel to options, with an empty entry where no key is given, so SegmentIds can match
    // the two by index.
    std::vector<std::optional<std::string>> keys;
    for (const auto& option : options)
        keys.push_back(keyOf ? keyOf(option.first) : std::nullopt);
    // Refused before any widget exists.
    const std::vector<std::string> ids = KitRules::SegmentIds(id, options, keys);
    auto* grid = new QWidget;
    auto* row = new QHBoxLayout(grid);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < options.size(); ++i) {
        // A one-pixel divider goes before each segment but the first: three options get two
        // dividers.
        if (i > 0) {
            auto* divider = new TokenBox(builder.Styles(), "FieldLine", std::nullopt, 0);
            divider->setFixedWidth(1);
            row->addWidget(divider);
        }
        // Copied for the click handler, which outlives both this loop and the caller's options.
        const std::string value = options[i].first;
        UButton* segment = builder.Button(
            ids[i], options[i].second, [select, value] { if (select) select(value); },
            iconOf ? iconOf(value) : std::nullopt, "toggle", "", 26);
        // Compared by value, so a selection that matches no option leaves all segments unselected.
        segment->SetSelected(value == selected);
        // The corners depend on the segment's position and on the count, so a single segment and
        // the ends of a row can be told apart from the middle.
        const auto corners = KitRules::Corners(i, options.size());
        // Asked of the finished button and not of iconOf, so the layout follows the icon the
        // button really has.
        const bool icon = segment->Icon().has_value();
        segment->ChangeLook([&](UButton::Look& look) {
            look.CenterCaption = true;
            look.Radius = 0;
            look.CornerRadii = corners;
            if (icon) {
                look.IconSize = 16;
                look.IconGap = 6;
                look.CenterGroup = true;
            }
        });
        segment->SetMinWidthValue(icon ? 96 : 64);
        // Equal stretch shares spare width evenly; the minimum widths above hold when space is
        // short.
        row->addWidget(segment, 1);
    }
    auto* box = new TokenBox(builder.Styles(), "Field", std::string("FieldLine"), 6, grid);
    box->setFixedHeight(28);
    return box;
}

TokenBox* WindowKit::OrientationChoice(UiBuilder& builder, std::string_view id,
                                       std::string_view selected,
                                       std::function<void(const std::string&)> select) {
    TokenBox* box = Segmented(builder, id, {{"portrait", "Книжная"}, {"landscape", "Альбомная"}},
                              selected, std::move(select));
    // Segmented gives segments without icons a minimum of 64; both are raised to 96 here, after
    // the box has taken them in.
    for (UButton* button : box->findChildren<UButton*>())
        button->SetMinWidthValue(96);
    return box;
}

UDaduz* WindowKit::Cell(UiBuilder& builder, std::string_view id, std::string_view text,
                        std::string_view role) {
    return builder.Daduz(id, text, role, std::nullopt, "caption");
}

// A toggle button drawn as a checkbox. The height given to the builder is replaced below by 26,
// and the minimum width follows the caption's length.
UButton* WindowKit::Check(UiBuilder& builder, std::string_view id, std::string_view text,
                          bool checked, std::function<void()> click) {
    UButton* button = builder.Button(id, text, std::move(click), std::nullopt, "toggle",
                                     "checkbox", 32);
    button->ChangeLook([](UButton::Look& look) { look.Checkbox = true; });
    button->SetSelected(checked);
    button->SetHeightValue(26);
    button->SetMinWidthValue(KitRules::CheckMinWidth(text));
    return button;
}

UButton* WindowKit::BareCheck(UiBuilder& builder, std::string_view id, std::string_view text,
                              bool checked, std::function<void()> click) {
    // The text is still passed on although it is not drawn, so the button keeps its caption.
    UButton* button = Check(builder, id, text, checked, std::move(click));
    button->ChangeLook([](UButton::Look& look) { look.DrawsCaption = false; });
    // Check has just set a minimum for the full caption; without this reset it would conflict with
    // the fixed 22 by 22 square.
    button->SetMinWidthValue(22);
    button->setFixedSize(22, 22);
    return button;
}

namespace {

// A press with the left button on the caption clicks the check beside it.
class CaptionPress final : public QObject {
  public:
    // Owned by the caption, so the caption reference holds for the filter's whole life. The check
    // has its own lifetime and is held through a guarded pointer.
    CaptionPress(QWidget& caption, UButton& check) : QObject(&caption), caption_(caption), check_(&check) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &caption_ || event->type() != QEvent::MouseButtonPress)
            return false;
        bool take = false;
        EventGuard::Run("wrapped check", [&] {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Other buttons, a disabled check or one already destroyed leave take false, and the
            // press goes on to the caption as usual.
            if (mouse->button() != Qt::LeftButton || !check_ || !check_->isEnabled())
                return;
            take = true;
            // Goes through the button's own click, so a press on the caption runs the same handler
            // as a press on the box.
            check_->click();
        });
        return take;
    }

  private:
    QWidget& caption_;
    QPointer<UButton> check_;
};

}  // namespace

// Takes a check made earlier, strips its caption and sets a wrapping text beside it, for captions
// too long for one line. The check is changed in place and moves into the returned row, so the
// caller must not place it elsewhere.
QWidget* WindowKit::WrappedCheck(UiBuilder& builder, UButton* check, std::string_view text) {
    check->ChangeLook([](UButton::Look& look) { look.DrawsCaption = false; });
    check->SetMinWidthValue(22);
    // The button shrinks to its box: 22 for the check and a gap of 6, and the remaining width goes
    // to the text.
    check->SetWidthValue(22);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(check, 0, Qt::AlignVCenter);
    auto* caption = new TokenText(builder.Styles(), "Text", std::string(text), 13);
    caption->SetWrap(true);
    // A token text lets the pointer through; this one takes presses for the check.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    caption->setCursor(Qt::PointingHandCursor);
    caption->installEventFilter(new CaptionPress(*caption, *check));
    line->addWidget(caption, 1, Qt::AlignVCenter);
    return row;
}

// With no full text the result is the label alone, and linkText is not used. Otherwise the label
// is followed by a link, with the id suffix ".more", that opens the full text in a message.
QWidget* WindowKit::Hint(UiBuilder& builder, std::string_view id, std::string_view text,
                         std::string fullText, std::string_view linkText) {
    UDaduz* label = builder.Daduz(id, text, "secondary", std::nullopt, "caption");
    if (fullText.empty())
        return label;
    auto* panel = new QWidget;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(label, 0, Qt::AlignVCenter);
    // The same late-filled slot as in Dropdown: the link needs its own window to show the message
    // over.
    auto link = std::make_shared<QPointer<UButton>>();
    UiContext& context = builder.Context();
    UButton* more = builder.Async(
        std::string(id) + ".more", linkText,
        [link, fullText, &context]() -> Task<void> {
            QtWindow* window = *link ? QtWindow::Of(*link) : nullptr;
            if (!window)
                co_return;
            co_await Dialogs::Message(FlowContext(), context, *window, fullText, std::nullopt,
                                      "Понятно");
        },
        std::nullopt, "link", "button");
    *link = more;
    more->SetHeightValue(24);
    more->ChangeLook([](UButton::Look& look) { look.LeadInset = 0; });
    row->addWidget(more, 0, Qt::AlignVCenter);
    // Takes up the spare width, which keeps the link next to the label and not at the far edge.
    row->addStretch(1);
    return panel;
}

// A form line of label, value and unit in three columns. Rows given the same labelWidth line their
// values up under one another.
QWidget* WindowKit::Row(UiBuilder& builder, std::string_view id, std::string_view label,
                        QWidget* value, std::string_view unit, bool stretch, double labelWidth) {
    auto* row = new QWidget;
    // A width of 120.6 gives "121,*,Auto" when stretched, so the value takes the free space, and
    // "121,Auto,Auto" otherwise.
    auto* grid = new QtGridLayout(std::to_string(Whole(labelWidth)) + (stretch ? ",*,Auto" : ",Auto,Auto"),
                                  "*", row);
    grid->setContentsMargins(0, 2, 0, 2);
    UDaduz* cell = Cell(builder, std::string(id) + ".daduz", label, "secondary");
    grid->Add(cell, 0, 0, 1, 1, LayoutCell{{0, 0, 10, 0}, Qt::AlignVCenter});
    // A null value leaves the middle column empty, with the label and unit still in place. An
    // unstretched value is held to the left so that it keeps its own width.
    if (value)
        grid->Add(value, 0, 1, 1, 1,
                  LayoutCell{{}, stretch ? Qt::AlignVCenter : (Qt::AlignLeft | Qt::AlignVCenter)});
    if (!unit.empty()) {
        UDaduz* units = builder.Daduz(std::string(id) + ".unit", unit, "secondary", std::nullopt,
                                      "caption");
        grid->Add(units, 0, 2, 1, 1, LayoutCell{{8, 0, 0, 0}, Qt::AlignVCenter});
    }
    return row;
}

// Replaces the content of host. The factory runs only after the old widgets are retired, so it
// must not rely on them, and if it throws the host stays empty.
void WindowKit::Swap(QWidget& host, const std::function<QWidget*()>& factory) {
    QLayout* layout = host.layout();
    // A layout already on the host is reused with its margins; only one created here gets zero
    // margins.
    if (!layout) {
        layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Taking index 0 moves the remaining items down, so the loop ends when the layout is empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Retired at once, so the new content may take the same element ids.
        if (QWidget* old = item->widget())
            WidgetBinding::Retire(*old);
        // takeAt hands over the layout item, which must be deleted here; that does not delete the
        // widget, which went to Retire.
        delete item;
    }
    // An empty factory, or one that returns null, simply clears the host.
    if (QWidget* made = factory ? factory() : nullptr)
        layout->addWidget(made);
}

}  // namespace daduz
