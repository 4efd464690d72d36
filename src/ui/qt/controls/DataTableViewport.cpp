/*
 * Shows a long table by building widgets only for the slice of rows and columns that the layout
 * realises for the current view. offX_ and offY_ hold the scroll position in pixels; scroll bars,
 * keys, resizes and new data change the state and then call Update, which sets the bars, asks for
 * the slice, runs the header and row factories and places the canvas. Nothing is built until Set
 * has supplied both factories. A column is resized by the keys on its divider or by a drag, which
 * the viewport takes over from the divider through BeginResize.
 */
#include "ui/qt/controls/DataTableViewport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/ListColumns.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/model/density/DensityManager.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UScroll.h"

namespace daduz {
namespace {

// Scroll bars count in ints: an extent beyond this is mapped in steps.
constexpr double kBarSteps = 1e9;

// A cell's text drawn as plain text on one line, ended with "…" where it does not fit.
class CellText final : public QWidget {
  public:
    CellText(const std::string& text, QWidget* parent)
        : QWidget(parent), text_(QtPaint::Q(DataTableLayout::CellText(text))) {
        // Presses and moves pass through to the row beneath, so the text does not get in the way
        // of the row's own mouse handling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const QString& Text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // Six pixels are kept free on each side, so a cell 100 wide elides its text to 88.
        const QRect box = rect().adjusted(6, 0, -6, 0);
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         fontMetrics().elidedText(text_, Qt::ElideRight, box.width()));
    }

  private:
    QString text_;
};

// An unbound widget gives an empty string, which the callers read as having no id.
std::string IdOf(const QWidget* widget) {
    const WidgetBinding* binding = WidgetBinding::Of(widget);
    return binding ? binding->Descriptor().Id() : std::string();
}

// Returns the first visible match among all descendants. An empty id has to be turned away up
// front: IdOf is empty for unbound widgets too, so the first of those would match.
QWidget* FindById(QWidget* within, const std::string& id) {
    if (!within || id.empty())
        return nullptr;
    for (QWidget* w : within->findChildren<QWidget*>()) {
        if (w->isVisible() && IdOf(w) == id)
            return w;
    }
    return nullptr;
}

}  // namespace

// ---- DataColumnResize ----------------------------------------------------------------

DataColumnResize::DataColumnResize(ControlContext& context, const std::string& id, Getter width,
                                   Setter live, Begin begin, Setter commit, double minimum,
                                   QWidget* parent)
    : QWidget(parent),
      context_(context),
      width_(std::move(width)),
      live_(std::move(live)),
      begin_(std::move(begin)),
      commit_(std::move(commit)),
      minimum_(minimum),
      binding_(context.Styles(), *this,
               UiContext::Describe(id, "Изменить ширину столбца", "separator", "", nullptr, false,
                                   true, false),
               [this](bool) { update(); }) {
    resize(8, 28);
    // Focused by a press on it (then Left and Right resize), never by Tab: the tab order
    // goes from a list to the next control, not into the header's dividers.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::SizeHorCursor);
    setAccessibleName(QStringLiteral("Изменить ширину столбца"));
}

void DataColumnResize::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const PaintValue colour =
        context_.Styles().Resolve(binding_.Descriptor(), "backing", "normal", "color").Value;
    // A one-pixel line in the middle of the eight-pixel grab area, four pixels short at top and
    // bottom: a height of 28 leaves 20. The max keeps heights below 8 from going negative.
    painter.fillRect(QRectF(3.5, 4, 1, std::max(0, height() - 8)), QtDefaults::Color(colour));
}

void DataColumnResize::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !window()) {
        event->ignore();
        return;
    }
    event->accept();
    // When begin_ returns true its owner has taken the drag over. dragging_ then stays false, so
    // the move and release handlers here do nothing.
    if (begin_ && begin_(event->globalPosition().x()))
        return;
    startWidth_ = width_ ? width_() : 0;
    startX_ = event->globalPosition().x();
    delta_ = 0;
    dragging_ = true;
    setFocus(Qt::MouseFocusReason);
}

