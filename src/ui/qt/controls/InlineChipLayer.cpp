/*
 * Draws named chips and an insertion bar over a plain text box, and keeps the box's selection
 * fitted to the chips. The chips are not stored: their ranges are worked out from the current text
 * on each paint and each snap, then turned into rectangles through the document's line layout.
 * Caret and selection signals queue a single deferred snap, and two flags stop that snap from
 * queueing itself again. The layer takes no mouse input, so clicks reach the text box beneath.
 */
#include "ui/qt/controls/InlineChipLayer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

InlineChipLayer::InlineChipLayer(ControlContext& context, QPlainTextEdit& box, NamesProvider names)
    : QWidget(box.viewport()), context_(context), box_(&box), names_(std::move(names)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(box.viewport()->rect());
    // No layout manages the layer, so it watches the viewport for resizes and copies its size.
    box.viewport()->installEventFilter(this);
    connect(&box, &QPlainTextEdit::cursorPositionChanged, this, [this] { QueueSnap(); });
    connect(&box, &QPlainTextEdit::selectionChanged, this, [this] { QueueSnap(); });
    connect(&box, &QPlainTextEdit::textChanged, this, [this] { update(); });
    // The box emits this on scrolling as well, when the chips have to move with the text, so the
    // whole layer is repainted whatever the reported area.
    connect(&box, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int) { update(); });
    // A child added to a parent that is already visible stays hidden until it is shown.
    show();
    raise();
}

bool InlineChipLayer::eventFilter(QObject* watched, QEvent* event) {
    if (box_ && watched == box_->viewport() && event->type() == QEvent::Resize)
        setGeometry(box_->viewport()->rect());
    // The event is passed on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

std::vector<InlineChips::Range> InlineChipLayer::Chips() const {
    if (!box_)
        return {};
    // Chip ranges index this UTF-16 text. A line break counts as one character, as it does in
    // document positions, so the same numbers serve for cursors.
    const std::u16string text = box_->toPlainText().toStdU16String();
    return InlineChips::Ranges(text, names_ ? names_() : InlineChips::Names{});
}

void InlineChipLayer::Insertion(std::optional<int> index) {
    if (index == insertion_)
        return;
    insertion_ = index;
    update();
}

void InlineChipLayer::QueueSnap() {
    // One change can raise both the caret and the selection signal; queued_ folds them into one
    // snap. snapping_ drops the signals that Snap's own setTextCursor raises.
    if (snapping_ || queued_)
        return;
    queued_ = true;
    // After the text box has finished its own change.
    QTimer::singleShot(0, this, [this] { Snap(); });
}

void InlineChipLayer::Snap() {
    // Reset before any return, or later changes could never queue a snap again.
    queued_ = false;
    if (!box_)
        return;
    ++snaps_;
    QTextCursor cursor = box_->textCursor();
    const std::u16string text = box_->toPlainText().toStdU16String();
    // The anchor may lie after the caret when text is selected backwards, so start can be greater
    // than end.
    const int64_t start = cursor.anchor();
    const int64_t end = cursor.position();
    const InlineChips::Selection snapped =
        InlineChips::Snap(text, names_ ? names_() : InlineChips::Names{}, start, end);
    // The cursor is written back only when it moved, which spares the box needless signals.
    if (static_cast<int64_t>(snapped.Start) != start || static_cast<int64_t>(snapped.End) != end) {
        snapping_ = true;
        // Lowers the flag on leaving this block, even by an exception.
        struct Clear {
            bool& flag;
            ~Clear() { flag = false; }
        } clear{snapping_};
        // The first call moves anchor and caret together, the second only the caret: 4 then 9
        // selects from 4 to 9.
        cursor.setPosition(static_cast<int>(snapped.Start));
        cursor.setPosition(static_cast<int>(snapped.End), QTextCursor::KeepAnchor);
        box_->setTextCursor(cursor);
    }
    update();
}

// Gives one rectangle, in viewport coordinates, for each laid-out line the chip touches. A chip
// from 10 to 30 over lines holding 0 to 20 and 20 to 40 yields two, for 10 to 20 and 20 to 30.
std::vector<QRectF> InlineChipLayer::ChipRects(const InlineChips::Range& chip) const {
    std::vector<QRectF> out;
    if (!box_)
        return out;
    QTextDocument* doc = box_->document();
    for (QTextBlock block = doc->findBlock(static_cast<int>(chip.Start)); block.isValid();
         block = block.next()) {
        const int base = block.position();
        if (base > static_cast<int>(chip.End))
            break;
        const QTextLayout* layout = block.layout();
        if (!layout)
            continue;
        // Without a line there is nothing to measure the block's origin from.
        if (layout->lineCount() == 0)
            continue;
        // The block's origin in the viewport, from where the box puts a caret at its start.
        QTextCursor atStart(doc);
        atStart.setPosition(base);
        const QRect caret = box_->cursorRect(atStart);
        const QTextLine first = layout->lineAt(0);
        // Takes the first line's own offset off the caret, as line positions below are relative to
        // the block.
        const QPointF origin(caret.left() - first.cursorToX(0), caret.top() - first.y());
        const QRectF where(origin, QSizeF(0, 0));
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int from = std::max(static_cast<int>(chip.Start), base + line.textStart());
            const int to = std::min(static_cast<int>(chip.End),
                                    base + line.textStart() + line.textLength());
            if (from >= to)
                continue;
            // cursorToX counts from the start of the block, hence the subtraction of base.
            const double x1 = line.cursorToX(from - base);
            const double x2 = line.cursorToX(to - base);
            // In right-to-left text x2 can be less than x1, so the left edge is the smaller and
            // the width is absolute.
            out.emplace_back(where.left() + std::min(x1, x2), where.top() + line.y(),
                             std::abs(x2 - x1), line.height());
        }
    }
    return out;
}

