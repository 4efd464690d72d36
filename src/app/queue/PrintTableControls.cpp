/*
 * Builds the print table's widgets: the column head, its sort and filter menu, the empty state and
 * the banner. A left press on a head goes through an event filter to OpenColumnMenu, which makes a
 * flyout and a MenuState shared by the menu's callbacks. Ticks and searches change only the menu
 * state, and Refill then rebuilds the value rows from it. The shared PrintChoices are handed over
 * for writing on a sort or an apply, after which the menu closes and `changed` runs on a later
 * turn of the event loop.
 */
#include "app/queue/PrintTableControls.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/TextForms.h"
#include "queue/ColumnMenu.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// Limits only what is drawn or read aloud. Toggles and filters work with the whole value, so two
// long values with the same cut caption stay apart.
constexpr size_t kCellLimit = 120;

std::string Plain(std::string_view text) {
    return TextForms::PlainLine(text, kCellLimit);
}

// A left press on the watched widget, taken: the head opens its menu.
class LeftPress final : public QObject {
  public:
    // The watched widget becomes the parent, so Qt deletes the filter with it and the caller need
    // not keep the pointer.
    LeftPress(QWidget* on, std::function<void()> pressed) : QObject(on), pressed_(std::move(pressed)) {
        on->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // The type is tested first, since the cast to QMouseEvent holds only for mouse events.
        // Other events and other buttons go on to the widget untouched.
        if (event->type() != QEvent::MouseButtonPress ||
            static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        EventGuard::Run("column head press", [this] { pressed_(); });
        // True ends the event here: the head itself does not get the press.
        return true;
    }

  private:
    std::function<void()> pressed_;
};

// The open menu: the pure menu state and the widgets it refills.
struct MenuState {
    // Works on its own ticks and search text until Sort or Apply is given the choices.
    ColumnMenu menu;
    // Held by reference: the builder must outlive the open menu, because each refill makes new
    // checks with it.
    UiBuilder& builder;
    std::string column;
    std::shared_ptr<PrintChoices> choices;
    std::function<void()> changed;
    // The three widget pointers turn null when the flyout is deleted on close. Callbacks may still
    // hold the state then, so each use tests them first.
    QPointer<PlainFlyout> flyout;
    QPointer<QWidget> list;
    QPointer<UButton> all;

