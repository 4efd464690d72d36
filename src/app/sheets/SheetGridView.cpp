/*
 * Shows one sheet of a composition as a picture with its cells, marks and selection on top, and
 * turns mouse and key input into calls on that composition. Pictures, and the marks of sheets with
 * many placements, are made on the pool from a held tree and posted back to the interface thread.
 * A result is kept when the composition's revision and active page still match those it was made
 * for; otherwise it is dropped and asked for again. Update is the entry point after a change: it
 * starts a render when the visible grid's picture is out of date, and the paint uses whatever
 * picture and marks are at hand. The shared Render block outlives the widget while pool work still
 * holds it, so work under way can end after the grid has gone.
 */
#include "app/sheets/SheetGridView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QStaticText>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <set>
#include <unordered_set>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/culture/R.h"
#include "core/storage/UiMeasurement.h"
#include "print/sheets/SheetRendering.h"
#include "render/draw/SceneDrawing.h"
#include "render/text/TextShaper.h"
#include "sheets/Composition.h"
#include "sheets/CompositionSchema.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/ControlContext.h"

namespace daduz {

namespace {

// The picture's longest side for a grid of this size (640): 2048 px.
constexpr double kBudget = 2048;

// The page is half of the key that tells whether a picture or marks are current; the revision is
// the other half. It is returned as a string of its own so that it can travel with pool work.
std::string PageOf(const Composition& c) {
    return c.Active();
}

}  // namespace

// The render state shared with the pool: at most one render is under way; the shaper is
// used by that one alone.
struct SheetGridView::Render {
    // Becomes null when the grid is destroyed. It is read in the tasks posted back to the
    // interface thread, not in the pool part, where the widget could be going at that moment.
    QPointer<SheetGridView> view;
    // Cleared when the grid goes: a render finishing later posts nothing back, as the
    // interface queue may be ending with it.
    std::atomic<bool> alive{true};
    // Made by the first render on the pool and kept for later ones. Nothing locks it: the busy
    // flag, which admits one render at a time, is what keeps two threads from using it together.
    std::unique_ptr<TextShaper> shaper;
    bool busy = false;   // interface thread
    bool again = false;  // interface thread: state changed while busy
    QImage picture;      // interface thread
    // The picture scaled to the paper as last shown, made again when either changes: a
    // paint then copies pixels instead of scaling 2048 of them down each time.
    QPixmap shown;
    // The cache key of the picture that was scaled. A new picture has another key, so the scaled
    // copy is remade even when the paper keeps its size.
    qint64 shownOf = 0;
    QSize shownSize;
    // Revision and page of the stored picture, written together with it. They describe the picture
    // on hand, not the render under way, which carries its own copies.
    int64_t revision = -1;
    std::string page;
    bool marking = false;  // interface thread: a sheet's marks are being read on the pool
};

SheetGridView::SheetGridView(ControlContext& context, std::string id, QWidget* parent,
                             bool interactive)
    : QWidget(parent),
      context_(context),
      id_(std::move(id)),
      interactive_(interactive),
      render_(std::make_shared<Render>()) {
    // Set here rather than in the initializer list's make_shared call, since Render is created
    // empty and shared with pool tasks later.
    render_->view = this;
    setObjectName(QString::fromStdString(id_));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName("Сетка листа");
    // The binding supplies the descriptor that Colour resolves styles against, so it must exist
    // before the first paint. Its callback merely repaints, because colours are looked up anew in
    // the paint.
    binding_ = std::make_unique<WidgetBinding>(
        context_.Styles(), *this,
        UiContext::Describe(id_, "Сетка листа", "sheetGrid", "", nullptr, false, false, false),
        [this](bool) { update(); });
    setSizePolicy(QSizePolicy::Expanding,
                  interactive_ ? QSizePolicy::Expanding : QSizePolicy::Preferred);
}

// The Render block may live on in a pool task. Clearing alive stops such a task before it touches
// the interface executor; a task already posted finds a null view instead.
SheetGridView::~SheetGridView() {
    gesture_.Cancel();
    render_->alive = false;
}

// Setting the composition already shown is a no-op and keeps the picture. For another one the
// gesture is cancelled first, since its cell and revision belong to the old composition, and the
// old picture is dropped so that it is not painted under the new cells. Null is accepted and
// leaves the grid blank.
void SheetGridView::SetComposition(Composition* composition) {
    if (composition == composition_) {
        return;
    }
    gesture_.Cancel();
    composition_ = composition;
    render_->picture = QImage();
    render_->revision = -1;
    render_->page.clear();
    Update();
}

// The page is compared as well as the revision, so turning to another sheet makes the picture
// stale even if the revision stays the same. Resolution is not part of this test: a picture too
// coarse for the paper still counts as current and is left to SharpenLater.
bool SheetGridView::PictureCurrent() const {
    return composition_ != nullptr && !render_->picture.isNull() &&
           render_->revision == composition_->Revision() && render_->page == PageOf(*composition_);
}

// Geometry is announced along with the repaint because the height hint depends on the sheet's
// layout, not just on the width.
void SheetGridView::Update() {
    // A grid the sidebar has no room for draws nothing: it renders once it is shown.
    if (composition_ != nullptr && isVisible() && !PictureCurrent()) {
        StartRender();
    }
    updateGeometry();
    update();
}

bool SheetGridView::Rendering() const {
    return render_->busy;
}

// Runs in three steps: inputs are taken on the interface thread, the picture is drawn on the pool,
// and the result is checked and stored back on the interface thread. Requests made while busy
// collapse into one: three changes during a render lead to a single further render, taken from the
// latest state.
void SheetGridView::StartRender() {
    std::shared_ptr<Render> r = render_;
    if (r->busy) {
        r->again = true;
        return;
    }
    r->busy = true;
    r->again = false;
    // The present tree, held: the composition never changes it in place, so the pool
    // draws from it while the composition moves on, and nothing is copied here.
    std::shared_ptr<const JsonValue> tree = composition_->SharedTree();
    // The index finds the sheet within the held tree, while the page and revision are kept to test
    // the result on return. All are read now, because the pool must not touch the composition.
    const size_t index = static_cast<size_t>(composition_->ActiveIndex());
    const int64_t revision = composition_->Revision();
    std::string page = PageOf(*composition_);
    const auto [pw, ph] = SheetLayout::Page(composition_->CurrentSheet());
    // Width of the paper on screen in device pixels. A page 600 wide at scale 0.5 on a display of
    // ratio 2 gives 600 * 0.5 * 2 = 600.
    const double shown = pw * Geometry().Scale * devicePixelRatioF();
    // The picture is scaled to the paper in the paint, not here: Qt scales through a painter
    // that needs the application, and a pool item may still run after it has gone at exit.
    Executor& back = Executor::Current();
    Executor::Pool().Post([r, &back, tree = std::move(tree), index, revision,
                           page = std::move(page), shown]() mutable {
        QImage picture;
        std::optional<std::string> failure;
        try {
            if (!r->shaper) {
                r->shaper = std::make_unique<TextShaper>();
            }
            picture = Picture(SheetTree::Sheets(*tree).at(index), *r->shaper, shown);
        } catch (const std::exception& e) {
            failure = R::Error(&e);
        }
        if (!r->alive) {
            return;
        }
        back.Post([r, picture = std::move(picture), failure = std::move(failure), revision,
                   page = std::move(page)]() mutable {
            EventGuard::Run("sheet grid render", [&] {
                // Must come before the early return and before StartRender below, which would
                // otherwise see busy, set again and return without rendering.
                r->busy = false;
                SheetGridView* view = r->view;
                if (view == nullptr) {
                    return;
                }
                if (failure) {
                    // The old picture stays and its keys are not updated: the next Update
                    // tries again.
                    view->failure_ = failure;
                    view->setToolTip(QString::fromStdString("Предварительный просмотр: " + *failure));
                    UiMeasurement::Write(UiTraceRecord()
                                             .Set("kind", "sheet-preview-refused")
                                             .Set("element", view->id_)
                                             .Set("error", *failure));
                } else if (view->composition_ != nullptr &&
                           view->composition_->Revision() == revision &&
                           PageOf(*view->composition_) == page) {
                    // The picture and its two keys change together, on the interface thread, so a
                    // paint cannot find a picture labelled with another revision.
                    r->picture = std::move(picture);
                    r->revision = revision;
                    r->page = page;
                    view->failure_.reset();
                    view->setToolTip(QString());
                } else {
                    // The composition moved on during the render. If it began at revision 7 and
                    // the composition is now at 8, the picture is dropped and the restart below
                    // draws revision 8.
                    r->again = true;
                }
                // The flag may be set although the picture was accepted, for instance when a
                // sharper one was asked for meanwhile: the finished picture is shown and the next
                // render follows.
                if (r->again && view->composition_ != nullptr && !failure) {
                    view->StartRender();
                }
                view->update();
                // Called after a failed or dropped render as well as a kept one. A restart has
                // already happened by then, so Rendering may be true again inside the callback.
                if (view->RenderEnded) {
                    view->RenderEnded();
                }
            });
        });
    });
}

// Called on the pool, so it works from its arguments alone and returns a QImage; the QPixmap made
// from it belongs to the interface thread and is built in DrawPicture.
QImage SheetGridView::Picture(const JsonValue& sheet, TextShaper& shaper, double shownPixels) {
    const Scene scene = SheetRendering::Build(sheet, &shaper, true);
    const double base = SceneDrawing::PreviewDpi(scene, kBudget);
    // `shownPixels` is already the page's width in device pixels.
    const double dpi =
        SheetPreviewDpi::Sharp(scene.WidthPt(), scene.HeightPt(), base, shownPixels, 1, 1);
    const std::vector<uint8_t> png = SceneDrawing::Raster(scene, false, false, dpi, dpi);
    QImage picture;
    // Throwing here reaches StartRender's handler, so an unreadable raster is reported as a failed
    // render and the previous picture stays.
    if (!picture.loadFromData(png.data(), static_cast<int>(png.size()), "PNG")) {
        throw InvalidDataError("Не удалось прочитать картинку листа");
    }
    return picture;
}

// Worked out anew on each call from the widget's size and the current sheet, so there is no stored
// geometry to refresh after a resize or a layout change. Without a composition the result is a
// default one.
SheetGridGeometry SheetGridView::Geometry() const {
    if (composition_ == nullptr) {
        return {};
    }
    return SheetGridGeometry::Fit(width(), height(), composition_->CurrentSheet(), !interactive_);
}

// Expects a composition to be set, unlike Geometry, which has an answer for none. BadgeBounds has
// the same condition through this call.
SheetGridGeometry::Rect SheetGridView::CellBounds(int32_t index) const {
    return Geometry().Cell(composition_->CurrentSheet(), index);
}

SheetGridGeometry::Rect SheetGridView::BadgeBounds(int32_t index) const {
    return SheetGridGeometry::Badge(CellBounds(index));
}

QColor SheetGridView::Colour(std::string_view part) const {
    const QWidget* top = window();
    // Colours depend on whether the window is active, so they are resolved at paint time. A grid
    // without a top window counts as normal.
    const std::string state = top != nullptr && !top->isActiveWindow() ? "inactive" : "normal";
    return QtDefaults::Color(
        context_.Styles().Resolve(binding_->Descriptor(), part, state, "color").Value);
}

QSize SheetGridView::sizeHint() const {
    return {240, heightForWidth(240)};
}

int SheetGridView::heightForWidth(int width) const {
    if (composition_ == nullptr) {
        return 120;
    }
    return static_cast<int>(SheetGridGeometry::CompactHeight(width, composition_->CurrentSheet()));
}

// Gives one byte of flags per cell, indexed by cell number. With four cells, a manual placement in
// cell 1 and cells 1 and 9 blocked, the result is 0, kManual | kBlocked, 0, 0: flags add up, and
// numbers outside the sheet are skipped. It uses nothing but the sheet passed in, so it can run in
// the paint or on the pool.
std::vector<uint8_t> SheetGridView::ReadMarks(const JsonValue& sheet) {
    // A negative cell count is raised to 0 before the cast; cast directly, it would become a huge
    // unsigned size.
    std::vector<uint8_t> cells(static_cast<size_t>(std::max(SheetTree::Cells(sheet), 0)), 0);
    const JsonValue& placements = SheetTree::Placements(sheet);
    if (placements.IsObject()) {
        for (const auto& [key, placed] : placements.Members()) {
            const std::optional<int32_t> cell = CompositionSchema::CellKey(*key);
            if (!placed.IsObject() || !cell || *cell < 0 || size_t(*cell) >= cells.size()) {
                continue;
            }
            cells[size_t(*cell)] |= SheetGridGeometry::Automatic(placed) ? kAutomatic : kManual;
        }
    }
    for (const int32_t b : Composition::Blocked(sheet)) {
        if (b >= 0 && size_t(b) < cells.size()) {
            cells[size_t(b)] |= kBlocked;
        }
    }
    return cells;
}

// Makes the key of the marks for the present sheet, with the cells still empty. It reads the
// composition, so it belongs to the interface thread; StartMarks calls it before posting and hands
// the result over.
SheetGridView::Marks SheetGridView::Unread() const {
    Marks m;
    m.composition = composition_;  // compared, never read, off the interface thread
    m.revision = composition_->Revision();
    m.page = PageOf(*composition_);
    return m;
}

bool SheetGridView::Shows(const Marks& marks) const {
    return composition_ != nullptr && marks.composition == composition_ &&
           marks.revision == composition_->Revision() && marks.page == PageOf(*composition_);
}

// The painters index the cells by lattice number without a check, so the returned marks must hold
// one entry per cell of the current sheet. Fresh, stale and blank marks alike are held to that
// size here.
const SheetGridView::Marks& SheetGridView::CurrentMarks() {
    if (Shows(marks_)) {
        return marks_;
    }
    // Once per version of the sheet: a paint then reads a cell's state by its index, not
    // by looking its key up among the placements.
    const JsonValue& sheet = composition_->CurrentSheet();
    const JsonValue& placements = SheetTree::Placements(sheet);
    if (placements.IsObject() && placements.Size() > kMarksOnPool) {
        // Reading thousands of placements took most of a frame in the paint: they are read
        // on the pool. Until they come the sheet's last marks stand, as its last picture
        // does; a sheet shown for the first time is drawn without marks.
        StartMarks();
        const size_t cells = static_cast<size_t>(std::max(SheetTree::Cells(sheet), 0));
        // Old marks may stand in while the new ones are read, provided the sheet is the same and
        // its size is unchanged. If it grew from 100 to 120 cells, the old 100 entries would be
        // indexed past their end, so blank ones are used.
        if (marks_.composition == composition_ && marks_.page == PageOf(*composition_) &&
            marks_.cells.size() == cells) {
            return marks_;
        }
        unmarked_.cells.assign(cells, 0);
        return unmarked_;
    }
    Marks m = Unread();
    m.cells = ReadMarks(sheet);  // kept only once read whole
    marks_ = std::move(m);
    return marks_;
}

// Follows the same path as StartRender but has no flag for a repeated request: the repaint after
// the result compares keys and starts another read if needed.
void SheetGridView::StartMarks() {
    std::shared_ptr<Render> r = render_;
    if (r->marking) {
        return;  // the result, if stale by then, is dropped and the paint it asks for asks again
    }
    r->marking = true;
    std::shared_ptr<const JsonValue> tree = composition_->SharedTree();
    Marks m = Unread();
    const size_t index = static_cast<size_t>(composition_->ActiveIndex());
    Executor& back = Executor::Current();
    Executor::Pool().Post([r, &back, tree = std::move(tree), index, m = std::move(m)]() mutable {
        std::exception_ptr failure;
        try {
            m.cells = ReadMarks(SheetTree::Sheets(*tree).at(index));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!r->alive) {
            return;
        }
        back.Post([r, m = std::move(m), failure]() mutable {
            EventGuard::Run("sheet grid marks", [&] {
                // Cleared before the returns below, so that a dropped result does not block the
                // next read.
                r->marking = false;
                SheetGridView* view = r->view;
                if (view == nullptr) {
                    return;
                }
                view->update();  // a stale result is dropped: that paint asks again
                if (!view->Shows(m)) {
                    return;
                }
                // A sheet whose marks could not be read is drawn unmarked, and the failure
                // is recorded as a paint's would be.
                if (failure) {
                    // Blank marks are stored under the current key, which makes the next paint
                    // find them valid. Without this the paint would start the same failing read
                    // again, and its end would ask for another paint, without end.
                    m.cells.assign(static_cast<size_t>(std::max(
                                       SheetTree::Cells(view->composition_->CurrentSheet()), 0)),
                                   0);
                }
                // Stored before the failure is thrown on, since the throw leaves this function.
                view->marks_ = std::move(m);
                if (failure) {
                    std::rethrow_exception(failure);
                }
            });
        });
    });
}

// Needs a picture that is not null; both painters check first. The smoothing choice is not part of
// the cache test, which works because a compact grid passes false in its one call and an
// interactive grid passes true in both of its calls.
void SheetGridView::DrawPicture(QPainter& p, const QRectF& paper, bool smooth) {
    const double ratio = devicePixelRatioF();
    // Size in device pixels, at least 1 by 1 so that a tiny paper still gives a valid pixmap. A
    // paper 300.4 wide at ratio 1.5 is 450.6, rounded to 451.
    const QSize size(std::max(1, int(std::lround(paper.width() * ratio))),
                     std::max(1, int(std::lround(paper.height() * ratio))));
    Render& r = *render_;
    if (r.shown.isNull() || r.shownOf != r.picture.cacheKey() || r.shownSize != size) {
        r.shown = QPixmap::fromImage(r.picture.scaled(
            size, Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation));
        // Tells the painter that the pixmap is already in device pixels. Without it a ratio of 2
        // would draw the picture at twice the paper's width and height.
        r.shown.setDevicePixelRatio(ratio);
        r.shownOf = r.picture.cacheKey();
        r.shownSize = size;
    }
    p.drawPixmap(paper.topLeft(), r.shown);
}

void SheetGridView::paintEvent(QPaintEvent* event) {
    EventGuard::Run("sheet grid paint", [&] {
        if (composition_ == nullptr) {
            return;
        }
        QPainter p(this);
        // Just the area to repaint. The painters use it to skip cells outside, which keeps a small
        // repaint cheap on a sheet with many cells.
        const QRectF shown = event->rect();
        if (interactive_) {
            PaintInteractive(p, shown);
        } else {
            PaintCompact(p, shown);
        }
    });
}

namespace {

// The cells of the lattice that meet `shown`, in ascending order.
template <class Each>
void ForShown(const SheetGridGeometry::Lattice& l, const QRectF& shown, Each each) {
    // Both ranges exclude their end, and cells are numbered row by row. With 4 columns, columns 1
    // to 3 and rows 2 to 3 give cells 2 * 4 + 1 = 9 and 10.
    const auto [c0, c1] = l.ColumnsIn(shown.x(), shown.width());
    const auto [r0, r1] = l.RowsIn(shown.y(), shown.height());
    for (int32_t r = r0; r < r1; ++r) {
        for (int32_t c = c0; c < c1; ++c) {
            each(r * l.Columns + c);
        }
    }
}

QRectF Of(const SheetGridGeometry::Rect& r) {
    return {r.X, r.Y, r.Width, r.Height};
}

bool Meets(const QRectF& shown, const QRectF& r) {
    // Widened by one unit on each side because a pen centred on a cell's edge paints a little
    // outside it; the 1.5 wide selection frame reaches 0.75 beyond.
    return shown.intersects(r.adjusted(-1, -1, 1, 1));
}

}  // namespace

// Draws in layers, each over the last: picture, grid, blocked cells, selection, anchor and
// letters. Unlike the interactive grid, it shows the cells even before the first picture has come.
void SheetGridView::PaintCompact(QPainter& p, const QRectF& shown) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const JsonValue& sheet = composition_->CurrentSheet();
    const SheetGridGeometry g = Geometry();
    const SheetGridGeometry::Rect paper = g.Paper(sheet);
    if (!render_->picture.isNull()) {
        DrawPicture(p, QRectF(paper.X, paper.Y, paper.Width, paper.Height), false);
    }
    const SheetGridGeometry::Lattice lattice = g.Cells(sheet);
    if (lattice.Columns < 1) {
        return;
    }
    const Marks& marks = CurrentMarks();
    const QColor grid = Colour("grid");
    const QColor selected = Colour("selected");
    const QColor blocked = Colour("blocked");
    const QColor focus = Colour("focus");
    std::vector<QRectF> outlines;
    std::vector<int32_t> marked;
    ForShown(lattice, shown, [&](int32_t i) {
        outlines.push_back(Of(lattice.Cell(i)));
        // Manual placements are not collected, so they get no sign of their own in the compact
        // grid.
        if ((marks.cells[size_t(i)] & (kBlocked | kAutomatic)) != 0) {
            marked.push_back(i);
        }
    });
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(grid, 0.5));
    p.drawRects(outlines.data(), static_cast<int>(outlines.size()));
    p.setPen(QPen(grid, 1));
    for (const int32_t i : marked) {
        if ((marks.cells[size_t(i)] & kBlocked) != 0) {
            const QRectF r = Of(lattice.Cell(i));
            p.fillRect(r, blocked);
            p.drawLine(r.topLeft(), r.bottomRight());
        }
    }
    p.setPen(QPen(focus, 1.5));
    for (const int32_t i : composition_->SelectedCells()) {
        // The selection is checked against the sheet's size, as it may name cells the lattice does
        // not have; those are skipped.
        if (i >= 0 && size_t(i) < marks.cells.size()) {
            const QRectF r = Of(lattice.Cell(i));
            if (Meets(shown, r)) {
                p.fillRect(r, selected);
                p.drawRect(r);
            }
        }
    }
    const int32_t anchor = composition_->Anchor();
    if (hasFocus() && anchor >= 0 && size_t(anchor) < marks.cells.size()) {
        p.setPen(QPen(focus, 1));
        p.drawRect(Of(lattice.Cell(anchor)).adjusted(2, 2, -2, -2));
    }
    QFont font = this->font();
    font.setPixelSize(10);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance("A");
    // One laid-out text drawn in every marked cell.
    QStaticText mark(QStringLiteral("A"));
    mark.prepare(QTransform(), font);
    p.setFont(font);
    p.setPen(focus);
    for (const int32_t i : marked) {
        if ((marks.cells[size_t(i)] & kAutomatic) != 0) {
            const QRectF r = Of(lattice.Cell(i));
            // Sets the letter against the top right corner. With the right edge at 50 and a letter
            // 7 wide it starts at 50 - 2 - 7 = 41, leaving a gap of 2.
            p.drawStaticText(QPointF(r.right() - 2 - w, r.top() + 1), mark);
        }
    }
}

