#pragma once

#include <QTimer>
#include <QWidget>

#include <string_view>

namespace daduz {

class ControlContext;

// The busy indicator on its own: a ring with a turning arc, 18 × 18. It repaints every
// 40 ms only while it is shown in its window (a hidden panel or closed tab costs nothing).
class BusySpinner : public QWidget {
  public:
    explicit BusySpinner(ControlContext& context, QWidget* parent = nullptr);

    bool Animating() const { return timer_.isActive(); }

    // A waiting row: a spinner and a secondary caption beside it, 8 apart.
    static QWidget* Line(ControlContext& context, std::string_view id, std::string_view text,
                         QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    ControlContext& context_;
    QTimer timer_;
};

}  // namespace daduz
