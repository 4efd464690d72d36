#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/model/layout/PropertyRowLayout.h"

namespace daduz {

class ControlContext;

// The caption-and-value row of inspectors, settings and wizards: the caption on the left,
// the value in a column that adapts to the row's width, an optional trailing control, and
// the caption above the value when the row is too narrow.
class PropertyRow final : public QWidget {
  public:
    PropertyRow(ControlContext& context, QWidget* caption, QWidget* value, bool withUnit,
                QWidget* trailing, bool fieldLook, QWidget* parent = nullptr);

    bool Stacked() const { return measured_.Stacked; }
    double ValueColumn() const { return measured_.Value; }
    // The window's density for the row's minimum height.
    void SetCompact(bool compact);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    PropertyRowLayout::Input In() const;
    PropertyRowLayout::Measured Measure(double width) const;

    ControlContext& context_;
    QPointer<QWidget> caption_;
    QPointer<QWidget> value_;
    QPointer<QWidget> trailing_;
    bool withUnit_;
    bool compact_ = false;
    PropertyRowLayout::Measured measured_;
};

}  // namespace daduz
