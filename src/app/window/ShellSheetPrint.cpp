#include <memory>

#include <QPointer>

#include "app/output/PrintWindow.h"
#include "app/window/SheetOutputOwner.h"
#include "app/window/ShellOutput.h"
#include "output/CompositionPrint.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

namespace {

Task<void> OpenOver(QPointer<QtWindow> window, PrintWindow::Services services, PrintWindowInput input) {
    if (!window || !window->isVisible()) {
        co_return;
    }
    Task<void> opening = PrintWindow::Open(std::move(services), std::move(input), true);
    co_await std::move(opening);
}

}  // namespace

Task<void> ShellOutput::PrintSheets(QtWindow& over, const Composition& composition, bool all) {
    // The questions of the run, before and inside the print window, belong to the window
    // that asked; the owner lives as long as the run.
    auto owner = std::make_shared<SheetOutputOwner>(*this, over);
    PrintRun::Context base = RunContext();
    base.Ui.Owner = static_cast<UiWindow*>(&over);
    PrintRun::Context context{*owner, base.State, base.Ui, base.Flow};
    PrintWindow::Services services = WindowServices(over);
    // The sheets are copied on the pool first: a window closed meanwhile opens nothing.
    QPointer<QtWindow> window(&over);
    Task<void> printing = CompositionPrint::Print(
        context, composition, all, [services, owner, window](PrintWindowInput input) {
            return OpenOver(window, services, std::move(input));
        });
    co_await std::move(printing);
}

}  // namespace daduz
