#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/qt/controls/ThemeRepaint.h"

namespace daduz {

class ControlContext;
class InterfaceStyles;

// A list row that lights up under the pointer and takes clicks: "Soft" when selected,
// "Hover" under the pointer, else clear; a bordered one outlined in "Line" ("FieldLine"
// when selected). A click is a left press (not the second of a double click) released
// inside the row, so pressing, dragging out and letting go elsewhere does nothing; a row
// without an action takes no presses and keeps the ordinary cursor.
class HoverRow : public QWidget {
    Q_OBJECT

  public:
    HoverRow(ControlContext& context, std::function<void()> click, bool selected, bool bordered,
             std::optional<double> radius = std::nullopt, QWidget* parent = nullptr);

    // The row's one child, inside the padding; `room` is kept clear around the painted
    // box (the row's margin), and presses there are not the row's.
    void SetContent(QWidget* content, QMargins padding, QMargins room = {});
    // The same with the row's own layout in place of a child: one level less for long
    // lists of rows.
    void SetContentLayout(QLayout* layout, QMargins padding, QMargins room = {});
    QRect Box() const { return rect().marginsRemoved(room_); }
    bool Selected() const { return selected_; }
    // A row whose choice changed in place: painted again, nothing rebuilt.
    void SetSelected(bool selected) {
        if (selected_ != selected) {
            selected_ = selected;
            update();
        }
    }
    bool Bordered() const { return bordered_; }
    double Radius() const { return radius_; }
    bool Over() const { return over_; }
    bool Pressed() const { return pressed_; }
    // What the row paints now, from the theme in force.
    QColor Background() const;
    QColor Border() const;
    int Repaints() const { return theme_.Repaints(); }
    bool Attached() const { return theme_.Attached(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    std::string Theme() const;
    InterfaceStyles& styles_;

  private:
    std::function<void()> click_;
    bool selected_;
    bool bordered_;
    double radius_;
    QMargins room_;
    bool over_ = false;
    bool pressed_ = false;
    ThemeRepaint theme_;
};

// A row that stands for something it opens: a double click opens it (only once chosen,
// when `openChosenOnly`) and a right press opens its menu; a row without either handler
// behaves as a plain hover row.
class OpeningRow final : public HoverRow {
  public:
    OpeningRow(ControlContext& context, std::function<void()> click, bool selected, bool bordered,
               double radius, bool openChosenOnly = false)
        : HoverRow(context, std::move(click), selected, bordered, radius), openChosenOnly_(openChosenOnly) {}
    std::function<void()> Opened;
    std::function<void()> Menu;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    bool openChosenOnly_;
};

}  // namespace daduz
