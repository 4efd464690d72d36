#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/model/appearance/ColorWheelModel.h"

namespace daduz {

// The hue and saturation wheel: a disc whose angle is the hue and whose radius the
// saturation, drawn from a cached picture at the brightness of the colour shown. The user
// drags on it or turns it with the arrow keys; each colour is offered to the pick action,
// and one it refuses leaves the wheel as it was.
class ProductColorWheel final : public QWidget {
    Q_OBJECT

  public:
    using Pick = std::function<bool(const ColorWheelModel::Rgba&)>;
    static constexpr int kHeight = 210;
    static constexpr int kMinimumWidth = 100;

    ProductColorWheel(Pick pick, const std::vector<double>& first, QWidget* parent = nullptr);

    // Four numbers from 0 to 1, else std::out_of_range("value"); the pick action is not run.
    void Value(const std::vector<double>& rgba);
    void SetMinimumPictureBrightness(double minimum);
    const ColorWheelModel& Model() const { return model_; }

    ColorWheelModel::Square Circle() const;
    // The colour under a point of the control, offered with the current brightness.
    bool Select(double x, double y);
    bool Publish(double hue, double saturation, double brightness);
    void End();
    // The holding window was deactivated or closed.
    void OwnerInterrupted() { End(); }
    bool Dragging() const { return dragging_; }
    // The picture's pixels for the current size at a render scaling.
    int PictureSize(double scaling) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Attach();

    Pick pick_;
    ColorWheelModel model_;
    bool dragging_ = false;
    QPointer<QWidget> owner_;
};

}  // namespace daduz
