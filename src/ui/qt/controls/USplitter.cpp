#include "ui/qt/controls/USplitter.h"

#include <QPainter>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/UResize.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {
namespace {

int OrientationOf(Qt::Orientation o) { return o == Qt::Horizontal ? 1 : 0; }

}  // namespace

UResizeHandle::UResizeHandle(ControlContext& context, const std::string& id,
                             Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent),
      context_(context),
      binding_(context.Styles(), *this, UResize::Describe(id, OrientationOf(orientation)),
               [this](bool) { update(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QColor UResizeHandle::LineColour() const {
    if (const auto token = UResize::ColourToken(DarkToken, context_.Styles().Theme()))
        return QtPaint::Token(*token, "Dark");
    const PaintValue v =
        context_.Styles().Resolve(binding_.Descriptor(), "backing", "normal", "color").Value;
    return v.Rgba() ? QtDefaults::Color(v) : QColor(Qt::transparent);
}

void UResizeHandle::paintEvent(QPaintEvent*) {
    const auto line =
        UResize::Line(OrientationOf(orientation()), width(), height(), ShowLine);
    if (!line)
        return;
    QPainter p(this);
    p.fillRect(QRectF(line->X, line->Y, line->Width, line->Height), LineColour());
}

USplitter::USplitter(ControlContext& context, std::string id, Qt::Orientation orientation,
                     QWidget* parent)
    : QSplitter(orientation, parent), context_(context), id_(std::move(id)) {
    setHandleWidth(static_cast<int>(UResize::kStrip));
    setChildrenCollapsible(false);
}

QSplitterHandle* USplitter::createHandle() {
    // The toolkit makes a hidden handle before the first panel too; the first handle a user
    // sees (index 1) carries the id itself.
    const int index = made_++;
    return new UResizeHandle(context_, index == 1 ? id_ : id_ + "." + std::to_string(index),
                             orientation(), this);
}

UResizeHandle* USplitter::Handle(int index) const {
    return dynamic_cast<UResizeHandle*>(handle(index));
}

}  // namespace daduz
