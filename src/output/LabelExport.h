#pragma once

#include <optional>
#include <string>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "core/storage/Paths.h"

namespace daduz {

class IOutputOwner;
class UiWindow;

// Export of the open label to one file ("export"), or of its selected barcode as a label of
// its own ("barcode-export"): the label filled with the previewed table row, its dates fixed,
// its counters and marking codes numbered; the format chosen, the label checked and the
// numbers confirmed before the save panel; the file's bytes made only once it was picked,
// and its numbers reserved and settled by the export writer as it is published.
class LabelExport {
  public:
    static constexpr const char* kTitle = "Экспорт этикетки";
    static constexpr const char* kNoRow = "Нет строки для вывода";
    static constexpr const char* kNotLocal = "Выберите файл на устройстве.";
    // Ended before the writer was reached (a question declined, a dialog cancelled).
    static constexpr int kEnded = -1;

    // The writer's answer (0 nothing chosen, 1 written, 2 written but not settled), or
    // kEnded. Failures pass on to the caller, which shows them.
    static Task<int> ExportDaduz(IOutputOwner& owner, bool barcodeOnly);

    // The save panel for the document's export, with the suggested name.
    static Task<std::optional<Paths::Selection>> ChooseExportFile(IOutputOwner& owner,
                                                                  UiWindow& window,
                                                                  std::string name,
                                                                  std::string extension);
    // The open label's folder when it has a file there, else the documents folder; none
    // when that does not exist.
    static std::optional<std::string> StartFolder(IOutputOwner& owner);
};

}  // namespace daduz
