/*
 * Builds label documents as JSON and opens them in a real editor, drawn by a PaperCanvas inside a
 * scroll area. Label reading, element making and Stage go through Shaper(), so the core
 * definitions are loaded before a document is read or made. Stage opens the document, builds
 * canvas and workspace, then fits the label to the viewport. Its pictures and points are in
 * viewport pixels: canvas coordinates less the view's offset.
 */
#pragma once

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/CanvasWorkspace.h"
#include "app/canvas/PaperCanvas.h"
#include "core/base/Base64.h"
#include "core/base/FileBytes.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "editor/StageEditor.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"
#include "render/text/TextShaper.h"

namespace daduz::testing_canvas {

// The first call loads the definitions and only then constructs the shaper; later calls return the
// same object. It is never deleted, so it stays usable while other statics are destroyed at exit.
inline TextShaper& Shaper() {
    static TextShaper* shaper = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        return new TextShaper();
    }();
    return *shaper;
}

inline JsonValue ReadLabel(const std::string& path) {
    Shaper();
    return StrictJson::ParseDocument(FileBytes::ReadAll(path, StrictJson::kDefaultLimit));
}

inline JsonValue Colour(double r, double g, double b) {
    JsonValue c = JsonValue::MakeObject();
    c.Set("r", JsonValue::Number(r));
    c.Set("g", JsonValue::Number(g));
    c.Set("b", JsonValue::Number(b));
    c.Set("a", JsonValue::Number(1));
    return c;
}

// An element made from the document's own policy.
inline JsonValue Element(const std::string& id, const char* kind, double x, double y, double w,
                         double h) {
    Shaper();  // the document policy the element is made from, also when run alone
    JsonValue e = ValueRules::Policy("element");
    e.Set("id", JsonValue::String(id));
    e.Set("kind", JsonValue::String(kind));
    e.Set("name", JsonValue::String(kind));
    e.Set("xMM", JsonValue::Number(x));
    e.Set("yMM", JsonValue::Number(y));
    e.Set("widthMM", JsonValue::Number(w));
    e.Set("heightMM", JsonValue::Number(h));
    return e;
}

// One colour serves as both fill and stroke, and the line width is zero.
inline JsonValue Box(const std::string& id, double x, double y, double w, double h, JsonValue fill) {
    JsonValue e = Element(id, "rectangle", x, y, w, h);
    e.Set("fill", fill);
    e.Set("stroke", fill);
    e.Set("lineWidthMM", JsonValue::Number(0));
    return e;
}

// A picture element of one opaque colour (0xRRGGBB).
inline JsonValue Picture(const std::string& id, double x, double y, double w, double h,
                         uint32_t rgb) {
    Bitmap bmp(8, 8, true);
    // The OR sets the alpha byte to full: 0x00FF00 becomes 0xFF00FF00.
    bmp.Clear(0xFF000000u | rgb);
    JsonValue e = Element(id, "image", x, y, w, h);
    e.Set("imageBase64", JsonValue::String(Base64::Encode(ImageEncoder::Png(bmp.View(), true))));
    e.Set("imageMime", JsonValue::String("image/png"));
    return e;
}

// The document is taken by value, so a caller that copies it in keeps its own elements.
inline JsonValue WithElements(JsonValue doc, std::vector<JsonValue> elements) {
    doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
    return doc;
}

// A label opened in an editor, shown on a canvas in a scroll viewer and fitted.
struct Stage {
    // Declared first and so destroyed last: the canvas and workspace work on this editor.
    StageEditor editor{Shaper()};
    std::vector<std::string> reports;
    QScrollArea scroll;
    PaperCanvas* canvas = nullptr;
    std::unique_ptr<CanvasWorkspace> workspace;

    explicit Stage(const JsonValue& doc, int width = 800, int height = 600,
                   ControlContext* context = nullptr, QWidget* parent = nullptr,
                   const std::string& theme = "Light") {
        editor.CurrentDocument().New(doc, false);
        if (parent) {
            // A parent must outlive the Stage, because Qt deletes children with their parent and
            // this scroll area is a member, not a heap object.
            scroll.setParent(parent);
        }
        canvas = new PaperCanvas(&editor, [this](const std::string& m) { reports.push_back(m); },
                                 context);
        canvas->SetTheme(theme);
        workspace = std::make_unique<CanvasWorkspace>(scroll, *canvas);
        scroll.resize(width, height);
        scroll.show();
        // Fitted last, once the scroll area has its size and is shown.
        workspace->FitEditorDocument();
    }
    // The workspace was built on the scroll area and the canvas, so it goes while both still
    // exist.
    ~Stage() { workspace.reset(); }

    CanvasView& View() { return canvas->View(); }
    QSize Viewport() const { return scroll.viewport()->size(); }
    // The canvas's own drawing of what the viewport shows (no rulers).
    QImage Shown() {
        const CanvasView::Point o = View().Offset();
        QImage image(Viewport(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so pixels the canvas does not paint
        // stay transparent.
        canvas->render(&image, QPoint(), QRegion(QRect(QPoint(int(o.X), int(o.Y)), Viewport())),
                       QWidget::DrawChildren);
        return image;
    }
    // What the viewport shows, with the ruler overlay.
    QImage OnScreen() {
        return scroll.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // The viewport pixel of a label millimetre point.
    QPoint At(double xMM, double yMM) {
        const CanvasView::Point p = View().ToScreen(xMM, yMM);
        // Floor gives the pixel that holds the point, also left of or above the viewport: -0.3
        // gives -1, where a plain cast would give 0.
        return {int(std::floor(p.X - View().Offset().X)), int(std::floor(p.Y - View().Offset().Y))};
    }
};

}  // namespace daduz::testing_canvas
