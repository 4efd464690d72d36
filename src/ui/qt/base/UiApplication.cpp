#include "ui/qt/base/UiApplication.h"

#include "core/base/ThreadTurns.h"
#include "ui/qt/base/EventDelivery.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtThemeResources.h"
#include "ui/qt/base/TunnelFilter.h"

namespace daduz {

UiApplication::UiApplication(int& argc, char** argv)
    : QApplication(argc, argv), tunnel_(std::make_unique<TunnelFilter>()) {
    installEventFilter(tunnel_.get());
    // From now on the built-in values read the platform brushes from our palette.
    static const QtThemeResources resources;
    UiThemeResources::Install(&resources);
    // Short turns for every thread, so that the interface thread waits a short turn, not a
    // long one, behind the pool's work; where the system has no such turns, nothing changes.
    ThreadTurns::AskForProcess();
}

UiApplication::~UiApplication() {
    UiThemeResources::Install(nullptr);
    removeEventFilter(tunnel_.get());
}

bool UiApplication::notify(QObject* receiver, QEvent* event) {
    EventDelivery delivery(event);
    bool result = false;
    EventGuard::Run("event", [&] { result = QApplication::notify(receiver, event); });
    return result;
}

}  // namespace daduz
