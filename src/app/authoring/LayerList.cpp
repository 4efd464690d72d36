#include "app/authoring/LayerList.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "editor/EditorEngineBase.h"
#include "editor/ElementOperations.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

// The accessory strip: the caption ends 4 before the lock, the eye 4 before the row's end.
constexpr int kCaptionGap = 4;
constexpr int kStripEnd = 4;
constexpr int kStripWidth = kCaptionGap + 22 + 2 + 22;
// Rows stand in blocks of about this many: Qt walks a widget's siblings when it adds one to
// a layout and when it paints one, and thousands of rows side by side made a paste wait.
constexpr size_t kBlockRows = 32;

bool Flag(const JsonValue& e, const char* key) {
    const JsonValue* v = e.Find(key);
    return v && v->IsBool() && v->AsBool();
}

// What a row shows changed: it is drawn again.
bool Differs(const LayerRow& was, const LayerRow& now) {
    return now.Caption != was.Caption || now.Icon != was.Icon || now.Tooltip != was.Tooltip ||
           now.Help != was.Help || now.Hidden != was.Hidden || now.Locked != was.Locked;
}

}  // namespace

LayerList::LayerList(UiBuilder& builder, EditorEngineBase& engine, Services services, QWidget* parent)
    : builder_(builder), engine_(engine), services_(std::move(services)) {
    root_ = new QWidget(parent);
    auto* outer = new QVBoxLayout(root_);
    outer->setContentsMargins(0, 0, 0, 0);
    rowsHost_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsHost_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    outer->addWidget(rowsHost_);
    outer->addStretch(1);
    Refresh();
}

LayerList::~LayerList() { CancelDrag(); }

UButton* LayerList::RowButton(size_t index) const { return index < widgets_.size() ? widgets_[index].Button : nullptr; }
UButton* LayerList::Visibility(size_t index) const {
    return index < widgets_.size() ? widgets_[index].Visibility : nullptr;
}
UButton* LayerList::Lock(size_t index) const { return index < widgets_.size() ? widgets_[index].Lock : nullptr; }

void LayerList::Refresh() {
    // A rebuild deletes the rows; never under one of their own events.
    if (dispatching_ > 0) {
        QTimer::singleShot(0, this, [this] { Refresh(); });
        return;
    }
    std::string workspace = services_.Workspace ? services_.Workspace() : "";
    std::string signature = LayerRows::Signature(workspace, engine_.DocumentBase().View());
    if (!built_ || signature != signature_) {
        signature_ = std::move(signature);
        built_ = true;
        std::set<std::string, std::less<>> selected(engine_.SelectedIds().begin(), engine_.SelectedIds().end());
        std::vector<LayerRow> rows;
        try {
            rows = LayerRows::Build(workspace, engine_.DocumentBase().View(), selected);
        } catch (...) {
            Rebuild({});
            throw;
        }
        // A changed name, eye or lock keeps the rows: only the changed ones are redrawn. A
        // label of thousands of objects would otherwise build every row again per click.
        bool same = rows.size() == rows_.size();
        for (size_t i = 0; same && i < rows.size(); ++i) {
            same = rows[i].Key == rows_[i].Key && rows[i].ElementId == rows_[i].ElementId;
        }
        if (same) {
            Update(std::move(rows));
        } else if (!Reconcile(rows)) {
            Rebuild(std::move(rows));
        }
    }
    const IdSet& selected = engine_.SelectedIds();
    for (size_t i = 0; i < rows_.size(); ++i) {
        widgets_[i].Button->SetSelected(selected.contains(rows_[i].ElementId));
    }
}

void LayerList::Show(size_t index, const LayerRow& r) {
    Row& row = widgets_[index];
    row.Button->SetDaduz(r.Caption);
    row.Button->SetIcon(r.Icon);
    // Names come from the file: shown as plain text, never as markup.
    row.Button->setToolTip(r.Tooltip.empty() ? QString() : QtPaint::PlainTip(QString::fromStdString(r.Tooltip)));
    row.Button->setAccessibleDescription(QString::fromStdString(r.Help));
    row.Visibility->SetIcon(r.VisibilityIcon());
    row.Visibility->setWindowOpacity(r.VisibilityOpacity());
    row.Lock->SetIcon(r.LockIcon());
    row.Lock->setWindowOpacity(r.LockOpacity());
}

