/*
 * Prepares a caption, a value control and an optional trailing control once in the constructor,
 * then sizes and places them through PropertyRowLayout. The size hint, the height for a width and
 * the resize handler all go through Measure, which supplies the children's sizes, while In gathers
 * the row's current settings. The children get their geometry during a resize, and that
 * measurement is kept for Stacked and ValueColumn.
 */
#include "ui/qt/controls/PropertyRow.h"

#include <QResizeEvent>

#include <cmath>
#include <limits>

#include "ui/model/density/DensityManager.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"

namespace daduz {

PropertyRow::PropertyRow(ControlContext& context, QWidget* caption, QWidget* value, bool withUnit,
                         QWidget* trailing, bool fieldLook, QWidget* parent)
    : QWidget(parent),
      context_(context),
      caption_(caption),
      value_(value),
      trailing_(trailing),
      withUnit_(withUnit) {
    auto* field = dynamic_cast<UField*>(value);
    auto* button = dynamic_cast<UButton*>(value);
    const bool checkbox = button && button->Looks().Checkbox;
    // Checkbox buttons keep their own width and look; other values get a fixed 140, which In later
    // reports as the value width.
    if (fieldLook && value && !checkbox) {
        value->setFixedWidth(140);
        if (field) {
            field->ChangeLook([&](UField::Look& l) {
                l.FieldLook = true;
                if (!field->AcceptsReturn())
                    l.MinHeightOverride = 28;
            });
            // A field that accepts Return can hold several lines, so its height is left free.
            if (!field->AcceptsReturn())
                field->setFixedHeight(28);
        }
        if (button)
            button->ChangeLook([](UButton::Look& l) { l.FieldLook = true; });
    }
    if (button && !withUnit)
        button->SetHeightValue(28);
    // A unit label beside a text field goes inside the field.
    if (withUnit && field && dynamic_cast<UDaduz*>(trailing)) {
        field->SetUnit(static_cast<UDaduz*>(trailing));
        // Cleared so that the loop below does not reparent a label already handed to the field,
        // and so that In reports no trailing control.
        trailing_ = nullptr;
    }
    for (QWidget* w : {caption, value, trailing_.data()}) {
        if (w)
            w->setParent(this);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PropertyRow::SetCompact(bool compact) {
    compact_ = compact;
    // Tells the parent layout that the size hints may have changed; the children are placed again
    // in the next resizeEvent.
    updateGeometry();
}

PropertyRowLayout::Input PropertyRow::In() const {
    PropertyRowLayout::Input in;
    in.WithUnit = withUnit_;
    in.Trailing = trailing_ != nullptr;
    // Equal minimum and maximum mean a fixed width, such as the 140 set in the constructor;
    // otherwise ValueWidth keeps its default.
    if (value_ && value_->minimumWidth() == value_->maximumWidth())
        in.ValueWidth = value_->minimumWidth();
    const DensityManager* density = context_.Density();
    in.MinHeight = PropertyRowLayout::MinHeight(density && density->LargeHits(), compact_);
    return in;
}

PropertyRowLayout::Measured PropertyRow::Measure(double width) const {
    const auto caption = [this](double w) {
        if (!caption_)
            return PropertyRowLayout::Size{};
        const QSize natural = caption_->sizeHint();
        // A caption of natural size 120 by 16 reports just that for a width of 120 or more, or an
        // infinite one. At 80 it reports a width of 80 and, if it can wrap, the height from
        // heightForWidth(80).
        if (!std::isfinite(w) || w >= natural.width())
            return PropertyRowLayout::Size{static_cast<double>(natural.width()),
                                           static_cast<double>(natural.height())};
        const int h = caption_->hasHeightForWidth() ? caption_->heightForWidth(static_cast<int>(w))
                                                    : natural.height();
        return PropertyRowLayout::Size{w, static_cast<double>(h)};
    };
    const auto value = [this](double w) {
        if (!value_)
            return 0.0;
        return static_cast<double>(value_->hasHeightForWidth()
                                       ? value_->heightForWidth(static_cast<int>(w))
                                       : value_->sizeHint().height());
    };
    return PropertyRowLayout::MeasureRow(width, In(), caption, value);
}

QSize PropertyRow::sizeHint() const {
    const auto m = Measure(std::numeric_limits<double>::infinity());
    return {QtPaint::Px(m.Desired.Width), QtPaint::Px(m.Desired.Height)};
}

int PropertyRow::heightForWidth(int width) const {
    return QtPaint::Px(Measure(width).Desired.Height);
}

void PropertyRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Measured at the same width that Arrange receives, so the stored column and stacking match
    // the geometry set below.
    measured_ = Measure(width());
    const auto a = PropertyRowLayout::Arrange(width(), height(), In(), measured_);
    const auto place = [](QWidget* w, const PropertyRowLayout::Rect& r) {
        if (w)
            w->setGeometry(QtPaint::Px(r.X), QtPaint::Px(r.Y), QtPaint::Px(r.Width),
                           QtPaint::Px(r.Height));
    };
    place(caption_, a.Caption);
    place(value_, a.Value);
    place(trailing_, a.Trailing);
}

}  // namespace daduz
