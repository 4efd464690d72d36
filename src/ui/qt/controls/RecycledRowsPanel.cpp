/*
 * Keeps widgets only for those rows of a keyed list that fall in the range the layout gives for
 * the scroll position. Set installs keys and callbacks, Queue folds requests into one posted item,
 * and Update does the work: it drops rows outside the range, reports the range's keys, makes
 * missing rows within a time budget, then sets the tab order, measures and arranges. Measured
 * heights go back into the layout and can change the panel's height, which queues a further
 * Update. A focus request for a row not made yet waits in focus_ until an Update has made it.
 * Without a scroll area among the ancestors the range is empty.
 */
#include "ui/qt/controls/RecycledRowsPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "ui/model/density/DensityManager.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

namespace {

// The rows a pass of the interface loop makes, over every panel. The panels of a screen
// update one after another in the same pass, and a screen of rich rows made at once held the
// loop for more than a frame. Past the budget each panel makes one row more and leaves the
// rest to its next item, so the loop answers and paints between them. A pass ends with the
// posted items it began with: the budget opens again with an item posted when it opened.
class RowBudget {
  public:
    // The first budget of a pass starts the clock; later ones find it open and share what is left.
    // If one panel has used 2 of the 3 ms, the next has 1 ms.
    RowBudget() {
        State& s = Shared();
        if (s.open)
            return;
        s.open = true;
        s.since.start();
        QTimer::singleShot(0, qApp, [] { Shared().open = false; });
    }

    bool Spent() const { return Shared().since.nsecsElapsed() > kBudgetNs; }

  private:
    static constexpr qint64 kBudgetNs = 3'000'000;
    struct State {
        bool open = false;
        QElapsedTimer since;
    };
    static State& Shared() {
        static State state;  // the interface thread's only
        return state;
    }
};

}  // namespace

RecycledRowsPanel::RecycledRowsPanel(ControlContext& context, bool keepHeight, double gap,
                                     double baseRowHeight, QWidget* parent)
    : QWidget(parent), context_(context), layout_(keepHeight, gap, baseRowHeight) {
    setFocusPolicy(Qt::StrongFocus);
}

// Follows the scroll bars of the nearest scroll area above the panel and lets go of the former
// one's. An unchanged area returns early, so no signal is connected twice. ParentChange reaches
// only the widget that was moved itself, so Update, Reveal and showEvent look again in case an
// ancestor was moved.
void RecycledRowsPanel::Attach() {
    QScrollArea* found = nullptr;
    for (QWidget* w = parentWidget(); w && !found; w = w->parentWidget())
        found = qobject_cast<QScrollArea*>(w);
    if (found == scroll_)
        return;
    if (scroll_) {
        disconnect(scroll_->verticalScrollBar(), nullptr, this, nullptr);
        disconnect(scroll_->horizontalScrollBar(), nullptr, this, nullptr);
    }
    scroll_ = found;
    if (scroll_) {
        connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Queue(); });
        connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { Queue(); });
    }
}

void RecycledRowsPanel::Set(std::vector<std::string> keys, RowFactory factory, RangeChanged range) {
    Set(RecycledRowsLayout::MakeKeys(std::move(keys)), std::move(factory), std::move(range));
}

void RecycledRowsPanel::Set(std::shared_ptr<const RecycledRowsLayout::KeySet> keys, RowFactory factory,
                            RangeChanged range) {
    Set(std::move(keys), std::move(factory), std::move(range), nullptr);
}

