/*
 * Pointer and keyboard input of the canvas, together with the marks that depend on it. A press
 * starts a gesture in gesture_, moves are held in pendingMove_ until moveTimer_ leads to
 * FlushMove, and a release or a cancel ends the gesture; both drop the pending move first, so that
 * no late position reaches a gesture that is over. While no gesture runs, moves choose the cursor
 * and the tip instead. The drawing methods at the end read the state of the gesture, the selection
 * and placedBadges_ at paint time, and each puts the painter back as it found it.
 */
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/canvas/PaperCanvas.h"
#include "canvas/SelectionMarks.h"
#include "core/document/AuthoringValues.h"
#include "core/document/EditorGeometry.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "render/scene/SceneGeometry.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

namespace {

// Stands in while no clock_ is set. The steady clock does not jump when the system time is
// changed, and since its epoch is arbitrary only differences between two readings mean anything.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Shift(Qt::KeyboardModifiers m) {
    return m & Qt::ShiftModifier;
}

}  // namespace

// Stores a deadline, not a duration: with the clock at 1000 and ms at 600, a press at 1599 is
// swallowed and one at 1600 acts. A second call replaces the first deadline.
void PaperCanvas::SwallowPressFor(int64_t ms) {
    swallowUntil_ = (clock_ ? clock_() : SteadyMs()) + ms;
}

// Shared by single and double clicks. The steps are ordered so that a swallowed press neither
// calls BeforePress nor moves the focus, and a press stopped by BeforePress leaves the focus and
// the gesture as they were.
void PaperCanvas::Press(QMouseEvent* event, bool twice) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    event->accept();
    // Zero means that no swallow is pending. The deadline is cleared by the first left press
    // whether it came in time or not, so one call of SwallowPressFor stops one press at most.
    if (swallowUntil_ != 0) {
        const int64_t now = clock_ ? clock_() : SteadyMs();
        const bool swallow = now < swallowUntil_;
        swallowUntil_ = 0;
        if (swallow) {
            return;
        }
    }
    if (BeforePress && !BeforePress()) {
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF p = event->position();
    // Qt delivers the second press of a double click only as a double click event, so when there
    // is no value to edit at the point it goes on as an ordinary press; otherwise a quick second
    // click would do nothing.
    if (twice && gesture_->BeginValueEditAt(p.x(), p.y())) {
        return;
    }
    // A position left over from an earlier gesture must not be applied to the one that starts
    // here.
    pendingMove_.reset();
    if (gesture_->BeginAt(Shift(event->modifiers()), Shift(event->modifiers()), p.x(), p.y())) {
        UpdatePointerCursor(p.x(), p.y());
    }
}

void PaperCanvas::mousePressEvent(QMouseEvent* event) {
    EventGuard::Run("canvas press", [&] { Press(event, false); });
}

void PaperCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    EventGuard::Run("canvas press", [&] { Press(event, true); });
}

// Moves are gathered and applied once per turn of the event loop, so a burst of pointer
// events costs one preview and one frame.
void PaperCanvas::mouseMoveEvent(QMouseEvent* event) {
    EventGuard::Run("canvas move", [&] {
        const QPointF p = event->position();
        if (!gesture_->Active()) {
            UpdatePointerCursor(p.x(), p.y());
            ShowVariableTip(p.x(), p.y());
            return;
        }
        // The position and the Shift state are stored together, so FlushMove applies the modifier
        // that belonged to that position and not the one at the time of the flush.
        event->accept();
        pendingMove_ = p;
        pendingShift_ = Shift(event->modifiers());
        // A running timer is not started again: restarting it on each event would let a steady
        // stream of moves push the flush further and further away.
        if (!moveTimer_.isActive()) {
            moveTimer_.start();
        }
    });
}

void PaperCanvas::FlushMove() {
    EventGuard::Run("canvas move", [&] {
        if (!pendingMove_) {
            return;
        }
        const QPointF p = *pendingMove_;
        // Taken out before MoveAt runs, so a move gathered meanwhile is kept for the next flush
        // and the same position is not applied twice.
        pendingMove_.reset();
        gesture_->MoveAt(pendingShift_, p.x(), p.y());
    });
}

