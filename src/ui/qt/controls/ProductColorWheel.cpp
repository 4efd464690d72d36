/*
 * Shows a colour's hue and saturation as a marker on a disc and turns mouse and key input into new
 * colours. Both input paths end in Publish, which offers the colour to the pick action and changes
 * the model only if it is accepted. A drag lives in dragging_ from an accepted press until End,
 * which release, Escape, hiding, disabling, reparenting and an interruption of the holding window
 * all reach. Attach keeps an event filter on that window so the interruption is noticed.
 */
#include "ui/qt/controls/ProductColorWheel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/model/text/UiLanguage.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

namespace {

// Qt passes the class name from the meta object, namespace included, so the key must match the
// class's full name. Null leaves the object to other factories.
QAccessibleInterface* WheelAccessible(const QString& key, QObject* object) {
    if (key != QLatin1String("daduz::ProductColorWheel"))
        return nullptr;
    auto* wheel = qobject_cast<ProductColorWheel*>(object);
    return wheel ? new QAccessibleWidget(wheel, QAccessible::Slider) : nullptr;
}

// The render scaling of what is painted on: the window's, or an image's when the wheel is
// rendered into one.
double Scaling(QPainter& painter) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1;
}

// Hue is a fraction of a full turn, so one key press turns it by one degree; saturation moves by a
// hundredth.
constexpr double kHueStep = 1.0 / 360;
constexpr double kSaturationStep = 0.01;

}  // namespace

ProductColorWheel::ProductColorWheel(Pick pick, const std::vector<double>& first, QWidget* parent)
    : QWidget(parent), pick_(std::move(pick)), model_(first) {
    // Factories are registered for the whole process, so only the first wheel installs this one.
    static const bool installed = [] {
        QAccessible::installFactory(&WheelAccessible);
        return true;
    }();
    (void)installed;
    setFixedHeight(kHeight);
    setMinimumWidth(kMinimumWidth);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QtPaint::Q(UiLanguage::Text("Цветовой круг")));
}

void ProductColorWheel::Value(const std::vector<double>& rgba) {
    model_.Value(rgba);
    update();
}

void ProductColorWheel::SetMinimumPictureBrightness(double minimum) {
    model_.SetMinimumPictureBrightness(minimum);
    update();
}

ColorWheelModel::Square ProductColorWheel::Circle() const {
    return ColorWheelModel::Circle(width(), height());
}

bool ProductColorWheel::Select(double x, double y) {
    const auto at = ColorWheelModel::At(Circle(), x, y);
    return Publish(at[0], at[1], model_.Brightness());
}

bool ProductColorWheel::Publish(double hue, double saturation, double brightness) {
    if (!isEnabled())
        return false;
    const ColorWheelModel::Rgba colour =
        ColorWheelModel::Rgb(hue, saturation, brightness, model_.Alpha());
    // Asked before the model changes, so a refusal has nothing to undo. Without a pick action
    // every colour is accepted.
    if (pick_ && !pick_(colour))
        return false;
    model_.Set(hue, saturation, brightness);
    update();
    return true;
}

