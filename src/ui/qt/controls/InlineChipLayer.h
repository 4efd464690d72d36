#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "ui/model/text/InlineChips.h"

namespace daduz {

class ControlContext;

// Field references such as {name} in an inline-edited text shown as chips over the text,
// where their characters are, and the caret and selection kept out of them. An overlay
// child of the text box's viewport that takes no pointer input.
class InlineChipLayer final : public QWidget {
  public:
    using NamesProvider = std::function<InlineChips::Names()>;

    InlineChipLayer(ControlContext& context, QPlainTextEdit& box, NamesProvider names);

    // Sets the insertion point of a field being dragged over the box (none to end it).
    void Insertion(std::optional<int> index);
    std::optional<int> InsertionPoint() const { return insertion_; }
    void QueueSnap();
    void Snap();
    void Relayout() { update(); }

    // One rectangle per line a chip spans, in the layer's coordinates.
    std::vector<QRectF> ChipRects(const InlineChips::Range& chip) const;
    std::vector<InlineChips::Range> Chips() const;
    QRectF InsertionBar() const;
    // The name drawn in a chip: the text between the braces, cut with "…" to the width.
    static QString ChipName(const QString& name, const QFontMetricsF& metrics, double width);
    int SnapsRun() const { return snaps_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QRectF CaretRect(int position) const;

    ControlContext& context_;
    QPointer<QPlainTextEdit> box_;
    NamesProvider names_;
    std::optional<int> insertion_;
    bool queued_ = false;
    bool snapping_ = false;
    int snaps_ = 0;
};

}  // namespace daduz