void DataColumnResize::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    event->accept();
    // The change is limited, not the pointer: from a start of 100 with a minimum of 40 it cannot
    // go below -60. It is measured from the press point each time, so moving back past the limit
    // lines up with the pointer again.
    const double delta = std::max(minimum_ - startWidth_, event->globalPosition().x() - startX_);
    if (delta != delta_) {
        delta_ = delta;
        if (live_)
            live_(startWidth_ + delta_);
    }
}

void DataColumnResize::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    event->accept();
    // End zeroes delta_, so the final width has to be worked out before it. A press without a move
    // commits the start width.
    const double final = startWidth_ + delta_;
    End();
    Commit(final);
}

void DataColumnResize::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && dragging_) {
        Cancel();
        event->accept();
        return;
    }
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    // Arrows work only without modifiers and outside a drag. Each press commits at once: with a
    // minimum of 40, Left takes a width of 45 to 40, not 35.
    if (!dragging_ && arrow && event->modifiers() == Qt::NoModifier) {
        const double now = width_ ? width_() : 0;
        Commit(std::max(minimum_, now + (event->key() == Qt::Key_Left ? -10 : 10)));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DataColumnResize::changeEvent(QEvent* event) {
    // A window that loses activation may not get the release that ends the drag, so the drag is
    // dropped and the start width put back.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        Cancel();
    QWidget::changeEvent(event);
}

// Copies what it needs before End clears it, and calls live_ only if the width had really moved.
// Without a drag it changes nothing, so it can be called at any time.
void DataColumnResize::Cancel() {
    const bool moved = dragging_ && delta_ != 0;
    const double start = startWidth_;
    End();
    if (moved && live_)
        live_(start);
}

void DataColumnResize::End() {
    dragging_ = false;
    delta_ = 0;
}

// A handle without a commit callback applies the final width through the live one.
void DataColumnResize::Commit(double width) {
    if (commit_)
        commit_(width);
    else if (live_)
        live_(width);
}

// ---- DataTableViewport ---------------------------------------------------------------

DataTableViewport::DataTableViewport(ControlContext& context, const std::string& id,
                                     bool showHeader, double rowGap, double minimumColumnWidth,
                                     double baseRowHeight, QWidget* parent)
    : QWidget(parent),
      context_(context),
      showHeader_(showHeader),
      layout_(rowGap, minimumColumnWidth, baseRowHeight) {
    setFocusPolicy(Qt::StrongFocus);
    headerHost_ = new QWidget(this);
    headerHost_->setVisible(showHeader_);
    scroll_ = new UScroll(context, id, this);
    // The scroll area takes no focus, so the arrow and page keys reach keyPressEvent of this
    // widget.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    canvas_ = new QWidget(scroll_->viewport());
    scroll_->viewport()->installEventFilter(this);
    const auto scrolled = [this] {
        // Bars moves the scroll bars itself; without this check its setValue would come back here
        // and overwrite the exact offsets with rounded ones.
        if (settingBars_)
            return;
        // The bar's range is rounded up, so its last step can lie past the real end: an extent of
        // 1000.5 in a view of 300 gives a range of 701 but a largest offset of 700.5.
        offX_ = std::min(scroll_->horizontalScrollBar()->value() * scaleX_,
                         std::max(0.0, CanvasWidth() - ViewWidth()));
        offY_ = std::min(scroll_->verticalScrollBar()->value() * scaleY_,
                         std::max(0.0, layout_.ExtentHeight() - ViewHeight()));
        Update(false);
    };
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    Place();
}

DataTableViewport::~DataTableViewport() {
    if (dragColumn_ >= 0 && mouseGrabber() == this)
        releaseMouse();
}

double DataTableViewport::ViewWidth() const { return std::max(0, scroll_->viewport()->width()); }
double DataTableViewport::ViewHeight() const { return std::max(0, scroll_->viewport()->height()); }
// Never narrower than the view, so rows fill it even when the columns do not.
double DataTableViewport::CanvasWidth() const {
    return std::max(layout_.TotalWidth(), ViewWidth());
}

// The header is exactly one row high, so this must run again whenever the row height changes as
// well as on a resize.
void DataTableViewport::Place() {
    const int head = showHeader_ ? QtPaint::Px(layout_.RowHeight()) : 0;
    headerHost_->setGeometry(0, 0, width(), head);
    scroll_->setGeometry(0, head, width(), std::max(0, height() - head));
}

// Fits both bars to the table and pulls the offsets back into range; ScrollTo and the keys rely on
// that clamp. One bar step is one pixel until the scrollable length passes kBarSteps. A length of
// 3e9 gives a scale of 3 and about 1e9 steps, which still fits an int.
void DataTableViewport::Bars() {
    settingBars_ = true;
    const auto set = [](QScrollBar* bar, double extent, double view, double step, double& scale,
                        double& offset) {
        const double max = std::max(0.0, extent - view);
        scale = std::max(1.0, max / kBarSteps);
        offset = std::clamp(offset, 0.0, max);
        bar->setRange(0, static_cast<int>(std::ceil(max / scale)));
        bar->setPageStep(std::max(1, static_cast<int>(view / scale)));
        bar->setSingleStep(std::max(1, static_cast<int>(step / scale)));
        bar->setValue(static_cast<int>(std::round(offset / scale)));
    };
    // What fits the viewport without bars needs none: asked of the viewport as the bars
    // leave it, a table that once overflowed by a pixel would keep both bars for good, each
    // bar's width making the other needed.
    const QSize whole = scroll_->maximumViewportSize();
    const bool fits = layout_.ExtentHeight() <= whole.height() && layout_.TotalWidth() <= whole.width();
    set(scroll_->verticalScrollBar(), layout_.ExtentHeight(), fits ? whole.height() : ViewHeight(),
        layout_.Pitch(), scaleY_, offY_);
    set(scroll_->horizontalScrollBar(), CanvasWidth(), fits ? whole.width() : ViewWidth(), 40,
        scaleX_, offX_);
    settingBars_ = false;
}

void DataTableViewport::Set(int64_t rows, std::vector<double> widths, HeaderFactory header,
                            RowFactory row, VisibleRange range, double leadingOffset) {
    // Stays empty without ColumnKey. With it, the layout can ask for a column's remembered width,
    // and a column whose key is empty keeps the width it was given.
    std::function<double(size_t, double)> remembered;
    if (ColumnKey) {
        remembered = [this](size_t column, double width) {
            const std::string key = ColumnKey(static_cast<int32_t>(column));
            return key.empty() ? width : ListColumns::OneWidth(key, width);
        };
    }
    layout_.Set(rows, std::move(widths), leadingOffset, remembered);
    headerFactory_ = std::move(header);
    rowFactory_ = std::move(row);
    range_ = std::move(range);
    // Forced, because new data or factories may leave the visible slice the same while its content
    // differs.
    Update(true);
}

void DataTableViewport::SetWidth(int64_t column, double width) {
    layout_.SetWidth(column, width);
    Update(true);
}

// A NaN would pass through the clamp in Bars unchanged and then be converted to an int, so
// non-finite targets become 0. That includes infinity, which goes to the start and not to the end.
void DataTableViewport::ScrollTo(double x, double y) {
    offX_ = std::isfinite(x) ? x : 0;
    offY_ = std::isfinite(y) ? y : 0;
    Update(false);
}

void DataTableViewport::Reveal(int64_t row) {
    offY_ = layout_.Reveal(row, offY_, ViewHeight());
    Update(false);
}

// True only for the last column while it is drawn wider than its stored width, for example stored
// at 120 and drawn at 300 to fill the view.
bool DataTableViewport::Stretched(const DataTableColumn& column) const {
    const auto& widths = layout_.Widths();
    return FillLastColumn && !widths.empty() &&
           column.Index == static_cast<int32_t>(widths.size()) - 1 &&
           column.Width > widths.back();
}

void DataTableViewport::DensityChanged(bool compact) {
    const DensityManager* density = context_.Density();
    const bool large = density && density->LargeHits();
    if (!layout_.ApplyDensity(compact, large, offY_))
        return;
    // The header must be placed first: its new height changes the height left for the rows, which
    // Update reads.
    Place();
    Update(true);
}

// Climbs from the focused widget to the nearest one with an id. It gives up on leaving `within`,
// whose own id does not count, since a widget is not its own ancestor.
std::string DataTableViewport::FocusedId(QWidget* within) const {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (!within->isAncestorOf(w))
            return {};
        const std::string id = IdOf(w);
        if (!id.empty())
            return id;
    }
    return {};
}