// Made rows are set aside under their old keys, then the layout takes the new ones, then each row
// is offered to `reuse` at its new index. With row "b" at index 1 and new keys "c", "a", "b",
// `reuse` is asked with 2; on true the widget is stored at 2 and moved_ has the next update place
// it. Rows that are refused, or whose key is gone, are deleted.
void RecycledRowsPanel::Set(std::shared_ptr<const RecycledRowsLayout::KeySet> keys, RowFactory factory,
                            RangeChanged range, RowReuse reuse) {
    if (!range)
        throw std::invalid_argument("range");
    // The made rows by their key, before the keys change.
    struct Made {
        std::string key;
        int64_t index;
        QPointer<QWidget> row;
    };
    std::vector<Made> made;
    // exchange leaves null in rows_, so the loop further down schedules only the rows not set
    // aside here for deletion.
    if (reuse && keys)
        for (auto& [index, row] : rows_)
            if (row && static_cast<size_t>(index) < layout_.Count())
                made.push_back({layout_.Keys()[static_cast<size_t>(index)], index, std::exchange(row, nullptr)});
    // The same rows again (a refresh that changed no list) keep their index and offsets.
    // Rows kept by key take the new keys whatever they hold: a long list's keys are not
    // compared key by key at every rebuild, and the heights stay with their keys anyway.
    if (!keys || (&keys->keys != &layout_.Keys() && (reuse || keys->keys != layout_.Keys())))
        layout_.SetKeys(keys);
    // A focus item posted by an earlier Update compares this number and drops itself, because its
    // row index belongs to the old list.
    ++generation_;
    focus_.reset();
    sliced_ = static_cast<bool>(reuse);
    factory_ = std::move(factory);
    range_ = std::move(range);
    QWidget* focus = QApplication::focusWidget();
    // Without `reuse` every row goes, so the focus moves to the panel first; hiding a focused
    // widget would let Qt pass the focus on elsewhere. With `reuse` this is decided row by row
    // below.
    if (focus && isAncestorOf(focus) && !reuse)
        setFocus(Qt::OtherFocusReason);
    for (auto& [index, row] : rows_) {
        if (row)
            row->deleteLater(), row->hide();
    }
    rows_.clear();
    for (Made& each : made) {
        const std::optional<size_t> at = layout_.Find(each.key);
        if (at && reuse(static_cast<int32_t>(*at), each.row)) {
            moved_ = moved_ || static_cast<int64_t>(*at) != each.index;
            rows_[static_cast<int64_t>(*at)] = each.row;
            continue;
        }
        FocusToPanelIfIn(each.row);
        delete each.row.data();
    }
    // Forgets the last range, so the next Update does not return early when the new list happens
    // to show the same indices.
    first_ = end_ = -1;
    range_({});
    setFixedHeight(QtPaint::Px(layout_.Total()));
    // Rows kept: the rows still to make come in an item of their own, after the rebuild's.
    if (isVisible() && height() > 0 && !reuse)
        Update();
    else
        Queue();
}

// mapTo gives the panel's origin in viewport coordinates, which turns negative as the list
// scrolls: an origin at -240 means the view starts 240 pixels down the list. A hidden panel has
// the range {0, 0}, so an Update while it is hidden drops its rows.
std::pair<int64_t, int64_t> RecycledRowsPanel::Range() const {
    if (!scroll_ || !isVisible() || layout_.Count() == 0)
        return {0, 0};
    const double top = -mapTo(scroll_->viewport(), QPoint(0, 0)).y();
    return layout_.Range(top, scroll_->viewport()->height());
}

// Any number of calls before the posted item runs lead to one Update. The flag is cleared before
// Update, which can then queue its own successor.
void RecycledRowsPanel::Queue() {
    if (queued_)
        return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        Update();
    });
}

QWidget* RecycledRowsPanel::RowAt(int64_t row) const {
    const auto it = rows_.find(row);
    return it == rows_.end() ? nullptr : it->second.data();
}

// Has to run before a row is hidden or deleted, while the focus is still inside it.
void RecycledRowsPanel::FocusToPanelIfIn(QWidget* row) {
    QWidget* focus = QApplication::focusWidget();
    if (row && focus && (focus == row || row->isAncestorOf(focus)))
        setFocus(Qt::OtherFocusReason);
}

