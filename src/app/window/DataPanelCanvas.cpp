#include "app/window/DataPanelCanvas.h"

#include <QScrollArea>

#include "app/canvas/PaperCanvas.h"

namespace daduz {

namespace {

double Size(const JsonValue& tree, const char* key) {
    const JsonValue* daduz = tree.Find("daduz");
    const JsonValue* value = daduz ? daduz->Find(key) : nullptr;
    return value && value->IsNumber() ? value->ToDouble().value_or(0) : 0;
}

}  // namespace

void DataPanelCanvas::Connect(std::function<QWidget*()> canvasControl,
                              std::function<const JsonValue*()> openTree,
                              DataPanel::Label& label) {
    label.dropTarget = [canvasControl, openTree](QPoint global) -> std::optional<FieldDrop::Target> {
        auto* canvas = dynamic_cast<PaperCanvas*>(canvasControl());
        const JsonValue* tree = openTree();
        if (!canvas || !tree || !canvas->isVisible())
            return std::nullopt;
        // Only what the workspace shows of the canvas takes a drop.
        QWidget* shown = canvas->parentWidget() ? canvas->parentWidget() : canvas;
        if (!shown->rect().contains(shown->mapFromGlobal(global)))
            return std::nullopt;
        const QPointF at = canvas->mapFromGlobal(QPointF(global));
        const CanvasView::Point mm = canvas->View().ToMM(at.x(), at.y());
        if (!(mm.X >= 0 && mm.Y >= 0 && mm.X <= Size(*tree, "widthMM") &&
              mm.Y <= Size(*tree, "heightMM")))
            return std::nullopt;
        return FieldDrop::Target{canvas->Gesture().HitElementAt(at.x(), at.y()), mm.X, mm.Y};
    };
    label.highlight = [canvasControl](std::set<std::string> ids, std::string dropMarker) {
        if (auto* canvas = dynamic_cast<PaperCanvas*>(canvasControl()))
            canvas->SetHighlights(std::move(ids), std::move(dropMarker));
    };
}

}  // namespace daduz