// The caller must make sure that box_ is set and the position lies within the text, as
// InsertionBar does.
QRectF InlineChipLayer::CaretRect(int position) const {
    QTextCursor at(box_->document());
    at.setPosition(position);
    return box_->cursorRect(at);
}

QRectF InlineChipLayer::InsertionBar() const {
    if (!box_ || !insertion_)
        return {};
    const int length = static_cast<int>(box_->toPlainText().size());
    // The text may have become shorter than the stored index: 9 in a text of 5 characters puts the
    // bar at 5.
    const QRectF caret = CaretRect(std::clamp(*insertion_, 0, length));
    // A font sized in pixels reports a point size of -1; the caret's height is then used alone.
    const double h = std::max(caret.height(), box_->font().pointSizeF() > 0
                                                  ? QFontMetricsF(box_->font()).height()
                                                  : caret.height());
    // Three pixels wide and centred on the caret: a centre of 40 gives 38.5 to 41.5.
    return {caret.center().x() - 1.5, caret.top() - 1, 3, h + 2};
}

QString InlineChipLayer::ChipName(const QString& name, const QFontMetricsF& metrics,
                                  double width) {
    return metrics.elidedText(name, Qt::ElideRight, std::max(1.0, width));
}

void InlineChipLayer::paintEvent(QPaintEvent*) {
    if (!box_)
        return;
    const QString text = box_->toPlainText();
    if (text.isEmpty() && !insertion_)
        return;
    const std::string theme = context_.Styles().Theme() == "Dark" ? "Dark" : "Light";
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QTextCursor cursor = box_->textCursor();
    const InlineChips::Selection selection{static_cast<size_t>(cursor.anchor()),
                                           static_cast<size_t>(cursor.position())};
    const QColor accent = QtPaint::Token("Accent", theme);
    for (const InlineChips::Range& chip : Chips()) {
        // Without keyboard focus a covered chip keeps its ordinary colours.
        const bool selected = box_->hasFocus() && InlineChips::Covers(selection, chip);
        const QColor fill = selected ? accent : QtPaint::Token("Soft", theme);
        const QColor ink = selected ? QColor(Qt::white) : QtPaint::Token("SoftText", theme);
        QPen border(accent, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // Leaves out the first and last character of the range: a chip from 10 to 16 shows the
        // four characters from 11.
        const QString name =
            text.mid(static_cast<qsizetype>(chip.Start) + 1,
                     static_cast<qsizetype>(chip.End - chip.Start) - 2);
        for (QRectF r : ChipRects(chip)) {
            // Keeps a very narrow piece visible; the text width passed below may then be negative,
            // which ChipName raises to 1.
            if (r.width() < 4)
                r.setWidth(4);
            r.adjust(0.5, 1, -0.5, -1);
            const double radius = std::min(r.height() / 3, 6.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(r, radius, radius);
            painter.setOpacity(selected ? 1.0 : 0.45);
            painter.setPen(border);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(r, radius, radius);
            // Restored so that the name is not drawn as faintly as the border.
            painter.setOpacity(1.0);
            QFont font = box_->font();
            font.setWeight(QFont::DemiBold);
            // For a height of 20 and a 10-point font the limits are 12 and 8.2, so 8.2 is used; it
            // never falls below 6.
            const double size = std::max(
                6.0, std::min(0.6 * r.height(), 0.82 * std::max(1.0, box_->font().pointSizeF())));
            font.setPointSizeF(size);
            const QFontMetricsF metrics(font);
            // The name is document text: drawn as plain text, cut within the chip.
            const QString shown = ChipName(name, metrics, r.width() - 6);
            // The clip holds for this piece only; left in place it would cut off the chips drawn
            // next.
            painter.save();
            painter.setClipRect(r);
            painter.setFont(font);
            painter.setPen(ink);
            const double w = metrics.horizontalAdvance(shown);
            const double x = r.left() + std::max(3.0, (r.width() - w) / 2);
            // drawText places the baseline, so the ascent is added to the top of the centred line.
            const double y = r.top() + (r.height() - metrics.height()) / 2 + metrics.ascent();
            painter.drawText(QPointF(x, y), shown);
            painter.restore();
        }
    }
    if (insertion_) {
        const QRectF bar = InsertionBar();
        painter.setPen(Qt::NoPen);
        // A faint halo 3 pixels wider on each side comes first, then the solid bar over it.
        painter.setOpacity(0.35);
        painter.setBrush(accent);
        painter.drawRoundedRect(bar.adjusted(-3, -3, 3, 3), 3, 3);
        painter.setOpacity(1.0);
        painter.drawRoundedRect(bar, 1.5, 1.5);
    }
}

}  // namespace daduz