    MenuState(ColumnMenu m, UiBuilder& b, std::string c, std::shared_ptr<PrintChoices> ch,
              std::function<void()> done)
        : menu(std::move(m)), builder(b), column(std::move(c)), choices(std::move(ch)),
          changed(std::move(done)) {}
};

void Refill(const std::shared_ptr<MenuState>& state);

// Posted: a check's own click must not delete it.
void Later(const std::shared_ptr<MenuState>& state, std::function<void(MenuState&)> act) {
    // The flyout is the timer's context object, so a turn still waiting when the menu is deleted
    // is dropped.
    QWidget* on = state->flyout;
    if (!on)
        return;
    QTimer::singleShot(0, on, EventGuard::Wrap("column menu", [state, act = std::move(act)] {
                           if (!state->flyout)
                               return;
                           act(*state);
                           // The rows are rebuilt after the act, so the checks, the note and the
                           // select-all tick show the new state.
                           Refill(state);
                       }));
}

void Refill(const std::shared_ptr<MenuState>& state) {
    QWidget* list = state->list;
    if (!list)
        return;
    InterfaceStyles& styles = state->builder.Styles();
    // The cast relies on OpenColumnMenu giving the list a QVBoxLayout.
    auto* rows = static_cast<QVBoxLayout*>(list->layout());
    // takeAt hands over the layout item but not its widget, so both are deleted. For the closing
    // stretch widget() is null, and deleting null does nothing.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Row ids count positions, not values: the third shown row is "editor.print.colmenu.v.2"
    // whatever it holds, and a search may put another value under the same id.
    const std::string prefix = std::string(PrintTableControls::kMenuPrefix) + "v.";
    const std::vector<std::string> shown = state->menu.Shown();
    std::vector<std::string> live;
    live.reserve(shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
        live.push_back(prefix + std::to_string(i));
    // Runs before the new checks are made, with the ids this refill will use. With three rows left
    // by a search, these are v.0 to v.2.
    styles.PruneDynamic(prefix, live);
    for (size_t i = 0; i < shown.size(); ++i) {
        // The click keeps a copy of the value, not its index. A search may refill the list before
        // the posted toggle runs, and an index would then tick another row.
        const std::string value = shown[i];
        UButton* check = WindowKit::Check(state->builder, live[i], Plain(ColumnMenu::Caption(value)),
                                          state->menu.Ticked(value), [state, value] {
                                              Later(state, [value](MenuState& s) { s.menu.Toggle(value); });
                                          });
        check->setSizePolicy(QSizePolicy::Expanding, check->sizePolicy().verticalPolicy());
        rows->addWidget(check);
    }
    // The note is optional and stands below the value rows.
    if (const std::optional<std::string> note = state->menu.Note()) {
        auto* text = new TokenText(styles, "TextMuted", *note, 12);
        text->setObjectName("editor.print.colmenu.note");
        text->setContentsMargins(6, 4, 6, 4);
        text->SetWrap(true);
        rows->addWidget(text);
    }
    // Takes up the spare height, so a short list stays at the top of the scroll area.
    rows->addStretch(1);
    // This check lives outside the list and survives a refill, so its tick is brought in line by
    // hand after single toggles.
    if (state->all)
        state->all->SetSelected(state->menu.AllTicked());
}

// Does nothing when the flyout is already gone. Closing deletes it, and no ticks are applied on
// the way.
void Close(const std::shared_ptr<MenuState>& state) {
    if (state->flyout)
        state->flyout->close();
}

}  // namespace

Funnel::Funnel(InterfaceStyles& styles, double size, std::string token, QWidget* parent)
    : TokenWidget(styles, parent), size_(size), token_(std::move(token)) {
    // Presses over the figure pass to the head beneath, whose filter opens the menu. HeadArrow
    // does the same.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize Funnel::sizeHint() const {
    // Rounded up so that a fractional size is not cut off: 10.5 gives a square of 11.
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void Funnel::paintEvent(QPaintEvent*) {
    EventGuard::Run("funnel paint", [this] {
        const double s = size_;
        QPainterPath path;
        // All points are shares of the size. At 10 the top edge runs from x 0 to 10 at y 1.2,
        // narrows to a neck between x 4 and 6 at y 5.5, and ends in a slant from y 8.5 on the
        // right to 9.8 on the left.
        path.moveTo(0, 0.12 * s);
        path.lineTo(s, 0.12 * s);
        path.lineTo(0.6 * s, 0.55 * s);
        path.lineTo(0.6 * s, 0.85 * s);
        path.lineTo(0.4 * s, 0.98 * s);
        path.lineTo(0.4 * s, 0.55 * s);
        path.closeSubpath();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The token is turned into a colour at each paint, not kept as a colour.
        painter.fillPath(path, Colour(token_));
    });
}

HeadArrow::HeadArrow(InterfaceStyles& styles, std::string token, QWidget* parent)
    : TokenWidget(styles, parent), token_(std::move(token)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(10, 10);
}

void HeadArrow::paintEvent(QPaintEvent*) {
    EventGuard::Run("head arrow paint", [this] {
        QPainterPath path;
        // A triangle inside the fixed 10 by 10 square: the base from x 1 to 9 at y 3, the tip at
        // (5, 8).
        path.moveTo(1, 3);
        path.lineTo(9, 3);
        path.lineTo(5, 8);
        path.closeSubpath();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, Colour(token_));
    });
}

// The head is returned without a parent, so the caller must place it in a layout or own it. Null
// `choices` give a plain muted head whose press does nothing. The builder is captured by reference
// and must outlive the head.
QWidget* PrintTableControls::ColumnHead(UiBuilder& builder, const std::string& column,
                                        std::shared_ptr<PrintChoices> choices,
                                        std::function<const TableData*()> table, double width,
                                        std::function<void()> changed) {
    InterfaceStyles& styles = builder.Styles();
    // An entry for the column in Filters is enough to count as filtered; its content is not looked
    // at.
    const bool filtered = choices && choices->Filters.contains(column);
    const bool sorted = choices && choices->SortColumn == column;
    // Reads as (filtered or sorted) ? "Accent" : "TextMuted". The name and the menu arrow share
    // this tone.
    const std::string tone = filtered || sorted ? "Accent" : "TextMuted";
    // No background of its own: the whole head takes the press.
    auto* head = new QWidget;
    auto* line = new QHBoxLayout(head);
    line->setContentsMargins(6, 0, 10, 0);
    line->setSpacing(4);
    auto* name = new TokenText(styles, tone, Plain(column), 12);
    name->setObjectName("editor.print.colhead.name");
    // A width of 200 leaves the name 158. A width of 60 would leave 18, so the floor of 30
    // applies.
    name->setMaximumWidth(static_cast<int>(std::max(30.0, width - 42)));
    line->addWidget(name, 0, Qt::AlignVCenter);
    if (filtered)
        line->addWidget(new Funnel(styles, 10, "Accent"), 0, Qt::AlignVCenter);
    // `sorted` is true only with non-null choices, so Ascending can be read here without another
    // test.
    if (sorted) {
        auto* arrow = new TokenText(styles, "Accent", choices->Ascending ? "↑" : "↓", 12);
        arrow->setObjectName("editor.print.colhead.sort");
        line->addWidget(arrow, 0, Qt::AlignVCenter);
    }
    line->addWidget(new HeadArrow(styles, tone), 0, Qt::AlignVCenter);
    line->addStretch(1);
    head->setCursor(Qt::PointingHandCursor);
    head->setAccessibleName(QString::fromStdString(Plain(column)));
    QPointer<QWidget> anchor(head);
    new LeftPress(head, [&builder, anchor, column, choices, table, changed] {
        // The table is asked for at the press, so the menu lists the values of that moment. An
        // empty function counts as no table, and no menu opens.
        const TableData* read = table ? table() : nullptr;
        // The head is tested after table() has run, since that call is the caller's code and may
        // have removed it.
        if (anchor && choices && read)
            OpenColumnMenu(builder, *anchor, column, choices, *read, changed);
    });
    return head;
}

// `choices` must not be null: it is dereferenced at once, and ColumnHead tests it beforehand. The
// widgets are built first, then the flyout is stored in the state, then the rows are filled and
// the menu shown.
QWidget* PrintTableControls::OpenColumnMenu(UiBuilder& builder, QWidget& anchor,
                                            const std::string& column,
                                            std::shared_ptr<PrintChoices> choices,
                                            const TableData& table, std::function<void()> changed) {
    InterfaceStyles& styles = builder.Styles();
    auto state = std::make_shared<MenuState>(ColumnMenu(*choices, table, column), builder, column,
                                             choices, std::move(changed));
    auto* content = new QWidget;
    content->setFixedWidth(260);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(6, 6, 6, 6);
    stack->setSpacing(2);
    // Both sort rows share this. The order is written to the choices first, the callback is copied
    // out, and the menu closes. `changed` is posted, so a rebuild of the table does not run inside
    // the button's own click.
    auto sort = [state](bool ascending) {
        state->menu.Sort(*state->choices, ascending);
        std::function<void()> done = state->changed;
        Close(state);
        if (done)
            QTimer::singleShot(0, done);
    };
    UButton* asc = builder.Button(std::string(kMenuPrefix) + "asc", "Сортировать А → Я",
                                  [sort] { sort(true); }, std::nullopt, "row", "", 28);
    UButton* desc = builder.Button(std::string(kMenuPrefix) + "desc", "Сортировать Я → А",
                                   [sort] { sort(false); }, std::nullopt, "row", "", 28);
    stack->addWidget(asc);
    stack->addWidget(desc);
    TokenBox* divider = DesignKit::Divider(styles, false);
    divider->setContentsMargins(0, 4, 0, 4);
    stack->addWidget(divider);
    UField* search = builder.Field(std::string(kMenuPrefix) + "search", "Поиск значений");
    search->SetPlaceholder("Поиск значений");
    search->setFixedHeight(28);
    QPointer<UField> searchGuard(search);
    // Refills at once, unlike the checks: the search field is not among the rows a refill deletes,
    // so it can rebuild them from its own signal.
    QObject::connect(search, &UField::TextPropertyChanged, search, EventGuard::Wrap("column menu search", [state, searchGuard](const QString&) {
                         if (!searchGuard)
                             return;
                         state->menu.Search(searchGuard->Text());
                         Refill(state);
                     }));
    stack->addWidget(search);
    UButton* all = WindowKit::Check(builder, std::string(kMenuPrefix) + "all", "Выбрать все",
                                    state->menu.AllTicked(), [state] {
                                        Later(state, [](MenuState& s) { s.menu.ToggleAll(); });
                                    });
    all->setContentsMargins(0, 4, 0, 0);
    // Must be set before the first Refill, which sets the tick of this check.
    state->all = all;
    stack->addWidget(all);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    state->list = list;
    auto* scroll = new QScrollArea;
    scroll->setObjectName("editor.print.colmenu.scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list follows the width of the viewport, which the expanding checks then fill.
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(240);
    scroll->setWidget(list);
    stack->addWidget(scroll);
    auto* buttons = new QWidget;
    auto* buttonLine = new QHBoxLayout(buttons);
    buttonLine->setContentsMargins(0, 8, 0, 0);
    buttonLine->setSpacing(8);
    buttonLine->addStretch(1);
    UButton* cancel = builder.Button(std::string(kMenuPrefix) + "cancel", "Отмена",
                                     [state] { Close(state); }, std::nullopt, "button", "", 28);
    UButton* apply = builder.Button(
        std::string(kMenuPrefix) + "apply", "Применить",
        [state] {
            // The ticks reach the shared choices only here. This happens before the callback is
            // posted, so whoever reads the choices in `changed` sees the new filter.
            state->menu.Apply(*state->choices);
            std::function<void()> done = state->changed;
            Close(state);
            if (done)
                QTimer::singleShot(0, done);
        },
        std::nullopt, "button", "primary", 28);
    for (UButton* button : {cancel, apply}) {
        button->SetMinWidthValue(88);
        buttonLine->addWidget(button);
    }
    stack->addWidget(buttons);

    auto* flyout = new PlainFlyout(DesignKit::PopoverCard(styles, content), anchor.window());
    flyout->setObjectName(kMenuId);
    // Closing deletes the flyout with its content. The null tests in Later, Refill and Close rely
    // on this.
    flyout->setAttribute(Qt::WA_DeleteOnClose);
    state->flyout = flyout;
    // However it closes, the menu's dynamic ids go with it; the ticks are dropped.
    InterfaceStyles* stylesOf = &styles;
    // The lambda has no context object and holds a plain pointer, so the styles must outlive the
    // flyout. The empty list means that no id of the menu stays.
    QObject::connect(flyout, &QObject::destroyed, [stylesOf] {
        stylesOf->PruneDynamic(PrintTableControls::kMenuPrefix, {});
    });
    // The first fill comes before ShowAt, so the flyout already has its rows when it is placed.
    Refill(state);
    flyout->ShowAt(anchor);
    search->FocusAndSelect();
    return flyout;
}

// The box is kept to 420 wide and stands between two equal stretches, which centre it in whatever
// height the screen gives.
QWidget* PrintTableControls::PrintEmpty(UiBuilder& builder, const std::string& text,
                                        std::function<void()> back) {
    InterfaceStyles& styles = builder.Styles();
    auto* box = new QWidget;
    box->setObjectName("editor.print.empty");
    box->setMaximumWidth(420);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    stack->addWidget(DesignKit::EmptyIcon(styles, "empty-rows"), 0, Qt::AlignHCenter);
    auto* words = new TokenText(styles, "Text", text, 13);
    words->setObjectName("editor.print.empty.text");
    words->SetWrap(true);
    words->SetCentred(true);
    stack->addWidget(words);
    UButton* button = builder.Button("editor.print.empty.back", "В редактор", std::move(back),
                                     std::nullopt, "button", "", 28);
    stack->addWidget(button, 0, Qt::AlignHCenter);
    auto* outer = new QWidget;
    auto* centre = new QVBoxLayout(outer);
    centre->addStretch(1);
    centre->addWidget(box, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    return outer;
}

// One flag picks the icon, its colour, the back and the border together, so a banner never mixes
// the two kinds.
QWidget* PrintTableControls::Banner(InterfaceStyles& styles, bool error, const std::string& text) {
    auto* inner = new QWidget;
    auto* grid = new QHBoxLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    auto* icon = new TokenIcon(styles, error ? "validation-error" : "validation-warning",
                               error ? "ErrorIcon" : "WarnIcon", 16);
    icon->setFixedWidth(18);
    // Aligned to the top, so the icon stays beside the first line when the text wraps.
    grid->addWidget(icon, 0, Qt::AlignTop);
    auto* words = new TokenText(styles, "Text", text, 12);
    words->SetWrap(true);
    grid->addWidget(words, 1);
    auto* box = new TokenBox(styles, error ? "ErrorBack" : "WarnBack",
                             std::string(error ? "ErrorLine" : "WarnLine"), 6, inner);
    box->SetPadding(10, 8, 10, 8);
    return box;
}

}  // namespace daduz