void PaperCanvas::mouseReleaseEvent(QMouseEvent* event) {
    EventGuard::Run("canvas release", [&] {
        if (event->button() != Qt::LeftButton || !gesture_->Active()) {
            return;
        }
        event->accept();
        // The timer stops before the last MoveAt and EndAt, so no flush follows the end of the
        // gesture.
        moveTimer_.stop();
        pendingMove_.reset();
        const QPointF p = event->position();
        // The release point is where the gesture ends, whatever moves were gathered.
        gesture_->MoveAt(Shift(event->modifiers()), p.x(), p.y());
        gesture_->EndAt();
        // With the gesture over, the cursor has to show what lies under the pointer now, and no
        // further move event may come to update it.
        UpdatePointerCursor(p.x(), p.y());
    });
}

void PaperCanvas::keyPressEvent(QKeyEvent* event) {
    EventGuard::Run("canvas key", [&] {
        if (event->key() == Qt::Key_Shift) {
            gesture_->ShiftChanged(true);
        }
        // Escape is taken here only while a gesture runs; otherwise it goes to the base class like
        // any other key. Shift is reported to the gesture and still passed on.
        if (event->key() == Qt::Key_Escape && gesture_->Active()) {
            moveTimer_.stop();
            pendingMove_.reset();
            gesture_->Cancel();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    });
}

void PaperCanvas::keyReleaseEvent(QKeyEvent* event) {
    EventGuard::Run("canvas key", [&] {
        if (event->key() == Qt::Key_Shift) {
            // Asks the event for the modifier state instead of assuming false, so a Shift that is
            // still reported as down keeps its effect on the gesture.
            gesture_->ShiftChanged(Shift(event->modifiers()));
        }
        QWidget::keyReleaseEvent(event);
    });
}

// Another window or a popup taking the pointer ends the implicit capture: the drag is
// abandoned rather than left hanging.
void PaperCanvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Other reasons, such as Tab or a click on another control of the same window, let the gesture
    // go on.
    if (gesture_->Active() &&
        (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)) {
        moveTimer_.stop();
        pendingMove_.reset();
        gesture_->Cancel();
    }
}

// Draws the icon turned about the middle of a 26 by 26 pixmap, which is also the hot spot, so the
// cursor points at the same spot at every angle. The white copy spans 3 to 23 and the black one 4
// to 22, which leaves a rim of one pixel.
QCursor PaperCanvas::Artwork(const char* icon, double degrees) const {
    QPixmap pixmap(26, 26);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(13, 13);
        p.rotate(degrees);
        p.translate(-13, -13);
        // A light halo keeps the dark arrow readable over a black label.
        QtPaint::Icon(p, "dark", icon, Qt::white, 1, QRectF(3, 3, 20, 20));
        QtPaint::Icon(p, "light", icon, Qt::black, 1, QRectF(4, 4, 18, 18));
    }
    return QCursor(pixmap, 13, 13);
}

void PaperCanvas::UpdatePointerCursor(double x, double y) {
    using C = CanvasGesture::Cursor;
    const CanvasGesture::PointerShape shape = gesture_->CursorAt(x, y);
    switch (shape.Kind) {
        case C::Hand:
            setCursor(Qt::OpenHandCursor);
            break;
        case C::SizeWE:
            setCursor(Qt::SizeHorCursor);
            break;
        case C::SizeNS:
            setCursor(Qt::SizeVerCursor);
            break;
        case C::IBeam:
            setCursor(Qt::IBeamCursor);
            break;
        case C::Cross:
            setCursor(Qt::CrossCursor);
            break;
        case C::Rotate:
            // Drawn on first use and kept, because this runs on every idle pointer move.
            if (!rotateCursor_) {
                rotateCursor_ = Artwork("rotate-right", 0);
            }
            setCursor(*rotateCursor_);
            break;
        case C::Resize: {
            const char* icon = shape.Handle < 4 ? "resize-diagonal" : "resize-horizontal";
            // One resize cursor is kept, under its icon and angle, for example
            // "resize-diagonal:45.000000". Another handle kind or angle replaces it; moving along
            // the same handle draws nothing anew.
            const std::string key = std::string(icon) + ":" + std::to_string(shape.Degrees);
            if (!resizeCursor_ || resizeCursor_->first != key) {
                resizeCursor_.emplace(key, Artwork(icon, shape.Degrees));
            }
            setCursor(resizeCursor_->second);
            break;
        }
        case C::Arrow:
            setCursor(Qt::ArrowCursor);
            break;
    }
}