void LayerList::Update(std::vector<LayerRow> rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const LayerRow& was = rows_[i];
        const LayerRow& now = rows[i];
        if (Differs(was, now)) {
            Show(i, now);
        }
    }
    rows_ = std::move(rows);
}

void LayerList::Rebuild(std::vector<LayerRow> rows) {
    ++rebuilds_;
    // Actions queued by the rows going away are dropped with them.
    ++generation_;
    CancelDrag();
    for (Row& row : widgets_) {
        delete row.Button;
    }
    widgets_.clear();
    for (QWidget* block : blocks_)
        delete block;
    blocks_.clear();
    rows_ = std::move(rows);
    // Rows added to a shown list are each shown later on their own, and each show lays the
    // whole list out again: thousands of rows took minutes. Under a hidden list they are
    // laid out once, when it is shown again.
    const bool shown = !rowsHost_->isHidden();
    rowsHost_->hide();
    try {
            AddRows();
    } catch (...) {
        // The rows made so far stay, and the list shows them.
        rows_.resize(widgets_.size());
        if (shown)
            rowsHost_->show();
        throw;
    }
    if (shown) {
        rowsHost_->show();
    }
}

LayerList::Row LayerList::MakeRow(const LayerRow& r, uint64_t generation) {
    Row row;
    std::string id = r.ElementId;
    // By element, not by place: a kept row moves when the order changes.
    row.Button = builder_.Button(r.Key, r.Caption, [this, id, generation] {
        Later(generation, [this, id] { Click(id); });
    }, r.Icon, "row", "contentRow", 28);
    auto flag = [this, id, generation](const char* key) {
        return [this, id, generation, key] {
            Later(generation, [this, id, key] {
              services_.Run([this, id, key] {
                // Looked up in the present tree, not a copy of every element; the
                // change comes after the look.
                if (const JsonValue* e = ElementOperations::ElementIn(engine_.DocumentBase().View(), id)) {
                    engine_.Flag(key, !Flag(*e, key), id);
                }
              });
            });
        };
    };
    row.Visibility = builder_.Button(r.VisibilityKey(), "Скрыть / показать слой", flag("hidden"),
                                     r.VisibilityIcon(), "icon", "layerAccessory", 20);
    row.Lock = builder_.Button(r.LockKey(), "Заблокировать / разблокировать слой", flag("locked"), r.LockIcon(),
                               "icon", "layerAccessory", 20);
    // The eye and the lock on one strip at the row's end, which the caption leaves free:
    // a long name is cut with "…" before them instead of pushing them out of the panel.
    auto* strip = new QWidget(row.Button);
    strip->setContentsMargins(0, 0, kStripEnd, 0);
    strip->setFixedSize(kStripWidth, 20);
    for (UButton* accessory : {row.Visibility, row.Lock}) {
        accessory->setParent(strip);
        accessory->SetWidthValue(22);
        accessory->setFixedSize(22, 20);
    }
    row.Lock->move(kCaptionGap, 0);
    row.Visibility->move(kCaptionGap + 24, 0);
    row.Button->ChangeLook([strip](UButton::Look& look) { look.Accessory = strip; });
    // The row takes the panel's width, whatever its caption's.
    row.Button->setSizePolicy(QSizePolicy::Ignored, row.Button->sizePolicy().verticalPolicy());
    row.Button->installEventFilter(this);
    return row;
}

QWidget* LayerList::NewBlock(bool hidden) {
    auto* block = new QWidget(rowsHost_);
    if (hidden)
        block->hide();
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rowsLayout_->addWidget(block);
    blocks_.push_back(block);
    return block;
}

void LayerList::AddRows() {
    const uint64_t generation = generation_;
    QWidget* block = nullptr;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (i % kBlockRows == 0)
            block = NewBlock();
        widgets_.push_back(MakeRow(rows_[i], generation));
        block->layout()->addWidget(widgets_.back().Button);
        Show(i, rows_[i]);
    }
}

namespace {

// The nearest widget after `widget` that the keyboard can reach, none when only itself.
QWidget* FocusableNext(QWidget* widget) {
    for (QWidget* w = widget->nextInFocusChain(); w && w != widget; w = w->nextInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus)
            return w;
    }
    return nullptr;
}

// A kept row is mostly where it was in the focus chain already; Qt's own reorder walks the
// chain each time, which over thousands of rows made a paste wait on the keyboard order.
// Tab passes over what it cannot reach (each row's strip, the blocks), so only the next
// reachable widget tells whether the order holds.
void FollowInTabOrder(QWidget* first, QWidget* second) {
    if (first->nextInFocusChain() != second && FocusableNext(first) != second)
        QWidget::setTabOrder(first, second);
}

