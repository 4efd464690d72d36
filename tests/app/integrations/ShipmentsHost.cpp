// A small program over the integrations window's own classes, opened on its shipments tab
// for one connection of the real profile, until the print queue opens it: for the display
// test and for checking by hand. The services' hosts (and their trust anchors) come from a
// hosts settings file, as the command-line tool reads it. Prints "ready" once the window
// shows, "shortage <text>" for a shortage of marking codes, and "closed" at the end.
//   shipments-host --connection KEY [--kind KIND] [--settings HOSTS.json]
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/integrations/IntegrationsWindow.h"
#include "core/base/Executor.h"
#include "core/document/Program.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Host {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs host{builder};
    QtWindow owner;
    std::unique_ptr<IntegrationsWindow> window;

    Host() {
        styles.SetTheme("Light");
        context.SetDialogHost(&host);
        context.Window(owner, "owner");
        owner.SetTitle("Хост отправлений");
        owner.resize(600, 400);
        window = std::make_unique<IntegrationsWindow>(
            builder, IntegrationStatusStore::Default(), [](UiWindow&, std::string message) -> Task<void> {
                Say("shortage " + message);
                co_return;
            });
    }
};

Task<void> Run(Host& host, std::string connection, std::string kind) {
    host.window->ShowShipmentsOf(std::move(connection), std::move(kind));
    Task<void> open = host.window->Open(host.owner);
    Say("ready");
    co_await std::move(open);
    Say("closed");
    QCoreApplication::quit();
}

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    std::string connection = "ozon";
    std::string kind = "shipments";
    std::string settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--connection") == 0) {
            connection = argv[i + 1];
        } else if (std::strcmp(argv[i], "--kind") == 0) {
            kind = argv[i + 1];
        } else if (std::strcmp(argv[i], "--settings") == 0) {
            settings = argv[i + 1];
        }
    }
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    daduz::Program::LoadCoreDefinitions();
    if (!settings.empty()) {
        const daduz::IntegrationHosts hosts = daduz::IntegrationHosts::Read(settings);
        daduz::IntegrationHosts::Use(hosts);
        daduz::IntegrationNetwork network;
        network.caFile = hosts.Trust;
        daduz::IntegrationHttp::UseNetwork(network);
    }
    auto host = std::make_unique<daduz::Host>();
    host->owner.Show();
    QTimer::singleShot(300, [&host, connection, kind] { daduz::Start(daduz::Run(*host, connection, kind)); });
    const int code = app.exec();
    host.reset();
    return code;
}