// Rows are held by QPointer, so a row widget destroyed elsewhere drops out of the count by itself.
int DataTableViewport::LiveRows() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                          [](const QPointer<QWidget>& r) { return !r.isNull(); }));
}

// Brings the widgets in line with the offsets and the layout; `force` rebuilds even when the slice
// is unchanged. A call that arrives while one is running, such as from a factory, is not nested:
// it is noted in pending_, and a single forced update follows from the event loop.
void DataTableViewport::Update(bool force) {
    if (updating_) {
        pending_ = pending_.value_or(false) || force;
        return;
    }
    if (!headerFactory_ || !rowFactory_)
        return;
    updating_ = true;
    // The destructor also runs when a factory throws, so updating_ cannot stay set and block all
    // later updates.
    struct Done {
        DataTableViewport* self;
        ~Done() {
            self->updating_ = false;
            if (self->pending_) {
                self->pending_.reset();
                QTimer::singleShot(0, self, [s = self] { s->Update(true); });
            }
        }
    } done{this};

    // Comes before the sizes are read: it corrects the offsets and can show or hide a bar, which
    // changes the view's width or height.
    Bars();
    const double vw = ViewWidth();
    const double vh = ViewHeight();
    const double canvasWidth = CanvasWidth();
    DataTableLayout::Realised r = layout_.Realise(offX_, offY_, vw, vh, FillLastColumn);
    // `changed` is about columns and `moved` about rows. A small scroll within the same slice is
    // neither, so it only shifts the header and canvas and builds nothing.
    const bool changed = !anyRealised_ || r.ColumnIndexes() != realised_.ColumnIndexes() ||
                         r.Extra != realised_.Extra;
    const bool moved = !anyRealised_ || r.First != realised_.First || r.End != realised_.End;
    // The owner hears of the new slice before either factory runs for it.
    if ((changed || force || moved) && range_) {
        std::vector<int32_t> rows;
        rows.reserve(static_cast<size_t>(r.End - r.First));
        for (int64_t j = r.First; j < r.End; ++j)
            rows.push_back(static_cast<int32_t>(j));
        range_(rows, r.ColumnIndexes());
    }
    const int rowHeight = QtPaint::Px(layout_.RowHeight());
    if (showHeader_) {
        if (changed || force || !header_) {
            // The id is taken before the old header is retired, because the rebuild replaces the
            // focused widget; its successor is then looked up by the same id.
            const std::string focused = FocusedId(headerHost_);
            if (header_)
                WidgetBinding::Retire(*header_);
            header_ = headerFactory_(r.Columns);
            if (header_) {
                header_->setParent(headerHost_);
                header_->setGeometry(QtPaint::Px(-offX_), 0, QtPaint::Px(canvasWidth), rowHeight);
                header_->show();
                if (QWidget* again = FindById(header_, focused))
                    again->setFocus(Qt::OtherFocusReason);
            }
        } else {
            header_->setGeometry(-QtPaint::Px(offX_), 0, QtPaint::Px(canvasWidth), rowHeight);
        }
    }
    if (changed || force || moved) {
        ++rebuilds_;
        std::string focused = FocusedId(canvas_);
        // When scrolling swaps the rows, focus goes to the viewport itself and a waiting refocus
        // is dropped, so the keys go on scrolling. Only a forced rebuild tries to return focus to
        // the same id.
        if (!force && !focused.empty()) {
            pendingFocus_.reset();
            setFocus(Qt::OtherFocusReason);
            focused.clear();
        }
        for (QPointer<QWidget>& row : rows_) {
            if (row)
                WidgetBinding::Retire(*row);
        }
        rows_.clear();
        // Rows are stored as realised before the factory runs, so one that throws leaves the
        // rows built so far and a consistent range.
        realised_ = r;
        anyRealised_ = true;
        const double pitch = layout_.Pitch();
        for (int64_t j = r.First; j < r.End; ++j) {
            QWidget* row = rowFactory_(static_cast<int32_t>(j), r.Columns);
            // A null row leaves a gap and does not shift the rest, since positions come from the
            // index: with First at 100 and a pitch of 30, row 103 sits at 90.
            if (!row)
                continue;
            row->setParent(canvas_);
            row->setGeometry(0, QtPaint::Px(static_cast<double>(j - r.First) * pitch),
                             QtPaint::Px(canvasWidth), rowHeight);
            row->show();
            rows_.emplace_back(row);
        }
        if (!focused.empty())
            FocusOwner(focused);
    }
    // The canvas holds only the realised rows, placed relative to the view, so no widget is
    // ever as tall as the table.
    const double top = layout_.RowTop(realised_.First) - offY_;
    // With the first realised row at 3000 and offY_ at 3010 the canvas sits at -10. The clamps
    // keep both values within an int before the cast.
    canvas_->setGeometry(static_cast<int>(std::lround(std::clamp(-offX_, -2e9, 0.0))),
                         static_cast<int>(std::lround(std::clamp(top, -2e9, 2e9))),
                         QtPaint::Px(canvasWidth),
                         QtPaint::Px(static_cast<double>(realised_.End - realised_.First) *
                                     layout_.Pitch()));
    // Narrows the header to the view, so that it ends where a vertical bar begins.
    if (vw > 0)
        headerHost_->setFixedWidth(QtPaint::Px(vw));
}