// The kept rows that stay where they are in the focus chain: the longest run of them whose
// old places rise in the new order. Every other row is moved once, behind the row it now
// follows; moving each row up behind its predecessor instead moved every row after a
// change near the top, three reorders a row.
std::vector<bool> StayInFocusChain(const std::vector<size_t>& from, size_t kept) {
    std::vector<size_t> tails;  // index into `from` of the smallest tail of each run length
    std::vector<size_t> parent(from.size(), from.size());
    for (size_t i = 0; i < from.size(); ++i) {
        if (from[i] >= kept)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), from[i],
                                         [&](size_t t, size_t value) { return from[t] < value; });
        if (at != tails.begin())
            parent[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> stay(from.size(), false);
    for (size_t i = tails.empty() ? from.size() : tails.back(); i < from.size(); i = parent[i])
        stay[i] = true;
    return stay;
}

// The nearest widget before `widget` that the keyboard can reach, none when only the list's own.
QWidget* FocusablePrevious(QWidget* widget) {
    for (QWidget* w = widget->previousInFocusChain(); w && w != widget; w = w->previousInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus)
            return w;
    }
    return nullptr;
}

}  // namespace

bool LayerList::Reconcile(std::vector<LayerRow>& rows) {
    std::unordered_map<std::string_view, size_t> was;
    for (size_t i = 0; i < rows_.size(); ++i)
        was.emplace(rows_[i].Key, i);
    // Keys are the elements' own; a list holding one twice is built whole.
    if (was.size() != rows_.size())
        return false;
    std::vector<size_t> from(rows.size(), rows_.size());
    std::vector<bool> kept(rows_.size(), false);
    size_t found = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto at = was.find(rows[i].Key);
        if (at == was.end() || kept[at->second])
            continue;
        from[i] = at->second;
        kept[at->second] = true;
        ++found;
    }
    if (found == 0)
        return false;
    CancelDrag();
    // A row that had the keyboard gets it back once its block shows.
    QPointer<QWidget> focused = QApplication::focusWidget();
    if (focused && !rowsHost_->isAncestorOf(focused))
        focused = nullptr;
    while (QLayoutItem* item = rowsLayout_->takeAt(rowsLayout_->count() - 1))
        delete item;  // the item, not its block
    std::vector<QWidget*> oldBlocks = std::move(blocks_);
    blocks_.clear();
    for (QWidget* block : oldBlocks) {
        while (QLayoutItem* item = block->layout()->takeAt(block->layout()->count() - 1))
            delete item;  // the item, not its row
    }
    std::vector<Row> before = std::move(widgets_);
    std::vector<LayerRow> old = std::move(rows_);
    rows_ = std::move(rows);
    widgets_.clear();
    widgets_.reserve(rows_.size());
    std::vector<bool> settled(before.size(), false);  // placed again or deleted
    // Rows that went are gone before the rest are placed: the kept rows then stand together in
    // the focus chain, and the new ones are put among them after what precedes the list.
    for (size_t j = 0; j < before.size(); ++j) {
        if (!kept[j]) {
            delete before[j].Button;
            settled[j] = true;
        }
    }
    QWidget* anchor = nullptr;
    for (size_t j = 0; j < before.size() && !anchor; ++j) {
        if (kept[j])
            anchor = FocusablePrevious(before[j].Button);
    }
    // A kept row stays in its block while the rows of that block stay together; the others
    // go into new blocks. Blocks split by many moves are made again whole.
    const bool fragmented = oldBlocks.size() > rows_.size() / kBlockRows * 2 + 8;
    // Then every row moves: under a hidden list, as a rebuild's rows are made.
    const bool hide = fragmented && !rowsHost_->isHidden();
    if (hide)
        rowsHost_->hide();
    const std::vector<bool> stay = StayInFocusChain(from, before.size());
    std::unordered_set<QWidget*> claimed;
    // New blocks are filled hidden and shown once whole: rows added to a shown list were each
    // shown on their own, each show laying the list out again, and hiding the whole list to
    // show it again walked every row.
    std::vector<QPointer<QWidget>> fresh;
    // Each show lays out the widgets around the block again, the whole list among them: the
    // list is laid out once, after the last.
    const auto showFresh = [&] {
        if (fresh.empty())
            return;
        rowsLayout_->setEnabled(false);
        for (const QPointer<QWidget>& block : fresh)
            if (block)
                block->show();
        rowsLayout_->setEnabled(true);
        rowsLayout_->activate();
    };
    QWidget* current = nullptr;
    bool currentNew = false;
    size_t inCurrent = 0;
    const auto place = [&](UButton* row, bool keptRow) {
        QWidget* home = keptRow && !fragmented ? row->parentWidget() : nullptr;
        if (!home || home != current) {
            if (home && claimed.insert(home).second) {
                rowsLayout_->addWidget(home);
                blocks_.push_back(home);
                current = home;
                currentNew = false;
                inCurrent = 0;
            } else if (!current || !currentNew || inCurrent >= kBlockRows) {
                current = NewBlock(true);
                fresh.emplace_back(current);
                currentNew = true;
                inCurrent = 0;
            }
        }
        current->layout()->addWidget(row);
        ++inCurrent;
    };
    const auto dropEmptyBlocks = [&] {
        for (QWidget* block : oldBlocks)
            if (!claimed.contains(block))
                delete block;  // its rows were placed elsewhere or deleted
    };
    try {
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (from[i] < before.size()) {
                // Placed before it is drawn: a row left in a block that goes would go with it.
                settled[from[i]] = true;
                widgets_.push_back(before[from[i]]);
                place(widgets_.back().Button, true);
                const LayerRow& was = old[from[i]];
                const LayerRow& now = rows_[i];
                if (Differs(was, now))
                    Show(i, now);
            } else {
                widgets_.push_back(MakeRow(rows_[i], generation_));
                place(widgets_.back().Button, false);
                Show(i, rows_[i]);
            }
            // The keyboard walks the rows in the order shown, each row's eye and lock after it:
            // a widget moved in the focus chain leaves its children where they were.
            const Row& row = widgets_.back();
            if (!stay[i]) {
                if (i > 0)
                    FollowInTabOrder(widgets_[i - 1].Lock, row.Button);
                else if (anchor)
                    FollowInTabOrder(anchor, row.Button);
            }
            FollowInTabOrder(row.Button, row.Visibility);
            FollowInTabOrder(row.Visibility, row.Lock);
        }
        // The rows that stayed now follow their predecessors; a chain that was not in the old
        // order is put right here, row by row.
        for (size_t i = 0; i < widgets_.size(); ++i) {
            if (i > 0)
                FollowInTabOrder(widgets_[i - 1].Lock, widgets_[i].Button);
            else if (anchor)
                FollowInTabOrder(anchor, widgets_[i].Button);
        }
    } catch (...) {
        // The rows placed so far stay and the list shows them, as a failed rebuild's do.
        for (size_t j = 0; j < before.size(); ++j)
            if (!settled[j])
                delete before[j].Button;
        dropEmptyBlocks();
        rows_.resize(widgets_.size());
        showFresh();
        if (hide)
            rowsHost_->show();
        throw;
    }
    dropEmptyBlocks();
    showFresh();
    if (hide)
        rowsHost_->show();
    if (focused && focused->isVisible())
        focused->setFocus();
    return true;
}

