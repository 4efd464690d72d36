#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace daduz {

// One field of the data panel (a column, a variable): pressed and moved at least 5 pixels
// it is dragged; let go over the label it is dropped there. A press without a move is a
// click. Dragging keeps the pointer on the row (Qt's implicit grab), so the drop point is
// the pointer's place on screen when the button comes up.
class FieldRow final : public QWidget {
  public:
    struct Actions {
        // While dragging: whether the point (global) would take the field.
        std::function<bool(QPoint global)> over;
        std::function<void(QPoint global)> drop;
        std::function<void()> click;
        // A right press (any press when `menuOnAnyPress`).
        std::function<void()> menu;
        std::function<void()> ended;  // the drag ended, dropped or not
    };

    FieldRow(std::string name, Actions actions, bool menuOnAnyPress, QWidget* parent = nullptr);

    const std::string& Name() const { return name_; }
    bool Dragging() const { return pressed_ && moved_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void End();

    std::string name_;
    Actions actions_;
    bool menuOnAnyPress_;
    bool pressed_ = false;
    bool moved_ = false;
    bool hover_ = false;
    QPoint start_;
};

}  // namespace daduz