// May be called with no drag running: it clears the flag and releases the mouse only if this
// widget holds the grab.
void ProductColorWheel::End() {
    dragging_ = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

int ProductColorWheel::PictureSize(double scaling) const {
    return ColorWheelModel::PictureSize(Circle().D, scaling);
}

void ProductColorWheel::paintEvent(QPaintEvent*) {
    EventGuard::Run("colour wheel paint", [&] {
        QPainter painter(this);
        const ColorWheelModel::Square disc = Circle();
        const QRectF square(disc.X, disc.Y, disc.D, disc.D);
        const ColorWheelModel::Picture& picture = model_.Image(PictureSize(Scaling(painter)));
        // The image uses the model's bytes without copying them, four per pixel, so the picture
        // must stay unchanged until it has been drawn.
        const QImage image(picture.Bytes.data(), picture.Size, picture.Size, picture.Size * 4,
                           QImage::Format_ARGB32_Premultiplied);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(square, image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        painter.drawEllipse(square);
        const double angle = model_.Hue() * 2 * std::numbers::pi;
        const double r = disc.D / 2 * model_.Saturation();
        // The sine is subtracted because y grows downwards in a widget. On a disc 200 wide, hue
        // 0.25 and saturation 0.5 put the marker 50 pixels straight above the centre.
        const QPointF marker(disc.X + disc.D / 2 + std::cos(angle) * r,
                             disc.Y + disc.D / 2 - std::sin(angle) * r);
        // A thin black ring over a wider white one keeps the marker visible on both light and dark
        // colours.
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(marker, 4, 4);
        painter.setPen(QPen(Qt::black, 0.7));
        painter.drawEllipse(marker, 4, 4);
        if (hasFocus()) {
            painter.setPen(QPen(QColor(0x1E, 0x90, 0xFF), 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    });
}

void ProductColorWheel::mousePressEvent(QMouseEvent* event) {
    EventGuard::Run("colour wheel press", [&] {
        if (!isEnabled() || event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        setFocus(Qt::MouseFocusReason);
        // A refused press starts no drag, so the moves that follow it are ignored too. Later
        // refusals during a drag do not end it.
        if (Select(event->position().x(), event->position().y())) {
            dragging_ = true;
            event->accept();
        } else {
            event->ignore();
        }
    });
}

void ProductColorWheel::mouseMoveEvent(QMouseEvent* event) {
    EventGuard::Run("colour wheel move", [&] {
        if (!dragging_) {
            event->ignore();
            return;
        }
        // The button went up without a release event arriving here, so the drag ends and this
        // position is not picked.
        if (!(event->buttons() & Qt::LeftButton))
            End();
        else
            Select(event->position().x(), event->position().y());
        event->accept();
    });
}

void ProductColorWheel::mouseReleaseEvent(QMouseEvent* event) {
    EventGuard::Run("colour wheel release", [&] {
        if (!dragging_ || event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // The final position is offered before the drag ends; if it is refused, the last accepted
        // colour stays.
        Select(event->position().x(), event->position().y());
        End();
        event->accept();
    });
}

void ProductColorWheel::keyPressEvent(QKeyEvent* event) {
    EventGuard::Run("colour wheel key", [&] {
        double hue = model_.Hue();
        double saturation = model_.Saturation();
        switch (event->key()) {
            case Qt::Key_Escape:
                // Escape is taken only during a drag, otherwise it goes on to the parent. It stops
                // the drag but does not bring back the colour from before it.
                if (!dragging_) {
                    event->ignore();
                    return;
                }
                End();
                event->accept();
                return;
            case Qt::Key_Left:
                hue -= kHueStep;
                break;
            case Qt::Key_Right:
                hue += kHueStep;
                break;
            case Qt::Key_Up:
                saturation += kSaturationStep;
                break;
            case Qt::Key_Down:
                saturation -= kSaturationStep;
                break;
            default:
                event->ignore();
                return;
        }
        saturation = std::clamp(saturation, 0.0, 1.0);
        // Hue wraps round while saturation stops at its ends: one step left from 0 gives -1/360,
        // whose floor is -1, so the hue becomes 359/360.
        hue -= std::floor(hue);
        Publish(hue, saturation, model_.Brightness());
        event->accept();
    });
}

void ProductColorWheel::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ProductColorWheel::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ProductColorWheel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hidden wheel cannot count on getting the release that would end the drag.
    End();
}

void ProductColorWheel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // ParentChange is sent only to the widget whose own parent changed, so a move of an ancestor
    // to another window is picked up here, at the next show.
    Attach();
}

void ProductColorWheel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        End();
}

bool ProductColorWheel::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // Moved out of its window: the drag ends and the picture goes with it.
        End();
        model_.Release();
        Attach();
    }
    return QWidget::event(event);
}

void ProductColorWheel::Attach() {
    QWidget* holder = window();
    // window() returns the widget itself when it is top-level; it then has no holding window to
    // watch.
    if (holder == this)
        holder = nullptr;
    if (holder == owner_)
        return;
    // The old window's filter goes first, so only the current window can interrupt a drag. A
    // destroyed window has already turned owner_ null.
    if (owner_)
        owner_->removeEventFilter(this);
    owner_ = holder;
    if (owner_)
        owner_->installEventFilter(this);
}

bool ProductColorWheel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ &&
        (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Close))
        OwnerInterrupted();
    // The window's events are only observed, so its own handling of them goes on.
    return false;
}

}  // namespace daduz