void LayerList::Click(const std::string& element) {
    size_t index = rows_.size();
    for (size_t i = 0; i < rows_.size() && index == rows_.size(); ++i)
        if (rows_[i].ElementId == element)
            index = i;
    if (index == rows_.size())
        return;
    Qt::KeyboardModifiers modifiers = widgets_[index].Modifiers;
    widgets_[index].Modifiers = {};
    std::string id = rows_[index].ElementId;
    services_.Run([this, id, modifiers] {
        std::set<std::string, std::less<>> engineSet(engine_.SelectedIds().begin(), engine_.SelectedIds().end());
        std::string owner = services_.Workspace ? services_.Workspace() : "";
        LayerSelection::Result result =
            selection_.Click(owner, engineSet, engine_.Primary(), LayerRows::TopmostFirst(engine_.DocumentBase().View()),
                             id, modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier));
        engine_.SelectSet(result.Ids, result.Primary);
    });
}

bool LayerList::Prepare(const std::string& element) {
    if (services_.ApplyPending && !services_.ApplyPending()) {
        return false;
    }
    engine_.Choose(element, false, true);
    if (!engine_.SelectedIds().contains(element)) {
        return false;
    }
    for (const JsonValue& e : engine_.Selection()) {
        if (Flag(e, "locked")) {
            return false;
        }
    }
    return true;
}

