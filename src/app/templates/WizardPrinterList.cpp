/*
 * Joins the printer catalogue with the stored settings and known models into the wizard's list,
 * then adds the entry for working without a printer.
 */
#include "app/templates/WizardPrinterList.h"

#include <filesystem>
#include <stdexcept>

#include "core/base/Errors.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/transport/PrinterCatalog.h"

namespace daduz {

std::vector<WizardPrinter> WizardPrinterList::Read() {
    std::vector<WizardPrinter> printers;
    try {
        // Read before the catalogue: if this fails, the result holds only the final entry.
        const PrinterSettings settings = PrinterSettingsStore::InProfile().Read();
        for (const PrinterDescription& d : PrinterCatalog::List()) {
            WizardPrinters::Queue queue;
            queue.Id = d.Queue;
            queue.Name = d.DisplayName.empty() ? d.Queue : d.DisplayName;
            queue.IsDefault = d.IsDefault;
            queue.Dpi = d.Dpi;
            // An unknown model leaves ModelKind and ModelMaxWidthMm at their defaults.
            if (const std::optional<KnownPrinterModel> model = KnownPrinterModels::Match(d)) {
                queue.ModelKind = model->Kind == PrinterKind::Daduz    ? "label"
                                  : model->Kind == PrinterKind::Office ? "office"
                                                                       : "other";
                queue.ModelMaxWidthMm = model->MaxPrintWidthMm;
            }
            queue.HasDaduzProfile = settings.Find(d.Queue) != nullptr;
            printers.push_back(WizardPrinters::Describe(queue));
        }
        // Runs only after the whole catalogue was read; after a failure midway the entries keep
        // catalogue order.
        WizardPrinters::Order(printers, settings.DaduzPrinter);
    } catch (const PraloError&) {
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::logic_error&) {
    } catch (const std::filesystem::filesystem_error&) {
    } catch (const std::runtime_error&) {
    }
    // Added outside the try and after the sorting, so it stays last in either case. Exceptions not
    // caught above, such as std::bad_alloc, still reach the caller.
    printers.push_back(WizardPrinters::NoPrinter());
    return printers;
}

}  // namespace daduz
