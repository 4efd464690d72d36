#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "ui/qt/windows/DesignKit.h"

class QMouseEvent;

namespace daduz::templates_window {

// The least height of the template form (its parameters' column and the preview beside it).
constexpr int kFormLeastHeight = 340;

// Sees the presses (and, when asked, every event) of a widget before it does, inside the
// event guard; a handler answering true stops the event there.
class PressWatch final : public QObject {
  public:
    using Press = std::function<bool(QMouseEvent&)>;
    using Any = std::function<bool(QEvent&)>;
    PressWatch(QObject* target, Press press, Any any = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Press press_;
    Any any_;
};

// The 1-pixel border of a selected row, in the theme's "FieldLine", under its content.
class RowBorder final : public TokenWidget {
  public:
    RowBorder(InterfaceStyles& styles, double radius);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double radius_;
};

// The favourite star of a row: a 26 × 26 white box with "★" or "☆", the hover colour under
// the pointer; a left press toggles.
class FavoriteStar final : public TokenWidget {
  public:
    FavoriteStar(InterfaceStyles& styles, bool favorite, std::function<void()> toggle);
    bool Favorite() const { return favorite_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool favorite_;
    bool hover_ = false;
    std::function<void()> toggle_;
};

}  // namespace daduz::templates_window
