#include "app/sheets/SheetGridView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <set>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/culture/R.h"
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

std::string PageOf(const Composition& c) {
    return c.Active();
}

}  // namespace

// The render state shared with the pool: at most one render is under way; the shaper is
// used by that one alone.
struct SheetGridView::Render {
    QPointer<SheetGridView> view;
    // Cleared when the grid goes: a render finishing later posts nothing back, as the
    // interface queue may be ending with it.
    std::atomic<bool> alive{true};
    std::unique_ptr<TextShaper> shaper;
    bool busy = false;   // interface thread
    bool again = false;  // interface thread: state changed while busy
    QImage picture;      // interface thread
    int64_t revision = -1;
    std::string page;
};

SheetGridView::SheetGridView(ControlContext& context, std::string id, QWidget* parent,
                             bool interactive)
    : QWidget(parent),
      context_(context),
      id_(std::move(id)),
      interactive_(interactive),
      render_(std::make_shared<Render>()) {
    render_->view = this;
    setObjectName(QString::fromStdString(id_));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName("Сетка листа");
    binding_ = new WidgetBinding(
        context_.Styles(), *this,
        UiContext::Describe(id_, "Сетка листа", "sheetGrid", "", nullptr, false, false, false),
        [this](bool) { update(); });
    setSizePolicy(QSizePolicy::Expanding,
                  interactive_ ? QSizePolicy::Expanding : QSizePolicy::Preferred);
}

SheetGridView::~SheetGridView() {
    gesture_.Cancel();
    render_->alive = false;
}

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

bool SheetGridView::PictureCurrent() const {
    return composition_ != nullptr && !render_->picture.isNull() &&
           render_->revision == composition_->Revision() && render_->page == PageOf(*composition_);
}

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

void SheetGridView::StartRender() {
    std::shared_ptr<Render> r = render_;
    if (r->busy) {
        r->again = true;
        return;
    }
    r->busy = true;
    r->again = false;
    // A private copy: the composition may change while the pool draws it.
    JsonValue sheet = composition_->Sheet();
    const int64_t revision = composition_->Revision();
    std::string page = PageOf(*composition_);
    const auto [pw, ph] = SheetLayout::Page(sheet);
    const double shown = pw * Geometry().Scale * devicePixelRatioF();
    Executor& back = Executor::Current();
    Executor::Pool().Post([r, &back, sheet = std::move(sheet), revision, page = std::move(page),
                           shown]() mutable {
        QImage picture;
        std::optional<std::string> failure;
        try {
            if (!r->shaper) {
                r->shaper = std::make_unique<TextShaper>();
            }
            picture = Picture(sheet, *r->shaper, shown);
        } catch (const std::exception& e) {
            failure = R::Error(&e);
        }
        if (!r->alive) {
            return;
        }
        back.Post([r, picture = std::move(picture), failure = std::move(failure), revision,
                   page = std::move(page)]() mutable {
            EventGuard::Run("sheet grid render", [&] {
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
                } else if (view->composition_ != nullptr &&
                           view->composition_->Revision() == revision &&
                           PageOf(*view->composition_) == page) {
                    r->picture = std::move(picture);
                    r->revision = revision;
                    r->page = page;
                    view->failure_.reset();
                    view->setToolTip(QString());
                } else {
                    r->again = true;
                }
                if (r->again && view->composition_ != nullptr && !failure) {
                    view->StartRender();
                }
                view->update();
                if (view->RenderEnded) {
                    view->RenderEnded();
                }
            });
        });
    });
}

QImage SheetGridView::Picture(const JsonValue& sheet, TextShaper& shaper, double shownPixels) {
    const Scene scene = SheetRendering::Build(sheet, &shaper, true);
    const double base = SceneDrawing::PreviewDpi(scene, kBudget);
    // `shownPixels` is already the page's width in device pixels.
    const double dpi =
        SheetPreviewDpi::Sharp(scene.WidthPt(), scene.HeightPt(), base, shownPixels, 1, 1);
    const std::vector<uint8_t> png = SceneDrawing::Raster(scene, false, false, dpi, dpi);
    QImage picture;
    if (!picture.loadFromData(png.data(), static_cast<int>(png.size()), "PNG")) {
        throw InvalidDataError("Не удалось прочитать картинку листа");
    }
    return picture;
}

