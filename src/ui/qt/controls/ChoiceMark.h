#pragma once

#include <QWidget>

#include "ui/qt/controls/ThemeRepaint.h"

namespace daduz {

class ControlContext;
class InterfaceStyles;

// The round or square check mark of a chosen list row, 15 × 15, in the theme's "Fill"
// when checked and "Field" with a "FieldLine" outline when not.
class ChoiceMark final : public QWidget {
    Q_OBJECT

  public:
    ChoiceMark(ControlContext& context, bool round, bool checked, QWidget* parent = nullptr);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    int Repaints() const { return theme_.Repaints(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    InterfaceStyles& styles_;
    bool round_;
    bool checked_;
    ThemeRepaint theme_;
};

}  // namespace daduz
