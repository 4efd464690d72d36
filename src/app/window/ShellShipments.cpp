/*
 * Wires the shipment screen into print mode. Install fills two tables of callbacks, one for the
 * screen itself and one for its printing, hands both to a new ShipScreen, then points three of
 * print mode's hooks at the result. The callbacks hold plain pointers to the shell, the print mode
 * and the dialogs, so these three must outlive the screen. The caller owns the returned screen
 * while print mode keeps only a raw pointer to it, so Remove has to run before the screen is
 * destroyed.
 */
#include "app/window/ShellShipments.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/data/CodeWindows.h"
#include "app/data/DataPanelHooks.h"
#include "app/queue/PrintMode.h"
#include "app/queue/QueueWindow.h"
#include "app/queue/ShipScreen.h"
#include "app/window/PraloShell.h"
#include "app/window/ShellIntegrations.h"
#include "authoring/GenericHelpers.h"
#include "codes/ReprintDocs.h"
#include "core/storage/Paths.h"
#include "output/OutputNumbering.h"
#include "output/ReprintOutput.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/sheets/PrintAdapters.h"
#include "queue/QueueRunFlow.h"
#include "queue/ShipmentList.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

// Picks the parent for a dialog at the moment of the call: the print mode's own window while there
// is one, else the main window. Callers ask anew each time instead of keeping the answer, because
// that window can come and go between two calls.
UiWindow& OwnerOf(PraloShell& shell, PrintMode& mode) {
    if (QtWindow* screen = mode.Screen())
        return *screen;
    return shell;
}

// A coroutine, so the job, positions and route are taken by value and live in its frame until
// printing ends. The three pointers are not owned and must stay valid for as long.
Task<void> PrintChosen(PraloShell* shell, PrintMode* mode, PrintDialogs* dialogs, std::string job,
                       std::vector<int32_t> positions, DaduzPrinterRoute route) {
    // The history's own print road: the same labels and codes from the code store.
    ReprintOutput::Context output;
    output.CodeStore = Paths::At(ReprintDocs::kCodeStore);
    output.PrinterSettings = Paths::At(PrinterSettingsStore::kFile);
    output.Ui.Dialogs = dialogs;
    output.Ui.Owner = &OwnerOf(*shell, *mode);
    output.LabelScene = ShellIntegrations::ReprintScenes();
    Task<void> printing = ReprintOutput::PrintChosen(
        std::move(output), std::move(job), std::move(positions), route.Queue, route.DisplayName);
    co_await std::move(printing);
}

}  // namespace

std::unique_ptr<ShipScreen> ShellShipments::Install(
    PraloShell& shell, PrintMode& mode, PrintDialogs& dialogs,
    std::function<void(UiWindow& owner)> showCodes) {
    PraloShell* window = &shell;
    PrintMode* print = &mode;
    PrintDialogs* shown = &dialogs;
    ShipScreen::Host host;
    host.Builder = &shell.Builder();
    host.Mode = &mode;
    // Does nothing while the data windows have not been made; asking here does not create them.
    host.ShowIntegrations = [window, print] {
        if (ProgramDataWindows* data = window->DataWindowsIfMade())
            data->Windows().ShowIntegrations(OwnerOf(*window, *print));
    };
    host.Shops = [] { return ShipmentList::ShipShops(CodeWindows::SafeStatuses()); };
    host.Error = [window](std::exception_ptr failure) { window->Error(failure); };

    ShipPrint::Host printing;
    printing.Targets = [] { return PrintAdapters::Targets(); };
    // Finds the printer picker by its object name, so renaming that widget would silently turn
    // this into a no-op, as does a closed screen.
    printing.FocusPrinter = [print] {
        if (QtWindow* screen = print->Screen())
            if (QWidget* picker = screen->findChild<QWidget*>("editor.print.queue.printer"))
                picker->setFocus(Qt::OtherFocusReason);
    };
    printing.Ui = [print, shown, window] {
        return DirectPrintProgress::Ui{shown, &OwnerOf(*window, *print), nullptr};
    };
    printing.Message = [window, print](std::string text) {
        return Dialogs::Message(FlowContext{}, window->Context(), OwnerOf(*window, *print),
                                std::move(text), std::nullopt, "Понятно");
    };
    // The closure keeps its own copy of showCodes and passes on a copy per call, so a second
    // shortage can still open the codes.
    printing.Shortage = [window, print, showCodes](std::string text) {
        return OutputNumbering::ShowMarkShortage(
            FlowContext{}, window->Context(), OwnerOf(*window, *print), std::move(text), showCodes);
    };
    printing.AskBeforeResend = [window, print](std::vector<std::string> keys) {
        // Read where the states are kept, now, not copied for the question.
        std::vector<bool> sent = GenericHelpers::SentFlags(
            keys, [](const std::string& key) -> const std::string& { return key; },
            print->State().entryStates);
        UiContext* context = &window->Context();
        UiWindow* owner = &OwnerOf(*window, *print);
        // The flags were computed above while `keys` was still filled; only now are both moved
        // away. The context and owner go along as pointers, since the references they came from
        // are locals of this call.
        return GenericHelpers::AskBeforeResend(
            std::move(keys), std::move(sent),
            [context, owner](int64_t sent, int64_t others) {
                // Here `sent` is a count that hides the vector of flags of the same name.
                return QueueRunFlow::AskResend(FlowContext{}, *context, *owner, sent, others);
            });
    };
    // The queue run's own stepwise window, over the shipment screen's entry states.
    printing.OpenStepwise = [window, print](QueueStepwise& stepwise, QueueRunFlow::StepSend send) {
        // Posted, and only while the screen that asked is open: a send may finish inside
        // the window's own handler.
        std::function<void()> refresh = [print, screen = QPointer<QtWindow>(print->Screen())] {
            // Two guards: the QPointer is null once the screen is destroyed, and the screen as the
            // timer's context drops a rebuild already posted when it goes.
            if (screen)
                QTimer::singleShot(0, screen.data(), [print] { print->BuildQueue(); });
        };
        return QueueWindow::Show(window->Builder(), OwnerOf(*window, *print), stepwise,
                                 std::move(send), print->State().entryStates, std::move(refresh));
    };
    printing.PrintChosen = [window, print, shown](std::string job, std::vector<int32_t> positions,
                                                  DaduzPrinterRoute route) {
        return PrintChosen(window, print, shown, std::move(job), std::move(positions),
                           std::move(route));
    };
    auto screen = std::make_unique<ShipScreen>(std::move(host), std::move(printing));
    // Moving the unique_ptr out to the caller does not move the screen, so this pointer stays good
    // until the screen itself is destroyed.
    ShipScreen* ships = screen.get();
    mode.BuildShipments = [ships] { return ships->Build(); };
    mode.ShipSources = [ships] { return ships->Sources(); };
    mode.ShowBoxes = [window, print](const std::string& shop) {
        if (ProgramDataWindows* data = window->DataWindowsIfMade())
            data->Windows().ShowShipmentsOf(OwnerOf(*window, *print), shop, "boxes");
    };
    return screen;
}

// BuildShipments and ShipSources hold the raw screen pointer; left in place, they would call into
// a destroyed screen.
void ShellShipments::Remove(PrintMode& mode) {
    mode.BuildShipments = nullptr;
    mode.ShipSources = nullptr;
    mode.ShowBoxes = nullptr;
}

}  // namespace daduz