void PaperCanvas::ShowVariableTip(double x, double y) {
    const DataBadges::Tip* at = placedBadges_.TipAt(x, y);
    // No tip and an empty text compare as equal. A repaint is asked for only when the text
    // changes, so moving about over one badge costs no frames.
    if ((at ? at->Text : std::string()) == (tip_ ? tip_->Text : std::string())) {
        return;
    }
    if (at) {
        tip_ = *at;
    } else {
        tip_.reset();
    }
    update();
}

void PaperCanvas::DrawVariableTip(QPainter& painter) {
    // The tips of overflow markers show with the hints off too; switching them off hid the
    // tip of a badge.
    if (!tip_ || tip_->Text.empty()) {
        return;
    }
    using Role = DataBadges::Role;
    const bool dark = Dark();
    const auto colour = [&](Role role) { return QColor::fromRgba(DataBadges::Color(role, dark)); };
    Role ink = Role::VariableInk, fill = Role::VariableFill, border = Role::VariableOutline;
    if (tip_->Kind == "data") {
        ink = Role::BadgeInk, fill = Role::BadgeFill, border = Role::DataTipBorder;
    } else if (tip_->Kind == "bad") {
        ink = Role::BadInk, fill = Role::BadFill, border = Role::BadTipBorder;
    }
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(tip_->Text);
    // The box starts 4 px right of the badge and is centred on its height: a badge at Y 100 with
    // height 20 gives a box from 101 to 119. The 12 px added to the text width are a margin of 6
    // on each side.
    const QRectF box(tip_->Rect.X + tip_->Rect.Width + 4, tip_->Rect.Y + tip_->Rect.Height / 2 - 9,
                     metrics.horizontalAdvance(text) + 12, 18);
    painter.save();
    painter.setPen(QPen(colour(border), 1));
    painter.setBrush(colour(fill));
    painter.drawRoundedRect(box, 7, 7);
    painter.setFont(font);
    painter.setPen(colour(ink));
    // Plain text: a table's value is never markup.
    painter.drawText(box.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text);
    painter.restore();
}

