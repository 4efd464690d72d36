#include <memory>

#include "app/output/PrintWindow.h"
#include "app/window/SheetOutputOwner.h"
#include "app/window/ShellOutput.h"
#include "output/CompositionPrint.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

Task<void> ShellOutput::PrintSheets(QtWindow& over, const Composition& composition, bool all) {
    // The questions of the run, before and inside the print window, belong to the window
    // that asked; the owner lives as long as the run.
    auto owner = std::make_shared<SheetOutputOwner>(*this, over);
    PrintRun::Context base = RunContext();
    base.Ui.Owner = static_cast<UiWindow*>(&over);
    PrintRun::Context context{*owner, base.State, base.Ui, base.Flow};
    PrintWindow::Services services = WindowServices(over);
    Task<void> printing = CompositionPrint::Print(
        context, composition, all, [services, owner](PrintWindowInput input) {
            return PrintWindow::Open(services, std::move(input), true);
        });
    co_await std::move(printing);
}

}  // namespace daduz
