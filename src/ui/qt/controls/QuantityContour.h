#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace daduz {

class ControlContext;
class UButton;
class UField;
class UPanel;

// One frame around a small numeric field and its stepper pair, so the three read as one
// control: one backing, one outline, a line between the field and the buttons and one
// between the buttons, and the focus ring of a focused button around the whole.
class QuantityContour final : public QWidget {
  public:
    QuantityContour(ControlContext& context, UField* field, QWidget* parent = nullptr);

    // Takes the stepper buttons (stacked in the second column) and finishes the contour.
    void Complete(UButton* up, UButton* down);
    void Repaint();

    UPanel* VerticalDivider() const { return vertical_; }
    UPanel* HorizontalDivider() const { return horizontal_; }
    QWidget* Outline() const { return outline_; }
    int ButtonRedraws() const { return buttonRedraws_; }
    // The button whose focus ring the outline draws, or null.
    UButton* FocusedButton() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class OutlineLayer;
    void Arrange();

    ControlContext& context_;
    QPointer<UField> field_;
    std::vector<QPointer<UButton>> buttons_;
    UPanel* vertical_ = nullptr;
    UPanel* horizontal_ = nullptr;
    QWidget* outline_ = nullptr;
    int buttonRedraws_ = 0;
};

}  // namespace daduz
