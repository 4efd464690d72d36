#pragma once

#include <QWidget>

namespace daduz {

// A pager: the previous button, the position text and the next button, centred in one
// row 10 apart. The buttons and the text are the caller's; the pager only places them.
class Pager final : public QWidget {
  public:
    static constexpr int kGap = 10;
    Pager(QWidget* previous, QWidget* text, QWidget* next, QWidget* parent = nullptr);
    QWidget* Previous() const { return previous_; }
    QWidget* Text() const { return text_; }
    QWidget* Next() const { return next_; }

  private:
    QWidget* previous_;
    QWidget* text_;
    QWidget* next_;
};

}  // namespace daduz
