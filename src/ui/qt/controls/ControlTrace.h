#pragma once

#include <cstdint>
#include <QPointF>

#include <string>
#include <vector>

class QWidget;

namespace daduz {

// What the controls report about themselves for diagnostics and measurements: how often a
// caption was measured, and the owner name of a widget in trace records.
class ControlTrace {
  public:
    static void CountMeasure() { ++measures_; }
    static int64_t Measures() { return measures_; }

    // The id of the nearest bound widget, starting with the widget itself; else the
    // widget's class name; "none" without a widget.
    static std::string OwnerName(const QWidget* widget);

    // The element ids of the bound widgets under a point of `root` (its coordinates),
    // innermost first; empty over the appearance editor's own window.
    static std::vector<std::string> PickCandidates(QWidget* root, QPointF at);

  private:
    static inline int64_t measures_ = 0;
};

}  // namespace daduz
