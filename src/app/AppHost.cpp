#include "app/AppHost.h"

#include <string>

#include "app/QtInterfaceLoop.h"
#include "app/shell/HeadlessInterface.h"
#include "codes/CodeVault.h"
#include "core/base/Errors.h"
#include "print/automation/AutoPrintCommand.h"
#include "ui/model/appearance/UiReferenceTables.h"
#include "ui/model/icons/VectorIcons.h"

namespace daduz {

int AppHost::RunPrintClient(const std::vector<std::string>& args) {
    AutoPrintCommand::Environment environment = AutoPrintCommand::Environment::System();
    // A copy started now would have no window to serve the automation folder from: the
    // request is answered as for a program that cannot start, and stays for the next copy
    // that can.
    environment.StartProgram = [] {
        throw IoError(
            "Daduz Dorvane не открыта, а запустить её для печати из командной строки эта версия "
            "не может. Задание оставлено в папке автопечати и будет выполнено при запуске "
            "программы.");
    };
    return AutoPrintCommand::Run(args, environment);
}

// The interface resources are checked with the icons, in the start-up block whose failure
// shows the start-up error window: a damaged appearance resource or icon stops the start
// here instead of failing inside every paint.
void AppHost::ValidateIcons() {
    VectorIcons::ValidateResources();
    UiReferenceTables::Check();
}

void AppHost::CopyKey(const std::string& source, const std::string& final,
                      const std::string& target) {
    CodeVault::CopyKey(source, final, target);
}

int AppHost::RunInterface(PraloApp& app) {
    if (!QtInterfaceLoop::DisplayAvailable())
        return HeadlessInterface().Run(app);
    QtInterfaceLoop loop;
    return HeadlessInterface().Run(app, loop);
}

void AppHost::AfterExit() {}

}  // namespace daduz
