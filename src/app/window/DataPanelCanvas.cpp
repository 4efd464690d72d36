/*
 * Fills the data panel's callback slots with functions that act on the paper canvas and on the
 * text editor open inside it. Connect covers drops, picked fields, focus and highlights;
 * ConnectScenes covers badges and the scene of a filled row. The callbacks ask for the canvas anew
 * on each call instead of keeping a pointer, so they can be installed before it exists and simply
 * report failure or do nothing without it. Screen points go from global to widget coordinates, and
 * to millimetres where a label position is needed.
 */
#include "app/window/DataPanelCanvas.h"

#include <QMimeData>
#include <QScrollArea>

#include "app/canvas/InlineTextEditor.h"
#include "app/canvas/PaperCanvas.h"
#include "codes/FieldCounterNumbers.h"
#include "core/json/JsonWriter.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

// A missing "daduz" object, a missing key or a value that is not a number counts as 0, which
// leaves the label no area to drop on.
double Size(const JsonValue& tree, const char* key) {
    const JsonValue* daduz = tree.Find("daduz");
    const JsonValue* value = daduz ? daduz->Find(key) : nullptr;
    return value && value->IsNumber() ? value->ToDouble().value_or(0) : 0;
}

// The text being typed on the canvas under a point of the screen; null without one.
InlineTextEditor* EditedTextAt(QWidget* control, QPoint global) {
    // dynamic_cast yields null for a null widget as well as for one of another type, so both cases
    // end in the same test.
    auto* canvas = dynamic_cast<PaperCanvas*>(control);
    if (!canvas || !canvas->isVisible())
        return nullptr;
    for (InlineTextEditor* editor : ChildrenOf<InlineTextEditor>(*canvas))
        if (editor->isVisible() && editor->rect().contains(editor->mapFromGlobal(global)))
            return editor;
    return nullptr;
}

// The text being typed on the canvas, wherever it lies; null without one.
InlineTextEditor* EditedText(QWidget* control) {
    auto* canvas = dynamic_cast<PaperCanvas*>(control);
    // Unlike EditedTextAt this needs no test of the canvas itself: Qt reports a child as not
    // visible while an ancestor is hidden.
    for (InlineTextEditor* editor : canvas ? ChildrenOf<InlineTextEditor>(*canvas)
                                           : QList<InlineTextEditor*>{})
        if (editor->isVisible())
            return editor;
    return nullptr;
}

}  // namespace

// The two getters are copied into the callbacks, so whatever they refer to must live as long as
// `label` keeps them.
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
        // A canvas zoomed beyond its parent's area has parts scrolled out of view; testing the
        // parent's rectangle keeps a drop on another panel from landing on those hidden parts.
        if (!shown->rect().contains(shown->mapFromGlobal(global)))
            return std::nullopt;
        const QPointF at = canvas->mapFromGlobal(QPointF(global));
        const CanvasView::Point mm = canvas->View().ToMM(at.x(), at.y());
        // Edges count as inside: on a 58 x 40 label the point (58, 40) is accepted and (58.1, 10)
        // is not. Writing the test as a negated range also refuses NaN coordinates.
        if (!(mm.X >= 0 && mm.Y >= 0 && mm.X <= Size(*tree, "widthMM") &&
              mm.Y <= Size(*tree, "heightMM")))
            return std::nullopt;
        // The hit test takes widget coordinates, while the target's position is stored in
        // millimetres.
        return FieldDrop::Target{canvas->Gesture().HitElementAt(at.x(), at.y()), mm.X, mm.Y};
    };
    label.editedTextAt = [canvasControl](QPoint global) {
        return EditedTextAt(canvasControl(), global) != nullptr;
    };
    label.editingText = [canvasControl] { return EditedText(canvasControl()) != nullptr; };
    // The field goes in as a drag of this program's own rows carries it to the editor.
    label.dropIntoEditedText = [canvasControl](QPoint global, const std::string& name,
                                               const std::string& sample) {
        // The editor is looked up again at the drop, since it may have closed after editedTextAt
        // was asked; false then tells the caller that nothing was inserted.
        InlineTextEditor* editor = EditedTextAt(canvasControl(), global);
        if (!editor)
            return false;
        JsonValue payload = JsonValue::MakeObject();
        payload.Set("key", JsonValue::String(name));
        payload.Set("sample", JsonValue::String(sample));
        QMimeData data;
        // For a field "Price" with the sample "9.90" the payload is
        // {"key":"Price","sample":"9.90"}. The QMimeData lives on this stack frame, so Drop has to
        // finish with it before returning.
        data.setData(InlineTextEditor::kFieldMime,
                     QByteArray::fromStdString(JsonWriter::Compact(payload)));
        return editor->Drop(&data, editor->mapFromGlobal(QPointF(global)), true);
    };
    label.insertPicked = [canvasControl](const std::string& id, const std::string& key,
                                         const std::string& sample) {
        InlineTextEditor* editor = EditedText(canvasControl());
        // True only if an editor is open, has a FieldPicked handler and that handler accepts the
        // field.
        return editor && editor->FieldPicked && editor->FieldPicked(id, key, sample);
    };
    label.refocusEditedText = [canvasControl] {
        if (InlineTextEditor* editor = EditedText(canvasControl()))
            editor->setFocus(Qt::OtherFocusReason);
    };
    label.highlight = [canvasControl](std::set<std::string> ids, std::string dropMarker) {
        if (auto* canvas = dynamic_cast<PaperCanvas*>(canvasControl()))
            canvas->SetHighlights(std::move(ids), std::move(dropMarker));
    };
}

// The shaper is captured as a plain pointer and used at each later row change, so it must outlive
// the hooks.
void DataPanelCanvas::ConnectScenes(std::function<QWidget*()> canvasControl, TextShaper* shaper,
                                    DataPanelHooks& hooks) {
    hooks.setCanvasBadges = [canvasControl](CanvasBadges::Map badges) {
        auto* canvas = dynamic_cast<PaperCanvas*>(canvasControl());
        if (!canvas)
            return;
        std::map<std::string, DataBadges::Badge> shown;
        // The map arrived by value, so icon and text can be moved out of it; the ids are const map
        // keys and are copied.
        for (auto& [id, badge] : badges)
            shown[id] = DataBadges::Badge{std::move(badge.Icon), std::move(badge.Text), badge.Problem};
        canvas->SetBadges(std::move(shown));
    };
    // The result says whether the request was met: true after showing a row or after clearing it
    // for a null `filled`, false without a canvas or when the scene can't be built.
    hooks.setRowScene = [canvasControl, shaper](const JsonValue* filled) {
        auto* canvas = dynamic_cast<PaperCanvas*>(canvasControl());
        if (!canvas)
            return false;
        if (!filled) {
            canvas->SetRowScene(nullptr);
            return true;
        }
        try {
            // The scene is complete before the canvas receives it, so a throw from Build can't
            // leave a half-built one on display.
            canvas->SetRowScene(std::make_shared<const Scene>(FieldCounterNumbers::Builder().Build(*filled, shaper)));
            return true;
        } catch (const std::exception&) {
            // A row whose values the label refuses (a barcode that cannot hold it) shows
            // the label as it is.
            canvas->SetRowScene(nullptr);
            // The caller learns that the row is not on the canvas, although the call itself ended
            // normally.
            return false;
        }
    };
}

}  // namespace daduz
