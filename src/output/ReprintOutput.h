#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codes/ReprintJob.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "print/runs/DirectPrintProgress.h"
#include "render/scene/Scene.h"

namespace daduz {

// Labels of the reprint history printed again exactly as they were: the same layout, codes
// and numbers, read afresh from the code store, on a saved label printer or through the
// system print dialog; each reprint that may have reached a printer is noted in the
// store's journal.
class ReprintOutput {
  public:
    struct Context {
        std::string CodeStore;  // path of honest-codes.json
        std::string PrinterSettings;  // path of printer-settings.json
        DirectPrintProgress::Ui Ui;
        std::function<Scene(const JsonValue& page, int32_t dots)> LabelScene;
    };

    // Silent when the job or a label is gone, or a page cannot be rebuilt: the store
    // changed since the list was shown.
    static Task<void> PrintChosen(Context context, std::string jobId, std::vector<int32_t> positions,
                                  std::string printerKey, std::string printerText);
    static Task<void> Output(Context context, ReprintJob job, std::vector<ReprintDaduz> labels,
                             std::vector<JsonValue> pages, std::string printerKey,
                             std::string printerText);
    // The choices of the printer button: every saved printer (key, shown name), then the
    // system print dialog. Only the latter when the settings cannot be read.
    static std::vector<std::pair<std::string, std::string>> PrinterChoices(
        const std::string& settingsPath, std::optional<std::string>* labelPrinter = nullptr);
};

}  // namespace daduz
