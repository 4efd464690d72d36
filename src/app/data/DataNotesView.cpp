/*
 * Makes the badge that sums up a set of data notes and opens the popover that lists them by group.
 * A left press on a badge calls Show with a copy of the badge's notes; Show builds the content and
 * either puts it into the popover already open or makes a new one. open_ holds that one popover,
 * and Close lets go of it. The view is also the event filter on the popover, its panel and its
 * scroll area, where it handles Escape and the arrow keys. The popover's save button runs Save, a
 * coroutine that asks for a path and then writes the list.
 */
#include "app/data/DataNotesView.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/NativeDialog.h"

namespace daduz {

namespace {

Task<void> Nothing() { co_return; }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The badge: a left press opens the notes it was made with.
class BadgeBox final : public QObject {
  public:
    // The badge's box is passed as the parent, so the filter is deleted together with the badge.
    BadgeBox(QObject* parent, std::function<void()> open) : QObject(parent), open_(std::move(open)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        // Accepting and returning true are both needed: Qt otherwise hands a mouse press on to the
        // parent widget, which would then react to it too.
        press->accept();
        open_();
        return true;
    }

  private:
    std::function<void()> open_;
};

// A group's header: a tab stop as the lines' buttons are; Enter or Space folds it, as a
// click does, and the focus shows as a ring in the theme's focus colour.
class NoteHeader final : public HoverRow {
  public:
    // The base is initialised before the member, so it gets a copy of fold for clicks, and only
    // then is the original moved into fold_ for the keys.
    NoteHeader(ControlContext& context, std::function<void()> fold)
        : HoverRow(context, fold, false, false), fold_(std::move(fold)) {
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // The keypad modifier is masked out so that the keypad's Enter counts. With Ctrl, Shift or
        // Alt held the key goes on to HoverRow.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            // Repeats from a held key are accepted but do nothing; otherwise the group would keep
            // opening and closing.
            if (!event->isAutoRepeat())
                EventGuard::Run("notes group fold", [this] { fold_(); });
            return;
        }
        HoverRow::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        HoverRow::focusInEvent(event);
        // Asks for a repaint, since paintEvent draws the ring only while the header has the focus.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        HoverRow::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent* event) override {
        HoverRow::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QtPaint::Token("Focus", Theme()), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen is centred on its path, so the path is drawn in by 1 pixel to keep the
        // whole ring within the box.
        painter.drawPath(QtPaint::Rounded(QRectF(Box()).adjusted(1, 1, -1, -1), Radius()));
    }

  private:
    std::function<void()> fold_;
};

// The next (or the previous) tab stop inside the popover from the focused widget, in
// the tab order; none at either end.
QWidget* NextStop(QWidget* popover, QWidget* from, bool forward) {
    if (!popover || !from)
        return nullptr;
    QWidget* w = from;
    // The focus chain is a ring. The walk skips widgets outside the popover and gives up only when
    // it is back at the starting widget without having met another stop.
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (!popover->isAncestorOf(w))
            continue;
        // isVisibleTo leaves out the buttons in folded groups. A widget that takes focus by click
        // alone has no TabFocus bit and is skipped as well.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(popover) && w->isEnabled())
            return w;
    }
}

TokenText* Muted(InterfaceStyles& styles, const std::string& text, bool wrap) {
    auto* label = new TokenText(styles, "TextMuted", text, 12);
    label->SetWrap(wrap);
    return label;
}

}  // namespace

DataNotesView::DataNotesView(UiBuilder& builder, QWidget& window) : builder_(builder), window_(&window) {
    // A default that can be replaced: Save calls whatever savePanel holds when it starts.
    savePanel = [](QWidget* owner, std::string title, std::string name, std::string extension) {
        return NativeDialog::Save(owner, std::move(title), std::move(name), std::move(extension));
    };
}

// The flyout is a child of the anchor's window and not of this view, so it would stay open after
// the view without this.
DataNotesView::~DataNotesView() { Close(); }