void SheetGridView::PaintInteractive(QPainter& p, const QRectF& shown) {
    if (render_->picture.isNull()) {
        return;
    }
    // Asked for from the paint, but the render itself starts from a timer later, so nothing is
    // started in the middle of painting.
    SharpenLater();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const JsonValue& sheet = composition_->CurrentSheet();
    const SheetGridGeometry g = Geometry();
    const SheetGridGeometry::Rect pr = g.Paper(sheet);
    const QRectF paper(pr.X, pr.Y, pr.Width, pr.Height);
    const QColor grid = Colour("grid");
    // The picture carries its own white paper.
    DrawPicture(p, paper, true);
    p.setPen(QPen(grid, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(paper);

    const SheetGridGeometry::Lattice lattice = g.Cells(sheet);
    if (lattice.Columns < 1) {
        return;
    }
    const Marks& marks = CurrentMarks();
    const auto cells = static_cast<int32_t>(marks.cells.size());
    const auto inner = [&](int32_t i) { return Of(lattice.Cell(i)); };
    // Selected cells are tinted and the labels show through: one clipped drawing of the
    // picture for all of them, not one per cell.
    const std::set<int32_t>& selectedCells = composition_->SelectedCells();
    if (!selectedCells.empty()) {
        const QColor selected = Colour("selected");
        // The cells are filled first and gathered into one path; the picture is then laid over
        // them at 0.72, leaving 28 percent of the tint. White at 255 over an opaque tint value of
        // 155 becomes 0.72 * 255 + 0.28 * 155 = 227. The restore keeps the clip and opacity from
        // reaching the later layers.
        QPainterPath tinted;
        for (int32_t i : selectedCells) {
            if (i >= 0 && i < cells && Meets(shown, inner(i))) {
                const QRectF r = inner(i).adjusted(0.5, 0.5, -0.5, -0.5);
                p.fillRect(r, selected);
                tinted.addRect(r);
            }
        }
        if (!tinted.isEmpty()) {
            p.save();
            p.setClipPath(tinted);
            p.setOpacity(0.72);
            DrawPicture(p, paper, true);
            p.restore();
        }
    }
    std::vector<QRectF> outlines;
    std::vector<int32_t> blocked;
    std::vector<int32_t> placed;
    ForShown(lattice, shown, [&](int32_t i) {
        outlines.push_back(inner(i).adjusted(0.5, 0.5, -0.5, -0.5));
        const uint8_t m = marks.cells[size_t(i)];
        if ((m & kBlocked) != 0) {
            blocked.push_back(i);
        }
        if ((m & (kAutomatic | kManual)) != 0) {
            placed.push_back(i);
        }
    });
    const QColor hatch = Colour("blocked");
    for (const int32_t i : blocked) {
        const QRectF r = inner(i);
        p.save();
        p.setClipRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(hatch, 1));
        for (double o = r.x() - r.height(); o < r.x() + r.width(); o += 6) {
            p.drawLine(QPointF(o, r.y() + r.height()), QPointF(o + r.height(), r.y()));
        }
        p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(grid, 0.7));
    p.drawRects(outlines.data(), static_cast<int>(outlines.size()));
    const int32_t anchor = composition_->Anchor();
    if (hasFocus() && anchor >= 0 && anchor < cells) {
        p.setPen(QPen(Colour("focus"), 2));
        p.drawRoundedRect(inner(anchor).adjusted(2, 2, -2, -2), 2, 2);
    }
    if (placed.empty()) {
        return;
    }
    const QColor automatic = Colour("badgeAuto");
    const QColor manual = Colour("badgeManual");
    QFont letter = font();
    letter.setPixelSize(11);
    letter.setWeight(QFont::DemiBold);
    letter.setItalic(false);
    const QFontMetricsF metrics(letter);
    const QString text = QString::fromUtf8("А");
    // The letter is centred by its inked area, not its advance width or line height, which include
    // blank space and would set it off centre in the circle.
    const QRectF ink = metrics.tightBoundingRect(text);
    // One laid-out letter for every badge; its position is that of the text's top left.
    QStaticText mark(text);
    mark.prepare(QTransform(), letter);
    p.setFont(letter);
    const QColor letterColour = Colour("badgeText");
    // One pass per badge colour, so the brush changes twice instead of per badge. The letters
    // follow in a loop of their own, over the finished circles.
    for (const bool automaticPass : {true, false}) {
        p.setPen(Qt::NoPen);
        p.setBrush(automaticPass ? automatic : manual);
        for (const int32_t i : placed) {
            if (((marks.cells[size_t(i)] & kAutomatic) != 0) == automaticPass) {
                const SheetGridGeometry::Rect b = SheetGridGeometry::Badge(lattice.Cell(i));
                p.drawEllipse(QPointF(b.X + b.Width / 2, b.Y + b.Height / 2), 10, 10);
            }
        }
    }
    p.setPen(letterColour);
    for (const int32_t i : placed) {
        const SheetGridGeometry::Rect b = SheetGridGeometry::Badge(lattice.Cell(i));
        const QPointF centre(b.X + b.Width / 2, b.Y + b.Height / 2);
        // The ink rectangle is measured from the baseline, while static text is placed by its top,
        // hence the ascent. For a centre at 50, ink from -8 with height 8 and an ascent of 10, the
        // top is 50 - 4 + 8 - 10 = 44; the baseline falls at 54 and the ink spans 46 to 54.
        p.drawStaticText(QPointF(centre.x() - ink.width() / 2 - ink.x(),
                                 centre.y() - ink.height() / 2 - ink.y() - metrics.ascent()),
                         mark);
    }
}

// The cases are tried in order: right button, badge, then cell. The first two return early, so
// neither begins a drag.
void SheetGridView::mousePressEvent(QMouseEvent* event) {
    EventGuard::Run("sheet grid press", [&] {
        if (composition_ == nullptr ||
            (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
            return;
        }
        setFocus(Qt::MouseFocusReason);
        const JsonValue& sheet = composition_->CurrentSheet();
        const std::optional<int32_t> cell =
            Geometry().CellAt(sheet, event->position().x(), event->position().y());
        if (!cell) {
            return;
        }
        event->accept();
        if (event->button() == Qt::RightButton) {
            // A right press inside the selection keeps it, so the menu can act on the whole. With
            // cells 2, 3 and 4 selected, pressing 3 keeps all three, while pressing 7 leaves 7
            // alone selected.
            if (!composition_->SelectedCells().contains(*cell)) {
                composition_->Selection({*cell});
            }
            composition_->SetAnchor(*cell);
            update();
            if (MenuRequested) {
                MenuRequested();
            }
            return;
        }
        if (interactive_) {
            const std::optional<bool> manual =
                Geometry().BadgeAt(sheet, *cell, event->position().x(), event->position().y());
            // Tests whether a badge was hit, not which kind: the optional holds false for one kind
            // of badge, and that press must be handled as well.
            if (manual) {
                composition_->SetAnchor(*cell);
                update();
                if (BadgeClicked) {
                    BadgeClicked(*cell, *manual);
                }
                return;
            }
        }
        const JsonValue* placed = SheetTree::Placements(sheet).Find(SheetTree::Key(*cell));
        // A cell can be dragged when it holds a placement and is not blocked. Other cells still go
        // through the press, so they can be selected.
        const bool movable = placed != nullptr && placed->IsObject() &&
                             !Composition::Blocked(sheet).contains(*cell);
        gesture_.Press(event->position().x(), event->position().y(), *cell, movable,
                       composition_->Revision());
        const Qt::KeyboardModifiers mods = event->modifiers();
        composition_->ToggleCell(*cell, (mods & Qt::ControlModifier) != 0,
                                 (mods & Qt::ShiftModifier) != 0);
        update();
    });
}

void SheetGridView::mouseMoveEvent(QMouseEvent* event) {
    EventGuard::Run("sheet grid move", [&] {
        gesture_.Pointer(event->position().x(), event->position().y());
    });
}

void SheetGridView::mouseReleaseEvent(QMouseEvent* event) {
    EventGuard::Run("sheet grid release", [&] {
        // After Escape has cancelled the gesture the button is still down; its release then ends
        // here and moves nothing.
        if (composition_ == nullptr || !gesture_.Active()) {
            return;
        }
        // Empty when the button is let go outside the cells; the gesture decides what that means
        // for the move.
        const std::optional<int32_t> target = Geometry().CellAt(
            composition_->CurrentSheet(), event->position().x(), event->position().y());
        const auto move = gesture_.Release(target, composition_->Revision());
        if (move) {
            try {
                composition_->MoveCell(move->From, move->To, move->Revision);
            } catch (const std::exception&) {
                // A move the sheet does not allow simply does not happen.
            }
        }
        event->accept();
    });
}

void SheetGridView::keyPressEvent(QKeyEvent* event) {
    EventGuard::Run("sheet grid key", [&] {
        if (composition_ == nullptr) {
            event->ignore();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            // Escape is consumed if it ended a gesture. Otherwise it is ignored, so that a parent
            // widget can act on it.
            if (gesture_.Cancel()) {
                event->accept();
            } else {
                event->ignore();
            }
            return;
        }
        const JsonValue& sheet = composition_->CurrentSheet();
        std::optional<SheetGridKeys::Arrow> arrow;
        switch (event->key()) {
            case Qt::Key_Left: arrow = SheetGridKeys::Arrow::Left; break;
            case Qt::Key_Right: arrow = SheetGridKeys::Arrow::Right; break;
            case Qt::Key_Up: arrow = SheetGridKeys::Arrow::Up; break;
            case Qt::Key_Down: arrow = SheetGridKeys::Arrow::Down; break;
            case Qt::Key_Space:
                // Space acts on the anchor cell with the same arguments as a press with Ctrl held,
                // so the cell can be toggled without the mouse.
                composition_->ToggleCell(composition_->Anchor(), true, false);
                event->accept();
                update();
                return;
            default: event->ignore(); return;
        }
        // Arrow keys set the anchor and leave the selection to Space. The column and cell counts
        // are read from the sheet at each key, so a changed layout takes effect at once.
        composition_->SetAnchor(SheetGridKeys::Move(*arrow, composition_->Anchor(),
                                                    SheetLayout::Columns(sheet),
                                                    SheetTree::Cells(sheet)));
        event->accept();
        update();
    });
}

void SheetGridView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Picks up the render that Update skipped while the grid was hidden; the base class is called
    // first.
    EventGuard::Run("sheet grid shown", [&] { Update(); });
}

void SheetGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize does not make the picture stale, as the paint scales it to the new paper. A new
    // render is needed just when it has become too coarse.
    EventGuard::Run("sheet grid resize", [&] { SharpenLater(); });
}

void SheetGridView::SharpenLater() {
    // A standing failure stops the request. The paint calls this method and a finished render asks
    // for a paint, so a sheet that cannot be rendered would otherwise be tried over and over.
    if (composition_ == nullptr || render_->picture.isNull() || sharpening_ || failure_) {
        return;
    }
    const double pageWidth = SheetLayout::Page(composition_->CurrentSheet()).first;
    if (!SheetPreviewDpi::Sharpen(pageWidth, Geometry().Scale, devicePixelRatioF(),
                                  render_->picture.width(), render_->picture.height())) {
        return;
    }
    // Joins the requests of several paints and resizes into one timer until it fires.
    sharpening_ = true;
    QPointer<SheetGridView> guard(this);
    QTimer::singleShot(0, this, [guard] {
        EventGuard::Run("sheet grid sharpen", [&] {
            if (!guard) {
                return;
            }
            // Cleared before the render starts, so a size change during that render can ask again;
            // StartRender then notes it for afterwards.
            guard->sharpening_ = false;
            guard->StartRender();
        });
    });
}

void SheetGridView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The anchor's frame is drawn while the grid has focus, so losing focus needs a repaint to
    // remove it.
    update();
}

}  // namespace daduz
