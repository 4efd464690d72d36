#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "editor/EditorEngineBase.h"
#include "editor/PasteSeries.h"

namespace daduz {

// Copy, cut and paste of label elements once the clipboard has been read or before it is
// written: the transport is the window's. Failures are InvalidDataError with the text the
// status line shows; a refused paste leaves the document and its history as they were.
class ClipboardCommands {
  public:
    struct Copied {
        std::string Payload;
        // What another program gets as plain text: the visible texts only.
        std::string Text;
    };

    // The selection encoded for the clipboard; none when nothing is selected, or for a cut
    // when something selected is locked. The paste series starts again.
    static std::optional<Copied> Copy(const EditorEngineBase& engine, PasteSeries& series, bool cut);
    // After the clipboard was written: deletes the cut selection unless the label changed
    // meanwhile (then the copy stays on the clipboard and nothing is deleted).
    static void FinishCut(EditorEngineBase& engine, const std::string& context);
    // Pastes what was read (none: the clipboard held no objects of ours) when the label is
    // still the one the read started on; selects the pasted elements.
    static void Paste(EditorEngineBase& engine, PasteSeries& series,
                      const std::optional<std::string>& payload, const std::string& context);
    // The texts of text elements and barcode values, one a line; never paths or pictures.
    static std::string VisibleText(const std::vector<JsonValue>& elements);
};

}  // namespace daduz