// Returns null when the notes give no badge, which the caller has to check. The box is made
// without a parent, so the caller places it in a layout or owns it.
QWidget* DataNotesView::Badge(const std::string& key, const std::string& title, DataNoteGroups groups,
                              const TableData* table) {
    const std::optional<DataNotes::Badge> badge = DataNotes::NoteBadge(key, groups, table);
    if (!badge)
        return nullptr;
    InterfaceStyles& styles = builder_.Styles();
    auto* text = new TokenText(styles, badge->Error ? "ErrorText" : "WarnText", badge->Text, 11);
    text->SetBold(true);
    text->SetCentred(true);
    // A press anywhere on the badge is the badge's.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* box = new TokenBox(styles, badge->Error ? "ErrorBack" : "WarnBack",
                             std::string(badge->Error ? "ErrorLine" : "WarnLine"), 9, text);
    box->SetPadding(6, 0, 6, 0);
    box->setFixedHeight(18);
    box->setMinimumWidth(30);
    box->setContentsMargins(0, 4, 4, 0);
    box->setCursor(Qt::PointingHandCursor);
    box->setObjectName(Q(badge->Id));
    box->setToolTip(Q(badge->Tip));
    box->setAccessibleName(Q(badge->Accessible));
    text->setAccessibleName(Q(badge->Accessible));
    QPointer<QWidget> anchor(box);
    const int64_t count = badge->Count;
    // Moved only after NoteBadge has read the groups. Each press passes Show a copy, so the badge
    // keeps its notes for the next press.
    auto shared = std::make_shared<DataNoteGroups>(std::move(groups));
    box->installEventFilter(new BadgeBox(box, [this, anchor, title, shared, count] {
        if (anchor)
            Show(*anchor, title, *shared, count);
    }));
    return box;
}

void DataNotesView::Close() {
    if (PlainFlyout* open = open_.data()) {
        // Cleared before hide(), so code that runs because of the hiding already finds no open
        // popover. Deletion is deferred because Close can be called from the flyout's own event
        // filter or from one of its buttons, while that event is still being handled.
        open_ = nullptr;
        open->hide();
        open->deleteLater();
    }
}

