#pragma once

#include <QPointer>
#include <QWidget>

namespace daduz {

// Holds a widget's painting while its parts are made again, then paints it once. Qt shows a
// part put into a shown layout in a posted item, and each widget shown posts a repaint of its
// own for the pass after that one: a screen rebuilt in place was painted with its new parts,
// then all over again for their own repaints. Updates stay off until those repaints have come
// (two passes of posted items on) and the whole widget is painted then, once.
class HeldPaint {
  public:
    explicit HeldPaint(QWidget* widget);
    // Posts the release, also when the rebuild threw.
    ~HeldPaint();
    HeldPaint(const HeldPaint&) = delete;
    HeldPaint& operator=(const HeldPaint&) = delete;

  private:
    QPointer<QWidget> widget_;  // null when another hold has it already
};

}  // namespace daduz