// Posts one refocus however many calls come in before it runs; the latest id wins.
void DataTableViewport::FocusOwner(const std::string& id) {
    pendingFocus_ = id;
    if (focusPosted_)
        return;
    focusPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        focusPosted_ = false;
        const std::optional<std::string> id = std::exchange(pendingFocus_, std::nullopt);
        if (!id || id->empty() || !isVisible())
            return;
        QWidget* focus = QApplication::focusWidget();
        // Focus that has meanwhile gone to a widget outside the table is left there.
        if (focus && focus != this && !isAncestorOf(focus))
            return;
        QWidget* target = FindById(canvas_, *id);
        if (!target)
            return;
        // A target scrolled wholly out at the left or right is passed over, and the viewport takes
        // the focus in its place.
        const int left = target->mapTo(scroll_->viewport(), QPoint(0, 0)).x();
        if (left + target->width() <= 0 || left >= scroll_->viewport()->width())
            setFocus(Qt::OtherFocusReason);
        else
            target->setFocus(Qt::OtherFocusReason);
    });
}

DataColumnResize* DataTableViewport::ResizeHandle(const std::string& id, int32_t column,
                                                  QWidget* parent) {
    auto width = [this, column] {
        const auto& w = layout_.Widths();
        return column >= 0 && static_cast<size_t>(column) < w.size()
                   ? w[static_cast<size_t>(column)]
                   : 0.0;
    };
    // The width is read back from the layout after SetWidth, so what is remembered is the value
    // the layout holds, not the one asked for.
    auto commit = [this, column](double w) {
        SetWidth(column, w);
        const std::string key = ColumnKey ? ColumnKey(column) : std::string();
        if (!key.empty() && static_cast<size_t>(column) < layout_.Widths().size())
            ListColumns::RememberOne(key, layout_.Widths()[static_cast<size_t>(column)]);
    };
    // These callbacks capture the viewport, so the handle must not be used after it is gone. The
    // minimum is copied once, when the handle is made.
    auto* handle = new DataColumnResize(
        context_, id, width, [this, column](double w) { SetWidth(column, w); },
        [this, column](double x) { return BeginResize(column, x); }, commit,
        layout_.Minimum(), parent);
    handle->resize(8, QtPaint::Px(layout_.RowHeight()));
    return handle;
}

