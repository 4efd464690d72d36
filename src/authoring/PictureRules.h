#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// What the main window decides about pictures and PDF pages from files and drops, and the
// label background colour, apart from the windows that ask.
class PictureRules {
  public:
    static constexpr int64_t kMaxPdfBytes = 16'777'216;
    static constexpr int kPageLongest = 2048;
    static constexpr const char* kPanelTitle = "Изображение: PNG, JPEG или страница PDF";
    static constexpr const char* kFilterName = "PNG / JPEG / PDF";
    static constexpr const char* kTooLarge = "Файл слишком большой";
    static constexpr const char* kPdfChanged = "PDF изменился во время выбора страницы";
    static constexpr const char* kWaitText = "Подготовка страницы PDF";
    static constexpr const char* kBackgroundTitle = "Фон макета";

    // ".pdf" in any letter case: the PDF page steps; anything else is a picture whose type
    // its bytes tell.
    static bool Pdf(std::string_view path);
    // The picture element's name for a PDF page: "<file> · <page>".
    static std::string PageName(std::string_view fileName, int page);

    // What a file dragged over the window is.
    enum class Dropped { Label, Picture, Other };
    struct DropState {
        bool Busy = false;          // an action of the window runs
        bool DocumentOpen = false;
        bool OverCanvas = false;    // the pointer lies within the canvas's viewer
    };
    // A label file opens anywhere; a picture only over the canvas of an open label; nothing
    // while another action runs.
    static bool Accepts(Dropped kind, const DropState& state);

    // The PDF read at the start and the file read again after the page was rendered: the
    // page is inserted only when both are the same bytes (size and SHA-256 digest).
    struct PdfRead {
        int64_t Size = 0;
        std::string Digest;
        static PdfRead Of(std::string_view bytes);
        bool operator==(const PdfRead&) const = default;
    };

    // The colour the background popup opens with: the fill of the first "daduzFill"
    // element, else the document's "backgroundColor", else opaque white.
    static JsonValue BackgroundStart(const JsonValue& root);
    // Sets the label background: the first "daduzFill" element, or `made` (a new element of
    // that kind) sized to the label at 0, 0 and put below every other element, filled with
    // the colour and without outline.
    static void PaintBackground(JsonValue& root, const JsonValue& color, const JsonValue& made);
};

}  // namespace daduz