void DataNotesView::Show(QWidget& anchor, const std::string& title, DataNoteGroups groups, int64_t count) {
    // An open popover takes the new notes in place: hiding one popup to show another
    // passes the activation through no window, and that closes every popup.
    QPointer<PlainFlyout> previous = open_;
    InterfaceStyles& styles = builder_.Styles();
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setSpacing(8);
    auto* heading = new TokenText(styles, "Text", DataNotes::kHeading, 13);
    heading->SetBold(true);
    stack->addWidget(heading);
    stack->addWidget(Muted(styles, DataNotes::Subtitle(title, count), true));

    auto* list = new QWidget;
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    const std::vector<DataNotes::Group> shown = DataNotes::Popover(groups, static_cast<bool>(showRow));
    // The popover's buttons belong to another window and may outlive this view, so their callbacks
    // check this pointer first.
    QPointer<DataNotesView> self(this);
    for (size_t n = 0; n < shown.size(); ++n) {
        const DataNotes::Group& group = shown[n];
        auto* body = new QWidget;
        auto* arrow = new TokenText(styles, "TextMuted", DataNotes::Arrow(group.Open), 13);
        arrow->setFixedWidth(14);
        arrow->SetCentred(true);
        arrow->setObjectName(Q(std::string(DataNotes::kBadgePrefix) + "arrow." + std::to_string(n)));
        auto* header = new NoteHeader(builder_, [body, arrow] {
            // The state is read from the body itself and the arrow is set to match, so there is no
            // separate flag that could disagree with what is shown.
            const bool open = !body->isVisible();
            body->setVisible(open);
            arrow->SetText(DataNotes::Arrow(open));
        });
        header->setObjectName(Q(std::string(DataNotes::kBadgePrefix) + "group." + std::to_string(n)));
        header->setAccessibleName(Q(group.Title));
        auto* head = new QGridLayout;
        head->setContentsMargins(0, 0, 0, 0);
        head->setHorizontalSpacing(4);
        auto* name = new TokenText(styles, group.Error ? "ErrorText" : "WarnText", group.Title, 13);
        name->SetBold(true);
        name->SetWrap(true);
        head->addWidget(arrow, 0, 0);
        head->addWidget(name, 0, 1);
        head->addWidget(Muted(styles, group.Count, false), 0, 2);
        head->setColumnStretch(1, 1);
        header->SetContentLayout(head, QMargins(4, 4, 4, 4));
        lines->addWidget(header);

        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(18, 2, 0, 4);
        rows->setSpacing(2);
        TokenText* explain = Muted(styles, group.Explain, true);
        explain->setContentsMargins(0, 0, 0, 4);
        rows->addWidget(explain);
        for (const DataNotes::Line& line : group.Lines) {
            auto* grid = new QGridLayout;
            grid->setContentsMargins(0, 0, 0, 0);
            grid->setHorizontalSpacing(8);
            auto* left = new TokenText(styles, "Text", line.Left, 12);
            left->setFixedWidth(86);
            grid->addWidget(left, 0, 0);
            grid->addWidget(Muted(styles, line.Middle, false), 0, 1);
            grid->setColumnStretch(1, 1);
            // A line with an empty ShowId gets no button.
            if (!line.ShowId.empty()) {
                const int32_t row = line.Row;
                UButton* show = builder_.Button(line.ShowId, DataNotes::kShow, [self, row] {
                    if (!self)
                        return;
                    // Copied first and called last, so the row is shown with the popover already
                    // closed, and the call does not depend on showRow staying unchanged meanwhile.
                    const std::function<void(int32_t)> step = self->showRow;
                    self->Close();
                    if (step)
                        step(row);
                }, std::nullopt, "link");
                show->SetHeightValue(22);
                grid->addWidget(show, 0, 2);
            }
            auto* holder = new QWidget;
            holder->setMinimumHeight(24);
            holder->setLayout(grid);
            rows->addWidget(holder);
        }
        if (!group.More.empty())
            rows->addWidget(Muted(styles, group.More, false));
        body->setVisible(group.Open);
        lines->addWidget(body);
    }
    lines->addStretch();
    auto* scroll = new UScroll(builder_, DataNotes::kScrollId);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->setMaximumHeight(360);
    // Ahead of the scroll area's own arrow keys, which would scroll instead of stepping;
    // the area itself is no stop between the heading and the first group.
    scroll->installEventFilter(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The area is as tall as its list up to 360: a list of 200 gives a minimum of 200, while one
    // of 900 gets 360 and scrolls.
    scroll->setMinimumHeight(std::min(360, list->sizeHint().height()));
    stack->addWidget(scroll);

    auto* footer = new QGridLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    // Popover has already read the groups above, so they can be moved here. Save receives a copy
    // each time, which lets the button be used more than once.
    auto shared = std::make_shared<DataNoteGroups>(std::move(groups));
    UButton* save = builder_.Async(DataNotes::kSaveId, DataNotes::kSave, [self, title, shared]() -> Task<void> {
        if (!self)
            return Nothing();
        return self->Save(title, *shared);
    }, std::nullopt, "", "link");
    footer->addWidget(save, 0, 0);
    TokenText* printable = Muted(styles, DataNotes::kPrintable, false);
    footer->addWidget(printable, 0, 1, Qt::AlignRight);
    footer->setColumnStretch(1, 1);
    stack->addLayout(footer);

    UPanel* panel = builder_.Panel(DataNotes::kPopoverId, DataNotes::kHeading, content, "body");
    panel->setFixedWidth(520);
    // The focus starts on the panel and not on a button; the filter installed on it then sees
    // Escape and the arrows.
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->installEventFilter(this);
    TokenBox* card = DesignKit::PopoverCard(styles, panel);
    PlainFlyout* flyout = previous;
    // The open flyout is reused only while it is visible and belongs to the anchor's window. In
    // other cases it is closed and a new one is made for this window.
    if (flyout && flyout->isVisible() && flyout->parentWidget() == anchor.window()) {
        for (QWidget* old : flyout->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // deleteLater frees the old card only once control is back in the event loop, so it is
            // taken out of the layout and hidden at once to make room for the new one.
            flyout->layout()->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
        flyout->layout()->addWidget(card);
    } else {
        Close();
        flyout = new PlainFlyout(card, anchor.window());
        // Lets the flyout free itself when it is closed without going through Close().
        flyout->setAttribute(Qt::WA_DeleteOnClose);
        flyout->installEventFilter(this);
    }
    open_ = flyout;
    // Shown before the placing below, which needs the flyout's width and height. The later move
    // replaces the position that ShowAt gave it.
    flyout->ShowAt(anchor);
    // Right of the anchor, the top edges aligned, kept on the anchor's screen.
    QPoint at = anchor.mapToGlobal(QPoint(anchor.width(), 0));
    if (const QScreen* screen = anchor.screen()) {
        const QRect area = screen->availableGeometry();
        // right() is the last pixel inside the area, hence the + 1. With an area from 0 to 1919, a
        // flyout 540 wide asked to start at 1600 is moved to 1380. std::clamp needs an upper bound
        // no lower than the lower one; the inner max ensures that for a flyout wider than the
        // screen, which then starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - flyout->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - flyout->height())));
    }
    flyout->move(at);
    QPointer<QWidget> focus(panel);
    QPointer<PlainFlyout> opened(flyout);
    // Runs from the event loop, after Show has returned. By then the popover may have been closed
    // or filled with other notes, so both pointers are checked.
    QTimer::singleShot(0, this, [focus, opened] {
        if (focus && opened && opened->isVisible())
            focus->setFocus(Qt::PopupFocusReason);
    });
}

// A key that the focused button leaves unhandled travels up through its parents and so reaches the
// scroll area or the panel, where this filter sees it first.
bool DataNotesView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && open_) {
        Close();
        return true;
    }
    // The arrows step through the headers and the lines' buttons as Tab does.
    if (event->type() == QEvent::KeyPress && open_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
            key->modifiers() == Qt::NoModifier) {
            QWidget* popover = open_.data();
            // The popover's own focus widget is preferred; the application's is the fallback when
            // the popover has none.
            QWidget* from = popover->focusWidget() ? popover->focusWidget() : QApplication::focusWidget();
            if (QWidget* next = NextStop(popover, from, key->key() == Qt::Key_Down)) {
                next->setFocus(key->key() == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                // setFocus does not scroll by itself, so a stop inside the list is brought into
                // view with 8 pixels of room above and below.
                if (auto* scroll = popover->findChild<QScrollArea*>())
                    if (scroll->widget() && scroll->widget()->isAncestorOf(next))
                        scroll->ensureWidgetVisible(next, 0, 8);
            }
            // Taken even when there was no stop to go to, so the arrows never scroll the list.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// title and groups are taken by value because the coroutine is suspended while the dialog is open,
// and the caller's objects may be gone when it resumes. After the wait it uses only these copies
// and no member of the view.
Task<void> DataNotesView::Save(std::string title, DataNoteGroups groups) {
    QPointer<QWidget> owner(window_);
    SavePanel panel = savePanel;
    std::function<Task<std::optional<std::string>>()> show = [panel, owner, title] {
        return panel(owner.data(), DataNotes::kHeading, DataNotes::SaveName(title), "txt");
    };
    Task<std::optional<std::string>> asking = builder_.NativeDialog<std::optional<std::string>>(std::move(show));
    const std::optional<std::string> chosen = co_await std::move(asking);
    // No path means that no file was chosen, and nothing is written.
    if (!chosen)
        co_return;
    DataNotes::WriteList(*chosen, title, groups);
}

}  // namespace daduz