// A callback that calls Update again from inside a pass gets no nested one, because updating_
// stays set until the guard below is destroyed.
void RecycledRowsPanel::Update() {
    if (updating_ || !factory_)
        return;
    Attach();
    updating_ = true;
    // A factory that throws keeps the rows made so far; the next update makes the rest.
    struct Done {
        RecycledRowsPanel* self;
        int exceptions = std::uncaught_exceptions();
        // Comparing with the count taken at entry recognises an exception thrown in this pass even
        // if Update itself runs during another unwinding. The forgotten range then makes the next
        // Update go through in full.
        ~Done() {
            self->updating_ = false;
            if (std::uncaught_exceptions() > exceptions)
                self->first_ = self->end_ = -1;
        }
    } done{this};
    const auto [first, end] = Range();
    // Scrolling within the same range ends here. A pending focus request or rows still to make
    // need the full pass even so.
    if (first == first_ && end == end_ && !focus_ && !margins_)
        return;
    first_ = first;
    end_ = end;
    // A sliced list makes the rows in view first and the margin's in an item of its own.
    std::pair<int64_t, int64_t> view{first, end};
    // margins_ still false means a first pass over this range, so only rows touching the viewport
    // are made. With a range of rows 3 to 11 and rows 5 to 8 in view, `view` becomes {5, 9}; the
    // others set margins_ again, and the queued pass then takes the whole range.
    if (sliced_ && !margins_ && first < end && scroll_) {
        const double top = -mapTo(scroll_->viewport(), QPoint(0, 0)).y();
        view = {std::clamp(layout_.At(std::max(0.0, top)), first, end),
                std::clamp(layout_.At(std::max(0.0, top + scroll_->viewport()->height())) + 1, first, end)};
    }
    margins_ = false;
    const RowBudget budget;
    bool made = false;
    bool changed = false;
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (it->first < first || it->first >= end) {
            FocusToPanelIfIn(it->second);
            if (it->second) {
                it->second->hide();
                // deleteLater keeps the widget alive until control is back in the event loop, so a
                // row whose own handler is still running is not destroyed under it.
                it->second->deleteLater();
            }
            it = rows_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    std::vector<std::string> keys;
    for (int64_t j = first; j < end; ++j)
        keys.push_back(layout_.Keys()[static_cast<size_t>(j)]);
    // Reported before the first factory call, with the keys of rows that are put off to a later
    // pass included.
    range_(keys);
    for (int64_t j = first; j < end; ++j) {
        if (rows_.count(j))
            continue;
        // The budget counts only once a row was made, so a pass that starts with the time used up
        // still makes one row instead of none.
        if (j < view.first || j >= view.second || (made && budget.Spent())) {
            margins_ = true;
            continue;
        }
        QWidget* row = factory_(static_cast<int32_t>(j));
        made = true;
        // A null row is not stored, so the next full pass over the range asks the factory for it
        // again.
        if (!row)
            continue;
        row->setParent(this);
        rows_[j] = row;
        row->show();
        changed = true;
    }
    // Rows kept under a new index have to be placed even if this pass neither made nor dropped
    // one. Measure comes before Arrange because it can change the heights and offsets that Arrange
    // reads.
    if (changed || moved_) {
        moved_ = false;
        TabOrder();
        Measure();
        Arrange();
    }
    if (margins_)
        Queue();
    // The focus is set in a posted item, by which time the row may be gone; so the item carries a
    // copy of the request and looks the row up again.
    if (focus_ && rows_.count(focus_->Row)) {
        const FocusRequest request = *focus_;
        focus_.reset();
        const uint64_t generation = generation_;
        QTimer::singleShot(0, this, [this, request, generation] {
            if (generation != generation_)
                return;
            QWidget* row = RowAt(request.Row);
            if (!row)
                return;
            const std::vector<QWidget*> targets = FocusTargets(row);
            if (!targets.empty())
                (request.Last ? targets.back() : targets.front())
                    ->setFocus(request.Last ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        });
    }
}

// Asks each live row for its height at the panel's width. Only if the layout reports a change are
// the offsets rebuilt, the panel resized and another Update queued, since other heights can bring
// other rows into range. With no change the chain of updates ends here.
void RecycledRowsPanel::Measure() {
    bool stored = false;
    const int w = std::max(0, width());
    for (auto& [index, row] : rows_) {
        if (!row)
            continue;
        const int desired = row->hasHeightForWidth() ? row->heightForWidth(w)
                                                     : row->sizeHint().height();
        // A row without a layout has no size of its own and keeps the default height.
        if (desired < 0)
            continue;
        stored |= layout_.Measured(static_cast<size_t>(index), desired);
    }
    if (stored) {
        layout_.Reindex();
        setFixedHeight(QtPaint::Px(layout_.Total()));
        Queue();
    }
}

void RecycledRowsPanel::Arrange() {
    for (auto& [index, row] : rows_) {
        if (row)
            row->setGeometry(0, QtPaint::Px(layout_.Offsets()[static_cast<size_t>(index)]), width(),
                             QtPaint::Px(layout_.Height(static_cast<size_t>(index))));
    }
}

// The row itself comes first, then its descendants, so front() and back() are the places where Tab
// enters and leaves the row. isVisibleTo(window) ignores whether the window itself is shown.
std::vector<QWidget*> RecycledRowsPanel::FocusTargets(QWidget* row) const {
    std::vector<QWidget*> out;
    const auto usable = [](QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(w->window()) && w->isEnabled();
    };
    if (usable(row))
        out.push_back(row);
    for (QWidget* w : row->findChildren<QWidget*>()) {
        if (usable(w))
            out.push_back(w);
    }
    return out;
}

void RecycledRowsPanel::TabOrder() {
    // Rows are made out of order as the view moves; Tab follows the rows' order.
    QWidget* previous = nullptr;
    for (auto& [index, row] : rows_) {
        if (!row)
            continue;
        for (QWidget* target : FocusTargets(row)) {
            if (previous)
                QWidget::setTabOrder(previous, target);
            previous = target;
        }
    }
}

// Steps in only when the focus is on a row's outermost target and the neighbouring row is not made
// yet. Tab on the last target of row 7 then stores a request for the first target of row 8;
// Shift+Tab on the first target of row 3 asks for the last one of row 2. A neighbour already made
// is left to the chain that TabOrder set.
bool RecycledRowsPanel::focusNextPrevChild(bool next) {
    QWidget* focus = QApplication::focusWidget();
    if (focus) {
        for (auto& [index, row] : rows_) {
            if (!row || !(row == focus || row->isAncestorOf(focus)))
                continue;
            const std::vector<QWidget*> targets = FocusTargets(row);
            if (targets.empty() || (next ? targets.back() : targets.front()) != focus)
                break;
            const int64_t to = index + (next ? 1 : -1);
            if (to < 0 || to >= static_cast<int64_t>(layout_.Count()) || rows_.count(to))
                break;
            focus_ = FocusRequest{to, !next};
            Reveal(to);
            Queue();
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// Works for a row that does not exist yet: Reveal scrolls it into range, the queued Update makes
// it and then focuses its first target. An unknown key does nothing.
void RecycledRowsPanel::FocusKey(const std::string& key) {
    const std::optional<size_t> index = layout_.Find(key);
    if (!index)
        return;
    focus_ = FocusRequest{static_cast<int64_t>(*index), false};
    Reveal(static_cast<int64_t>(*index));
    Queue();
}

void RecycledRowsPanel::Reveal(int64_t row) {
    Attach();
    if (!scroll_ || row < 0 || row >= static_cast<int64_t>(layout_.Count()))
        return;
    const double top = -mapTo(scroll_->viewport(), QPoint(0, 0)).y();
    const double change =
        layout_.RevealChange(static_cast<size_t>(row), top, scroll_->viewport()->height());
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The change is added to the bar's value rather than set as a position, because the panel need
    // not begin at the top of the scrolled content.
    bar->setValue(std::max(0, static_cast<int>(bar->value() + change)));
}

// Takes a point in the panel's coordinates. The viewport can itself reach past the window, so the
// point has to lie within both.
bool RecycledRowsPanel::ContainsVisiblePoint(QPointF point) const {
    if (!scroll_ || point.x() < 0 || point.x() >= width())
        return false;
    const QPointF inView = mapTo(scroll_->viewport(), point);
    const QWidget* view = scroll_->viewport();
    if (inView.x() < 0 || inView.y() < 0 || inView.x() > view->width() ||
        inView.y() > view->height())
        return false;
    const QPointF inWindow = mapTo(window(), point);
    return inWindow.x() >= 0 && inWindow.y() >= 0 && inWindow.x() <= window()->width() &&
           inWindow.y() <= window()->height();
}

void RecycledRowsPanel::MetricsChanged(const std::vector<std::string>& ids) {
    if (!layout_.MetricsChanged(ids))
        return;
    Measure();
    // Measure sets the height only when it stored something new. The layout has already changed
    // its own heights here, so the panel's height is set in either case.
    setFixedHeight(QtPaint::Px(layout_.Total()));
    Arrange();
    Queue();
}

void RecycledRowsPanel::DensityChanged(bool compact) {
    const DensityManager* density = context_.Density();
    if (!layout_.Density(compact, density && density->LargeHits()))
        return;
    Measure();
    setFixedHeight(QtPaint::Px(layout_.Total()));
    Arrange();
    Queue();
}

void RecycledRowsPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Rows take the new width at once with the heights known so far; the range is checked in the
    // posted Update.
    Arrange();
    Queue();
}

void RecycledRowsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Attach();
    Queue();
}

bool RecycledRowsPanel::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        Attach();
    return QWidget::event(event);
}

}  // namespace daduz