SheetGridGeometry SheetGridView::Geometry() const {
    if (composition_ == nullptr) {
        return {};
    }
    return SheetGridGeometry::Fit(width(), height(), composition_->CurrentSheet(), !interactive_);
}

SheetGridGeometry::Rect SheetGridView::CellBounds(int32_t index) const {
    return Geometry().Cell(composition_->CurrentSheet(), index);
}

SheetGridGeometry::Rect SheetGridView::BadgeBounds(int32_t index) const {
    return SheetGridGeometry::Badge(CellBounds(index));
}

QColor SheetGridView::Colour(std::string_view part) const {
    const QWidget* top = window();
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

void SheetGridView::paintEvent(QPaintEvent*) {
    EventGuard::Run("sheet grid paint", [&] {
        if (composition_ == nullptr) {
            return;
        }
        QPainter p(this);
        if (interactive_) {
            PaintInteractive(p);
        } else {
            PaintCompact(p);
        }
    });
}

void SheetGridView::PaintCompact(QPainter& p) {
    {
        p.setRenderHint(QPainter::Antialiasing, false);
        const JsonValue& sheet = composition_->CurrentSheet();
        const SheetGridGeometry g = Geometry();
        const SheetGridGeometry::Rect paper = g.Paper(sheet);
        if (!render_->picture.isNull()) {
            p.drawImage(QRectF(paper.X, paper.Y, paper.Width, paper.Height), render_->picture);
        }
        const QColor grid = Colour("grid");
        const QColor selected = Colour("selected");
        const QColor blocked = Colour("blocked");
        const QColor focus = Colour("focus");
        const std::set<int32_t> blocks = Composition::Blocked(sheet);
        const JsonValue& placements = SheetTree::Placements(sheet);
        const int32_t cells = SheetTree::Cells(sheet);
        // The automatic placements' cell keys, gathered once: a lookup per cell in the
        // placements object is quadratic and froze the window on a 10,000-cell sheet.
        std::unordered_set<std::string> automatic;
        if (placements.IsObject()) {
            for (const auto& [key, placed] : placements.Members()) {
                if (!placed.IsObject()) {
                    continue;
                }
                const JsonValue* manual = placed.Find("manualRotationQuarterTurns");
                if (manual == nullptr || manual->IsNull()) {
                    automatic.insert(*key);
                }
            }
        }
        QFont mark = font();
        mark.setPixelSize(10);
        const QFontMetricsF metrics(mark);
        for (int32_t i = 0; i < cells; ++i) {
            const SheetGridGeometry::Rect c = g.Cell(sheet, i);
            const QRectF r(c.X, c.Y, c.Width, c.Height);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(grid, 0.5));
            p.drawRect(r);
            if (blocks.contains(i)) {
                p.fillRect(r, blocked);
                p.setPen(QPen(grid, 1));
                p.drawLine(r.topLeft(), r.bottomRight());
            }
            if (composition_->SelectedCells().contains(i)) {
                p.fillRect(r, selected);
                p.setPen(QPen(focus, 1.5));
                p.drawRect(r);
            }
            if (i == composition_->Anchor() && hasFocus()) {
                p.setPen(QPen(focus, 1));
                p.drawRect(r.adjusted(2, 2, -2, -2));
            }
            if (automatic.contains(SheetTree::Key(i))) {
                p.setFont(mark);
                p.setPen(focus);
                const double w = metrics.horizontalAdvance("A");
                p.drawText(QPointF(r.right() - 2 - w, r.top() + 1 + metrics.ascent()), "A");
            }
        }
    }
}

