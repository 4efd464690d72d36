/*
 * Draws a field and two stepper buttons as a single control by taking the field's own border away
 * and laying the children over a shared backing. The constructor adopts the field and creates the
 * dividers and the outline hidden; Complete then adds the buttons, shows and raises those layers
 * and arranges them all. Each later resize runs Arrange again, which places the children from the
 * current width and height. An event filter on the field and the buttons repaints the contour and
 * its outline when focus, enabled state or style changes.
 */
#include "ui/qt/controls/QuantityContour.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/QuantityContourLayout.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"

namespace daduz {
namespace {

QColor Colour(ControlContext& context, const UiDescriptor& d, const char* part, const char* state) {
    const PaintValue v = context.Styles().Resolve(d, part, state, "color").Value;
    // A value that carries no RGBA colour becomes transparent, so a caller can test the alpha to
    // leave a part out.
    return v.Rgba() ? QtDefaults::Color(v) : QColor(Qt::transparent);
}

}  // namespace

// Qt paints a parent beneath its children, so an outline drawn by the contour itself would be
// covered by the field and the buttons. This child is raised above them and draws it on top.
class QuantityContour::OutlineLayer final : public QWidget {
  public:
    explicit OutlineLayer(QuantityContour& owner) : QWidget(&owner), owner_(owner) {
        // The layer covers the whole contour; without this attribute it would take the clicks
        // meant for the field and the buttons.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!owner_.field_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        // A field whose border is switched off gives a contour without an outline.
        const QColor border =
            Colour(owner_.context_, owner_.field_->Descriptor(), "border", "normal");
        if (border.alpha() > 0) {
            p.setPen(QPen(border, 1));
            // The half-pixel inset centres the 1-pixel pen on whole pixels: at a width of 100 the
            // stroke runs from 0.5 to 99.5 and is not spread over two columns.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                              QuantityContourLayout::kOuterRadius,
                              QuantityContourLayout::kOuterRadius);
        }
        if (UButton* focused = owner_.FocusedButton()) {
            p.setPen(QPen(Colour(owner_.context_, focused->Descriptor(), "focus", "focus"), 1));
            p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5),
                              QuantityContourLayout::kInnerRadius,
                              QuantityContourLayout::kInnerRadius);
        }
    }

  private:
    QuantityContour& owner_;
};

QuantityContour::QuantityContour(ControlContext& context, UField* field, QWidget* parent)
    : QWidget(parent), context_(context), field_(field) {
    field->ChangeLook([](UField::Look& l) { l.Borderless = true; });
    field->setParent(this);
    field->installEventFilter(this);
    const std::string id = field->Descriptor().Id();
    const auto divider = [&](const std::string& suffix) {
        return new UPanel(context.Styles(),
                          UiContext::Describe(id + suffix, "Разделитель регулятора", "separator",
                                              "numericDivider", nullptr, false, true, false),
                          nullptr, {}, this);
    };
    vertical_ = divider(".divider.vertical");
    horizontal_ = divider(".divider.horizontal");
    vertical_->setAttribute(Qt::WA_TransparentForMouseEvents);
    horizontal_->setAttribute(Qt::WA_TransparentForMouseEvents);
    vertical_->hide();
    horizontal_->hide();
    outline_ = new OutlineLayer(*this);
    outline_->hide();
}

// The order of the arguments matters, because Arrange puts index 0 in the upper half and later
// entries in the lower one. Call it once: entries are only appended. setParent hides a widget,
// hence the show() for each button.
void QuantityContour::Complete(UButton* up, UButton* down) {
    for (UButton* b : {up, down}) {
        b->setParent(this);
        b->ChangeLook([](UButton::Look& l) { l.Flat = true; });
        b->installEventFilter(this);
        buttons_.emplace_back(b);
        b->show();
    }
    vertical_->show();
    horizontal_->show();
    outline_->show();
    // Raised after the buttons were added, since a new child lands on top of its siblings. The
    // outline goes last and so lies over the dividers too.
    vertical_->raise();
    horizontal_->raise();
    outline_->raise();
    Arrange();
}

UButton* QuantityContour::FocusedButton() const {
    for (const QPointer<UButton>& b : buttons_) {
        if (b && b->hasFocus())
            return b;
    }
    return nullptr;
}

void QuantityContour::Repaint() {
    update();
    outline_->update();
}

// Only observes: the base class answers false, so the event still reaches the field or the button.
bool QuantityContour::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::EnabledChange:
        case QEvent::StyleChange:
            Repaint();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void QuantityContour::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Arrange();
}

// The buttons get a column of 21 pixels at the right and the field the rest, down to 0 in a
// contour narrower than that. At 100 by 29 the field is 79 wide and half is 14, so the upper
// button is 14 high and the lower one, which takes the odd pixel, 15.
void QuantityContour::Arrange() {
    const int w = width();
    const int h = height();
    const int fieldWidth = std::max(0, w - 21);
    if (field_)
        field_->setGeometry(0, 0, fieldWidth, h);
    const int half = h / 2;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        UButton* b = buttons_[i];
        // A button destroyed elsewhere leaves a null entry. It stays in the vector, so the other
        // button keeps its index and its half.
        if (!b)
            continue;
        const int top = i == 0 ? 0 : half;
        b->setGeometry(fieldWidth, top, 21, i == 0 ? half : h - half);
        const auto clip = QuantityContourLayout::ButtonClip(fieldWidth, top, w, h);
        const QRectF rect(clip.X, clip.Y, clip.Width, clip.Height);
        // ChangeLook refreshes size and paint even for equal values, so the clip is compared
        // first; a pass that leaves it as it was adds nothing to buttonRedraws_.
        if (!b->Looks().Clip || *b->Looks().Clip != rect || b->Looks().ClipRadius != 6) {
            b->ChangeLook([&](UButton::Look& l) {
                l.Clip = rect;
                l.ClipRadius = 6;
            });
            b->update();
            ++buttonRedraws_;
        }
    }
    // The vertical divider takes the first pixel column of the buttons. The horizontal one starts
    // a column further right, on the first row of the lower button, so the two do not overlap.
    vertical_->setGeometry(fieldWidth, 1, 1,
                           static_cast<int>(QuantityContourLayout::DividerHeight(h)));
    horizontal_->setGeometry(fieldWidth + 1, half, static_cast<int>(QuantityContourLayout::kHorizontalDivider), 1);
    outline_->setGeometry(rect());
}

void QuantityContour::paintEvent(QPaintEvent*) {
    if (!field_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Colour(context_, field_->Descriptor(), "backing", "normal"));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                      QuantityContourLayout::kOuterRadius, QuantityContourLayout::kOuterRadius);
}

}  // namespace daduz