void LayerList::CancelDrag() {
    if (drag_.Row && drag_.Row->mouseGrabber() == drag_.Row) {
        drag_.Row->releaseMouse();
    }
    drag_ = Drag{};
}

void LayerList::Release(QPointF at) {
    std::string workspace = services_.Workspace ? services_.Workspace() : "";
    bool valid = workspace == drag_.Workspace && rowsHost_->rect().contains(at.toPoint());
    std::optional<size_t> target;
    bool upper = false;
    for (size_t i = 0; i < widgets_.size(); ++i) {
        const UButton* row = widgets_[i].Button;
        const QRect bounds(row->mapTo(rowsHost_, QPoint()), row->size());
        if (bounds.contains(at.toPoint())) {
            target = i;
            upper = at.y() < bounds.center().y();
        }
    }
    std::string element = drag_.Element;
    CancelDrag();
    LayerDrop drop = LayerRows::Drop(rows_, target, upper, valid);
    if (drop.What == LayerDrop::Action::Front) {
        Later(generation_, [this] { services_.Run([this] { engine_.Stack(true); }); });
    } else if (drop.What == LayerDrop::Action::Reorder) {
        std::string before = drop.Target;
        Later(generation_, [this, element, before] {
            services_.Run([this, element, before] { engine_.Reorder(element, before); });
        });
    }
}

void LayerList::Later(uint64_t generation, std::function<void()> action) {
    // Row actions run on the next turn, after the row's own event, and only while the rows
    // they were made for are still the ones shown.
    QTimer::singleShot(0, this, [this, generation, action = std::move(action)] {
        if (generation == generation_) {
            action();
        }
    });
}

bool LayerList::eventFilter(QObject* watched, QEvent* event) {
    ++dispatching_;
    bool handled = Filter(watched, event);
    --dispatching_;
    return handled;
}

bool LayerList::Filter(QObject* watched, QEvent* event) {
    // Only these are the list's: a relayout sends every row its moves and paints, and
    // looking each up among thousands of rows made it quadratic.
    switch (event->type()) {
        case QEvent::Resize:
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            break;
        default:
            return false;
    }
    auto* row = qobject_cast<UButton*>(watched);
    if (!row) {
        return false;
    }
    size_t index = widgets_.size();
    for (size_t i = 0; i < widgets_.size(); ++i) {
        if (widgets_[i].Button == row) {
            index = i;
        }
    }
    if (index == widgets_.size()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Resize: {
            // The eye 4 and the lock 28 from the row's right end, centred vertically.
            widgets_[index].Visibility->parentWidget()->move(row->width() - kStripEnd - kStripWidth,
                                                             (row->height() - 20) / 2);
            return false;
        }
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            widgets_[index].Modifiers = mouse->modifiers();
            if (mouse->button() == Qt::LeftButton) {
                drag_ = Drag{row, rows_[index].ElementId, services_.Workspace ? services_.Workspace() : "",
                             row->mapTo(rowsHost_, mouse->position().toPoint()), false};
            }
            return false;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && drag_.Row) {
                CancelDrag();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Space) {
                widgets_[index].Modifiers = key->modifiers();
            }
            return false;
        }
        case QEvent::MouseMove: {
            if (drag_.Row != row) {
                return false;
            }
            auto* mouse = static_cast<QMouseEvent*>(event);
            QPointF at = row->mapTo(rowsHost_, mouse->position().toPoint());
            if (!drag_.Dragging && LayerRows::DragStarts(drag_.Press.y(), at.y())) {
                std::string workspace = services_.Workspace ? services_.Workspace() : "";
                std::string element = drag_.Element;
                QPointer<UButton> kept = row;
                bool ok = Prepare(element);
                // Preparing may refresh and rebuild the rows: the pressed one must still be here.
                if (!ok || !kept || workspace != drag_.Workspace || drag_.Row != kept) {
                    CancelDrag();
                    return true;
                }
                drag_.Dragging = true;
                row->grabMouse();
            }
            return drag_.Dragging;
        }
        case QEvent::MouseButtonRelease: {
            if (drag_.Row != row) {
                return false;
            }
            if (!drag_.Dragging) {
                drag_ = Drag{};
                return false;
            }
            auto* mouse = static_cast<QMouseEvent*>(event);
            Release(row->mapTo(rowsHost_, mouse->position().toPoint()));
            return true;
        }
        default:
            return false;
    }
}

}  // namespace daduz