void SheetGridView::PaintInteractive(QPainter& p) {
    if (render_->picture.isNull()) {
        return;
    }
    SharpenLater();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const JsonValue& sheet = composition_->CurrentSheet();
    const SheetGridGeometry g = Geometry();
    const SheetGridGeometry::Rect pr = g.Paper(sheet);
    const QRectF paper(pr.X, pr.Y, pr.Width, pr.Height);
    const QColor grid = Colour("grid");
    // The picture carries its own white paper.
    p.drawImage(paper, render_->picture);
    p.setPen(QPen(grid, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(paper);

    const std::set<int32_t> blocks = Composition::Blocked(sheet);
    const std::set<int32_t>& selectedCells = composition_->SelectedCells();
    const int32_t cells = SheetTree::Cells(sheet);
    const auto inner = [&](int32_t i) {
        const SheetGridGeometry::Rect c = g.Cell(sheet, i);
        return QRectF(c.X, c.Y, c.Width, c.Height);
    };
    // Selected cells are tinted and the labels show through: one clipped drawing of the
    // picture for all of them, not one per cell.
    if (!selectedCells.empty()) {
        const QColor selected = Colour("selected");
        QPainterPath tinted;
        for (int32_t i : selectedCells) {
            if (i >= 0 && i < cells) {
                const QRectF r = inner(i).adjusted(0.5, 0.5, -0.5, -0.5);
                p.fillRect(r, selected);
                tinted.addRect(r);
            }
        }
        p.save();
        p.setClipPath(tinted);
        p.setOpacity(0.72);
        p.drawImage(paper, render_->picture);
        p.restore();
    }
    const QColor blocked = Colour("blocked");
    for (int32_t i : blocks) {
        if (i < 0 || i >= cells) {
            continue;
        }
        const QRectF r = inner(i);
        p.save();
        p.setClipRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(blocked, 1));
        for (double o = r.x() - r.height(); o < r.x() + r.width(); o += 6) {
            p.drawLine(QPointF(o, r.y() + r.height()), QPointF(o + r.height(), r.y()));
        }
        p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(grid, 0.7));
    for (int32_t i = 0; i < cells; ++i) {
        p.drawRect(inner(i).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const int32_t anchor = composition_->Anchor();
    if (hasFocus() && anchor >= 0 && anchor < cells) {
        p.setPen(QPen(Colour("focus"), 2));
        p.drawRoundedRect(inner(anchor).adjusted(2, 2, -2, -2), 2, 2);
    }

    const JsonValue& placements = SheetTree::Placements(sheet);
    if (!placements.IsObject()) {
        return;
    }
    const QColor automatic = Colour("badgeAuto");
    const QColor manual = Colour("badgeManual");
    QFont letter = font();
    letter.setPixelSize(11);
    letter.setWeight(QFont::DemiBold);
    letter.setItalic(false);
    const QFontMetricsF metrics(letter);
    const QString mark = QString::fromUtf8("А");
    const QRectF ink = metrics.tightBoundingRect(mark);
    p.setFont(letter);
    const QColor text = Colour("badgeText");
    for (const auto& [key, placed] : placements.Members()) {
        if (!placed.IsObject()) {
            continue;
        }
        const std::optional<int32_t> cell = CompositionSchema::CellKey(*key);
        if (!cell || *cell < 0 || *cell >= cells) {
            continue;
        }
        const SheetGridGeometry::Rect b = SheetGridGeometry::Badge(g.Cell(sheet, *cell));
        const QPointF centre(b.X + b.Width / 2, b.Y + b.Height / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(SheetGridGeometry::Automatic(placed) ? automatic : manual);
        p.drawEllipse(centre, 10, 10);
        p.setPen(text);
        p.drawText(QPointF(centre.x() - ink.width() / 2 - ink.x(),
                           centre.y() - ink.height() / 2 - ink.y()),
                   mark);
    }
}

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
        if (composition_ == nullptr || !gesture_.Active()) {
            return;
        }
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
                composition_->ToggleCell(composition_->Anchor(), true, false);
                event->accept();
                update();
                return;
            default: event->ignore(); return;
        }
        composition_->SetAnchor(SheetGridKeys::Move(*arrow, composition_->Anchor(),
                                                    SheetLayout::Columns(sheet),
                                                    SheetTree::Cells(sheet)));
        event->accept();
        update();
    });
}

void SheetGridView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    EventGuard::Run("sheet grid shown", [&] { Update(); });
}

void SheetGridView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    EventGuard::Run("sheet grid resize", [&] { SharpenLater(); });
}

void SheetGridView::SharpenLater() {
    if (composition_ == nullptr || render_->picture.isNull() || sharpening_ || failure_) {
        return;
    }
    const double pageWidth = SheetLayout::Page(composition_->CurrentSheet()).first;
    if (!SheetPreviewDpi::Sharpen(pageWidth, Geometry().Scale, devicePixelRatioF(),
                                  render_->picture.width(), render_->picture.height())) {
        return;
    }
    sharpening_ = true;
    QPointer<SheetGridView> guard(this);
    QTimer::singleShot(0, this, [guard] {
        EventGuard::Run("sheet grid sharpen", [&] {
            if (!guard) {
                return;
            }
            guard->sharpening_ = false;
            guard->StartRender();
        });
    });
}

void SheetGridView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace daduz