void PaperCanvas::DrawCreation(QPainter& painter) {
    const auto box = gesture_->CreationFrame();
    if (!box) {
        return;
    }
    painter.save();
    painter.setPen(
        QtPaint::DashedPen(QColor::fromRgba(Parts().Paint("outline", "normal")), 1.5, 5, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(box->X, box->Y, box->Width, box->Height));
    painter.restore();
}

// The guide and the two parts of the marquee can each be hidden through the service parts. The
// marquee's fill comes before its stroke so that the dashes stay on top.
void PaperCanvas::DrawGestureMarks(QPainter& painter) {
    const ServiceParts& parts = Parts();
    if (const auto guide = gesture_->RotationGuide(); guide && parts.Visible("rotation.guide")) {
        painter.save();
        painter.setPen(QPen(QColor::fromRgba(parts.Paint("rotation.guide", "normal")), 1.5));
        painter.drawLine(QPointF(guide->first.X, guide->first.Y),
                         QPointF(guide->second.X, guide->second.Y));
        painter.restore();
    }
    if (const auto m = gesture_->MarqueeFrame()) {
        const QRectF area(m->X, m->Y, m->Width, m->Height);
        painter.save();
        if (parts.Visible("marquee.fill")) {
            painter.fillRect(area, QColor::fromRgba(parts.Paint("marquee.fill", "normal")));
        }
        if (parts.Visible("marquee.stroke")) {
            painter.setPen(QtPaint::DashedPen(
                QColor::fromRgba(parts.Paint("marquee.stroke", "normal")), 1.5, 5, 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(area);
        }
        painter.restore();
    }
}

// The chip appears for exactly one selected element, and only if that is a shown, unhidden text
// for which FrameMode gives an answer. A selected id that is not among the elements draws nothing.
void PaperCanvas::DrawFrameMode(QPainter& painter, const std::vector<JsonValue>& elements) {
    const IdSet& selected = engine_->SelectedIds();
    if (!hints_ || !FrameMode || selected.size() != 1) {
        return;
    }
    const std::string& id = *selected.begin();
    const auto shown = std::find_if(elements.begin(), elements.end(), [&](const JsonValue& e) {
        return ElementOperations::IdOf(e) == id;
    });
    if (shown == elements.end() || ValueRules::S(*shown, "kind") != "text" ||
        AuthoringValues::Flag(*shown, "hidden", false)) {
        return;
    }
    const std::optional<bool> automatic = FrameMode(*shown);
    if (!automatic) {
        return;
    }
    // While the text is typed in place the chip rides on the frame that follows the typing.
    const MmRect frame = inlinePreview_ && ElementOperations::IdOf(*inlinePreview_) == id
                             ? EditFrame(*inlinePreview_)
                             : SelectionMarks::SelectionFrame(*view_, *shown);
    using Role = DataBadges::Role;
    const bool dark = Dark();
    const auto colour = [&](Role role) { return QColor::fromRgba(DataBadges::Color(role, dark)); };
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    const QString text = *automatic ? QStringLiteral("авто") : QStringLiteral("фикс");
    // The chip is sized from the measured label, so the font set on the painter below has to be
    // the one measured here.
    const MmRect chip = DataBadges::Chip(frame, QFontMetricsF(font).horizontalAdvance(text));
    const QRectF box(chip.X, chip.Y, chip.Width, chip.Height);
    painter.save();
    painter.setPen(QPen(colour(*automatic ? Role::AutoBorder : Role::FixedBorder), 1));
    painter.setBrush(colour(*automatic ? Role::AutoFill : Role::FixedFill));
    painter.drawRoundedRect(box, 6, 6);
    painter.setFont(font);
    painter.setPen(colour(*automatic ? Role::AutoInk : Role::FixedInk));
    painter.drawText(box.adjusted(5, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
}

// Does not look at hints_, so the markers stay when the hints are off. A problem reported by
// TextProblem comes first and skips the measuring; only without one is the drawn text compared
// with its frame.
void PaperCanvas::DrawTextOverflow(QPainter& painter, const std::vector<JsonValue>& elements) {
    if (!FrameMode) {
        return;
    }
    const Scene* scene = engine_->VisibleScene();
    using Role = DataBadges::Role;
    const bool dark = Dark();
    const QColor fill = QColor::fromRgba(DataBadges::Color(Role::BadFill, dark));
    const QColor ink = QColor::fromRgba(DataBadges::Color(Role::BadInk, dark));
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    // The mark is built once at the origin and moved for each element. Its box lies above the
    // baseline: with X from 1 to 3 and Y from -8 to 0 its centre is (2, -4), so a marker at (50,
    // 20) translates by (48, 24).
    QPainterPath mark;
    mark.addText(0, 0, font, QStringLiteral("!"));
    QRectF markBox = mark.boundingRect();
    // A font may yield no outline for the character; the metrics then supply a box, so that there
    // is still a centre to work with.
    if (markBox.isEmpty()) {
        const QFontMetricsF metrics(font);
        markBox = QRectF(0, -metrics.ascent(), metrics.horizontalAdvance('!'), metrics.height());
    }
    for (const JsonValue& e : elements) {
        const std::string id(ElementOperations::IdOf(e));
        // The element being typed in place is left out, as are turned texts, because the marker is
        // placed on an upright frame.
        if (ValueRules::S(e, "kind") != "text" || AuthoringValues::Flag(e, "hidden", false) ||
            id == inlineId_ || CanvasView::Rotation(e) != 0) {
            continue;
        }
        std::optional<std::string> message = TextProblem ? TextProblem(id) : std::nullopt;
        if (!message) {
            // Only a fixed frame can be too small for its text.
            if (FrameMode(e) != std::optional<bool>(false)) {
                continue;
            }
            const SceneGeometry::Bounds drawn = SceneGeometry::VisibleBounds(scene, id);
            if (!drawn.Found || !DataBadges::Overflows(EditorGeometry::Frame(e), drawn.Rect)) {
                continue;
            }
            message = DataBadges::kOverflow;
        }
        const MmRect f = EditorGeometry::Frame(e);
        // The message goes to placedBadges_, the same object ShowVariableTip asks for the tip
        // under the pointer.
        const CanvasView::Point c =
            placedBadges_.OverflowMarker(view_->ScreenFrame(f.X, f.Y, f.Width, f.Height), *message);
        painter.save();
        painter.setPen(QPen(ink, 1.2));
        painter.setBrush(fill);
        painter.drawEllipse(QPointF(c.X, c.Y), 7, 7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.translate(c.X - markBox.center().x(), c.Y - markBox.center().y());
        painter.drawPath(mark);
        painter.restore();
    }
}

}  // namespace daduz
