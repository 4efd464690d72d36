#include "ui/qt/base/UiApplication.h"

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