// Moves a drag from the pressed handle to the viewport by grabbing the mouse. Each width change
// rebuilds the header, and a handle sitting in it would be retired in the middle of its own drag.
// An unknown column returns false, and the handle then drags by itself.
bool DataTableViewport::BeginResize(int32_t column, double globalX) {
    if (column < 0 || static_cast<size_t>(column) >= layout_.Widths().size())
        return false;
    dragColumn_ = column;
    dragStartWidth_ = dragWidth_ = layout_.Widths()[static_cast<size_t>(column)];
    dragStartX_ = globalX;
    setFocus(Qt::MouseFocusReason);
    grabMouse(Qt::SizeHorCursor);
    return true;
}

void DataTableViewport::mouseMoveEvent(QMouseEvent* event) {
    if (dragColumn_ < 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // Measured from the press point: a start width of 120 pressed at x 500 becomes 150 at x 530.
    dragWidth_ = std::max(layout_.Minimum(),
                          dragStartWidth_ + event->globalPosition().x() - dragStartX_);
    if (applyPosted_)
        return;
    // One apply per frame however many moves arrive.
    applyPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        applyPosted_ = false;
        // The drag may have ended before this runs; EndResize has then already set the final
        // width.
        if (dragColumn_ >= 0)
            SetWidth(dragColumn_, dragWidth_);
    });
}

