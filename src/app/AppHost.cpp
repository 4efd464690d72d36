#include "app/AppHost.h"

#include <unistd.h>

#include <string>

#include "app/QtInterfaceLoop.h"
#include "app/shell/DeviceKeyCarry.h"
#include "app/shell/HeadlessInterface.h"
#include "ui/model/UiReferenceTables.h"
#include "ui/model/VectorIcons.h"

namespace daduz {

int AppHost::RunPrintClient(const std::vector<std::string>&) {
    static constexpr std::string_view kMessage =
        "Печать из командной строки в этой версии Daduz Dorvane ещё не работает; ничего не "
        "напечатано.\n";
    if (::write(2, kMessage.data(), kMessage.size()) < 0) {
        // Nothing more to tell.
    }
    return 1;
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
    DeviceKeyCarry::CopyKey(source, final, target);
}

int AppHost::RunInterface(PraloApp& app) {
    if (!QtInterfaceLoop::DisplayAvailable())
        return HeadlessInterface().Run(app);
    QtInterfaceLoop loop;
    return HeadlessInterface().Run(app, loop);
}

void AppHost::AfterExit() {}

}  // namespace daduz
