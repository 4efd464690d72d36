/*
 * Draws the strips dragged between panels and the line inside them. UResizeLine picks the colour
 * and paints; UResizeHandle, which belongs to a splitter, and UResizeStrip, which stands alone,
 * both inherit it and call PaintLine from their paint events. USplitter gives QSplitter its
 * handles through createHandle and numbers them in the order they are made.
 */
#include "ui/qt/controls/USplitter.h"

#include <QPainter>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/UResize.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {
namespace {

// A horizontal splitter sets its panels side by side, so its handle stands upright: Qt::Horizontal
// gives 1, the value UResizeStrip takes for a vertical strip.
int OrientationOf(Qt::Orientation o) { return o == Qt::Horizontal ? 1 : 0; }

}  // namespace

UResizeLine::UResizeLine(ControlContext& context, QWidget& strip, const std::string& id,
                         int orientation)
    : lineContext_(context),
      binding_(context.Styles(), strip, UResize::Describe(id, orientation),
               [&strip](bool) { strip.update(); }) {}

// DarkToken is tried first; when ColourToken yields nothing for the current theme, the strip's own
// "backing" colour is resolved, and a value without a colour paints as transparent.
QColor UResizeLine::LineColour() const {
    if (const auto token = UResize::ColourToken(DarkToken, lineContext_.Styles().Theme()))
        return QtPaint::Token(*token, "Dark");
    const PaintValue v =
        lineContext_.Styles().Resolve(binding_.Descriptor(), "backing", "normal", "color").Value;
    return v.Rgba() ? QtDefaults::Color(v) : QColor(Qt::transparent);
}

void UResizeLine::PaintLine(QWidget& strip, int orientation) const {
    const auto line = UResize::Line(orientation, strip.width(), strip.height(), ShowLine);
    if (!line)
        return;
    QPainter p(&strip);
    p.fillRect(QRectF(line->X, line->Y, line->Width, line->Height), LineColour());
}

// The widget base comes before UResizeLine in the class's base list, so it is already built when
// the binding receives *this.
UResizeHandle::UResizeHandle(ControlContext& context, const std::string& id,
                             Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent),
      UResizeLine(context, *this, id, OrientationOf(orientation)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void UResizeHandle::paintEvent(QPaintEvent*) {
    PaintLine(*this, OrientationOf(orientation()));
}

UResizeStrip::UResizeStrip(ControlContext& context, const std::string& id, int orientation,
                           QWidget* parent)
    : QWidget(parent), UResizeLine(context, *this, id, orientation), orientation_(orientation) {
    setAttribute(Qt::WA_TranslucentBackground);
    const int strip = static_cast<int>(UResize::kStrip);
    if (orientation_ == 1) {
        setFixedWidth(strip);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(strip);
        setCursor(Qt::SplitVCursor);
    }
}

void UResizeStrip::paintEvent(QPaintEvent*) {
    PaintLine(*this, orientation_);
}

USplitter::USplitter(ControlContext& context, std::string id, Qt::Orientation orientation,
                     QWidget* parent)
    : QSplitter(orientation, parent), context_(context), id_(std::move(id)) {
    setHandleWidth(static_cast<int>(UResize::kStrip));
    setChildrenCollapsible(false);
}

// With the id "main" the handles become "main.0", "main" and "main.2": made_ counts calls and
// never goes back, so an id is not reused within one splitter.
QSplitterHandle* USplitter::createHandle() {
    // The toolkit makes a hidden handle before the first panel too; the first handle a user
    // sees (index 1) carries the id itself.
    const int index = made_++;
    return new UResizeHandle(context_, index == 1 ? id_ : id_ + "." + std::to_string(index),
                             orientation(), this);
}

// Null for an index the splitter has no handle for.
UResizeHandle* USplitter::Handle(int index) const {
    return dynamic_cast<UResizeHandle*>(handle(index));
}

}  // namespace daduz