void DataTableViewport::mouseReleaseEvent(QMouseEvent* event) {
    if (dragColumn_ < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    EndResize(false);
}

// Clears dragColumn_ before anything else, so a second call or an apply still waiting in the event
// loop finds no drag.
void DataTableViewport::EndResize(bool restore) {
    if (dragColumn_ < 0)
        return;
    const int32_t column = std::exchange(dragColumn_, -1);
    if (mouseGrabber() == this)
        releaseMouse();
    // Set here as well, because the last move may not have been applied yet.
    SetWidth(column, restore ? dragStartWidth_ : dragWidth_);
    // A dragged width is remembered like one set with the keys, so it survives a restart.
    const std::string key = ColumnKey ? ColumnKey(column) : std::string();
    if (!restore && !key.empty() && static_cast<size_t>(column) < layout_.Widths().size())
        ListColumns::RememberOne(key, layout_.Widths()[static_cast<size_t>(column)]);
}

void DataTableViewport::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && dragColumn_ >= 0) {
        event->accept();
        EndResize(true);
        return;
    }
    const double vh = ViewHeight();
    const double pitch = layout_.Pitch();
    double y = offY_;
    double x = offX_;
    // Targets may lie outside the table, as the update clamps them: End asks for the full extent,
    // and 9000 in a view of 600 ends at 8400.
    switch (event->key()) {
        case Qt::Key_End: y = layout_.ExtentHeight(); break;
        case Qt::Key_Home: y = 0; break;
        case Qt::Key_PageDown: y += vh; break;
        case Qt::Key_PageUp: y -= vh; break;
        case Qt::Key_Down: y += pitch; break;
        case Qt::Key_Up: y -= pitch; break;
        case Qt::Key_Right: x += 40; break;
        case Qt::Key_Left: x -= 40; break;
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
    ScrollTo(x, y);
}

void DataTableViewport::changeEvent(QEvent* event) {
    // Losing activation keeps the width dragged so far, unlike the handle's own drag, which goes
    // back to its start. Only Escape restores it here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        EndResize(false);
    QWidget::changeEvent(event);
}

void DataTableViewport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place();
    Update(false);
}

void DataTableViewport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Update(true);
}

bool DataTableViewport::eventFilter(QObject* watched, QEvent* event) {
    // The viewport also resizes when Bars shows or hides a bar in the middle of an update, so the
    // reaction waits for the event loop. The event itself is passed on.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { Update(false); });
    return QWidget::eventFilter(watched, event);
}

// ---- DataRowLayout -------------------------------------------------------------------

QWidget* DataRowLayout::AddCell(QWidget* row, const std::string& text,
                                const DataTableColumn& column, double height) {
    // The row owns the cell as its Qt parent. The column's X serves as is, because rows start at
    // the canvas's left edge.
    auto* cell = new CellText(text, row);
    cell->setGeometry(QtPaint::Px(column.X), 0, QtPaint::Px(column.Width), QtPaint::Px(height));
    return cell;
}

}  // namespace daduz
