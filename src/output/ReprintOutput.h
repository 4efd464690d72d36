#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codes/ReprintJob.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "print/jobs/MonoRaster.h"
#include "print/runs/DirectPrintProgress.h"
#include "print/runs/PrintTarget.h"
#include "render/scene/Scene.h"

namespace daduz {

class TextShaperPool;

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
        // Shapers for sheet pages; a pool of the reprint's own when none.
        std::shared_ptr<TextShaperPool> Shapers;
        // The marking codes found on a marketplace label page (their keys); none leaves
        // such pages unsearched by code.
        std::function<std::vector<std::string>(const JsonValue& page)> PageCodes;
        // A marketplace page's picture fitted onto the printer's roll.
        std::function<MonoRaster(const JsonValue& page, const DaduzPrinterProfile& profile)> FitPage;
        // The print queue's target for a label size; none leaves queued reprints unsent.
        std::function<std::optional<PrintTarget>(const DaduzPrinterRoute::Size& size)> QueueTarget;
    };

    // Silent when the job or a label is gone, or a page cannot be rebuilt: the store
    // changed since the list was shown.
    // `queue`: the labels go to the print queue's target (the printer key is not used).
    static Task<void> PrintChosen(Context context, std::string jobId, std::vector<int32_t> positions,
                                  std::string printerKey, std::string printerText, bool queue = false);
    // A label placed on a sheet prints as its whole sheet page with only that label in its
    // cell; "Данные изменились. Повторите действие" when the sheet's snapshot is gone.
    static Task<void> Output(Context context, ReprintJob job, std::vector<ReprintDaduz> labels,
                             std::vector<JsonValue> pages, std::string printerKey,
                             std::string printerText, bool queue = false);
    // The choices of the printer button: every saved printer (key, shown name), then the
    // system print dialog. Only the latter when the settings cannot be read.
    static std::vector<std::pair<std::string, std::string>> PrinterChoices(
        const std::string& settingsPath, std::optional<std::string>* labelPrinter = nullptr);
};

}  // namespace daduz
