/*
 * Paints one colour as a rounded swatch and, when given an action, lets mouse and keyboard run it.
 * The action is set only at construction, and it decides the focus policy, cursor and accessible
 * role together. Presets builds a row of such chips whose actions hand their colour to one shared
 * callback. Colours stay as doubles and become bytes only while painting, through Byte.
 */
#include "ui/qt/controls/ColorChip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/model/appearance/ColorChannel.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

namespace {

// A chip with an action is a button to assistive technology, one without an image.
QAccessibleInterface* ChipAccessible(const QString& key, QObject* object) {
    // Qt offers this factory other classes too; a null result lets it go on to the next factory.
    if (key != QLatin1String("daduz::ColorChip"))
        return nullptr;
    auto* chip = qobject_cast<ColorChip*>(object);
    if (!chip)
        return nullptr;
    return new QAccessibleWidget(chip, chip->HasAction() ? QAccessible::Button
                                                         : QAccessible::Graphic);
}

const QColor& FramePen() {
    static const QColor frame = [] {
        QColor grey(0x80, 0x80, 0x80);
        grey.setAlphaF(0.7);
        return grey;
    }();
    return frame;
}

}  // namespace

ColorChip::ColorChip(std::string name, std::vector<double> rgba, Action action, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), rgba_(std::move(rgba)), action_(std::move(action)) {
    // A function-local static installs the factory once, with the first chip, and not again for
    // each later one.
    static const bool installed = [] {
        QAccessible::installFactory(&ChipAccessible);
        return true;
    }();
    (void)installed;
    const QString text = QtPaint::Q(UiLanguage::Text(name_));
    setToolTip(text);
    setAccessibleName(text);
    if (action_) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
}

void ColorChip::SetColor(std::vector<double> rgba) {
    rgba_ = std::move(rgba);
    update();
}

int ColorChip::Byte(double channel) {
    const double scaled = ColorChannel::Scaled(channel);
    // Converting a non-finite or far too large double to an integer is undefined, so such channels
    // become 0 before the cast.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15)
        return 0;
    // Out-of-range values wrap and are not clamped: a scaled 300 gives 44, and -1 gives 255.
    return static_cast<int>(static_cast<long long>(scaled) & 0xFF);
}

const std::array<ColorChip::Preset, 10>& ColorChip::PresetTable() {
    static const std::array<Preset, 10> presets = {{
        {"Чёрный", 0x00, 0x00, 0x00},
        {"Белый", 0xFF, 0xFF, 0xFF},
        {"Серый", 0x80, 0x80, 0x80},
        {"Красный", 0xE5, 0x39, 0x35},
        {"Оранжевый", 0xFB, 0x8C, 0x00},
        {"Жёлтый", 0xFD, 0xD8, 0x35},
        {"Зелёный", 0x43, 0xA0, 0x47},
        {"Бирюзовый", 0x00, 0xAC, 0xC1},
        {"Синий", 0x2E, 0x7A, 0xF2},
        {"Фиолетовый", 0x8E, 0x24, 0xAA},
    }};
    return presets;
}

QWidget* ColorChip::Presets(Pick pick, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kPresetGap);
    grid->setVerticalSpacing(0);
    int column = 0;
    for (const Preset& preset : PresetTable()) {
        // Dividing by 255 is undone when painting: 0xE5 is 229, stored as about 0.898 and scaled
        // back to 229.
        std::vector<double> rgba{preset.R / 255.0, preset.G / 255.0, preset.B / 255.0, 1.0};
        // The callback and colour are captured by value, since the chip uses them long after this
        // function has returned.
        auto* chip = new ColorChip(preset.Name, rgba, [pick, rgba] {
            if (pick)
                pick(rgba);
        }, row);
        chip->setFixedHeight(kPresetHeight);
        // A minimum of 1 with equal stretches lets the ten chips share whatever width the row
        // gets.
        chip->setMinimumWidth(1);
        grid->addWidget(chip, 0, column);
        grid->setColumnStretch(column, 1);
        ++column;
    }
    return row;
}

void ColorChip::paintEvent(QPaintEvent*) {
    EventGuard::Run("colour chip paint", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath rounded;
        rounded.addRoundedRect(box, kRadius, kRadius);
        painter.save();
        painter.setClipPath(rounded);
        // A colour with fewer than four values counts as opaque, while a missing red, green or
        // blue below counts as 0.
        const double alpha = rgba_.size() > 3 ? rgba_[3] : 1;
        if (alpha < 1) {
            painter.fillRect(box, Qt::white);
            const QColor light(0xD3, 0xD3, 0xD3);
            for (int r = 0; r * kCheck < height(); ++r)
                for (int c = 0; c * kCheck < width(); ++c)
                    if ((r + c) % 2 == 0)
                        painter.fillRect(QRectF(box.x() + c * kCheck, box.y() + r * kCheck, kCheck,
                                                kCheck),
                                         light);
        }
        auto channel = [&](size_t i) { return Byte(i < rgba_.size() ? rgba_[i] : 0); };
        painter.fillRect(box, QColor(channel(0), channel(1), channel(2), Byte(alpha)));
        // Dropping the clip before the frame is drawn matters: the pen is centred on the clip's
        // edge, so its outer half would be cut away.
        painter.restore();
        const bool focused = hasFocus();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(focused ? QPen(QColor(0x1E, 0x90, 0xFF), 2) : QPen(FramePen(), 1));
        painter.drawRoundedRect(box, kRadius, kRadius);
    });
}

void ColorChip::mousePressEvent(QMouseEvent* event) {
    EventGuard::Run("colour chip press", [&] {
        if (!action_ || event->button() != Qt::LeftButton) {
            // An ignored press goes on to the parent widget, so a chip that only shows a colour
            // does not swallow clicks.
            event->ignore();
            return;
        }
        // Focus moves first, so the action already finds the chip focused.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        action_();
    });
}

void ColorChip::keyPressEvent(QKeyEvent* event) {
    EventGuard::Run("colour chip key", [&] {
        const int key = event->key();
        if (action_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            event->accept();
            action_();
            return;
        }
        event->ignore();
    });
}

void ColorChip::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Focus changes the frame's colour and width, so both focus handlers must ask for a repaint.
    update();
}

void ColorChip::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace daduz
