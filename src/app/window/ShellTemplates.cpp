// The main window's template library and the glue between sheet templates, label
// documents and the sheet layouts window.
#include <QImage>

#include "app/window/PraloShell.h"
#include "editor/DocumentSession.h"
#include "editor/StageEditor.h"
#include "templates/DocumentThumbnail.h"
#include "templates/SheetTemplates.h"
#include "templates/TemplateLibrary.h"
#include "templates/TemplateTexts.h"

namespace daduz {

// The library is made on first use, with the profile folder held at that time; later calls return
// the same object, so the reference lasts as long as the held library.
TemplateLibrary& PraloShell::Templates() {
    if (!templates_)
        templates_ = std::make_unique<TemplateLibrary>(profile_);
    return *templates_;
}

JsonValue PraloShell::MergeSheetTemplate(const JsonValue& record) {
    return SheetTemplates::MergeSheetTemplate(record);
}

JsonValue PraloShell::SheetDaduz(const JsonValue& sheet) {
    return SheetTemplates::SheetDaduz(sheet);
}

std::string PraloShell::TemplateListDetail(const JsonValue& record) {
    return TemplateTexts::ListDetail(record);
}

std::string PraloShell::TemplateSearchText(const JsonValue& record) {
    return TemplateTexts::SearchText(record);
}

// Lays the holder's document out with the author's off-thread builder and text shaper, then turns
// the raster into an image of its own.
QImage PraloShell::DocumentThumbnail(const JsonValue& holder, int32_t width, int32_t height,
                                     int32_t marginX, int32_t marginY) {
    const DocumentSession::OffThreadBuilder build = author().OwnSession().OffThread();
    TextShaper& shaper = author().Shaper();
    // The namespace is spelled out because inside this class the plain name means this method.
    Bitmap picture = daduz::DocumentThumbnail::Make(
        holder, width, height, marginX, marginY,
        [&](const JsonValue& document) { return build(document, shaper); });
    // This constructor only wraps the picture's pixels without copying them, so `image` must not
    // leave the function itself. The stride is passed because rows may be padded.
    QImage image(picture.Pixels(), picture.Width(), picture.Height(), picture.Stride(),
                 QImage::Format_ARGB32_Premultiplied);
    // The raster goes with this function; the image keeps a copy.
    return image.copy();
}

Task<std::optional<TemplateWindow::Result>> PraloShell::ChooseSheetFormat(
    UiWindow& over, std::optional<std::string> current) {
    return TemplateWindow::Choose(*this, over, std::move(current));
}

}  // namespace daduz
