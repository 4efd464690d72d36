// A stand-in for the main window that opens the table windows over a real profile, for
// checks on a real display. Usage: daduz-tablewindows connect|google|view <id>|recover.
// Lines it prints (stdout): "ready", "connected <id>", "none", "failed <text>",
// "closed", "message <text>".
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/data/DataWatch.h"
#include "app/data/DataWindowsHost.h"
#include "app/data/GoogleSheetWindow.h"
#include "app/data/LibraryRecoveryWindow.h"
#include "app/data/TableConnectWindow.h"
#include "app/data/TableViewWindow.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "data/GoogleSheetFile.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogs.h"

namespace {

// The flush matters when stdout is a pipe: its buffer would otherwise hold "ready" and the later
// lines back while the event loop keeps the process running.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace daduz;
    const std::string what = argc > 1 ? argv[1] : "";
    // This runs before UiApplication is made, so a wrong or absent word ends with code 2 and the
    // usage line on stderr without needing a display.
    if (what != "connect" && what != "google" && what != "view" && what != "recover") {
        std::fprintf(stderr, "daduz-tablewindows: connect | google | view <id> | recover\n");
        return 2;
    }
    UiApplication app(argc, argv);
    Executor::Scope queue(QtExecutor::Interface());
    QTemporaryDir folder;
    QtTimers timers;
    // The style file lives in the temporary folder, so the theme set below does not touch the
    // settings in the profile. The folder is declared earlier and so is removed only after the
    // styles are gone.
    InterfaceStyles styles(
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString());
    styles.SetTheme("Light");
    UiContext context;
    UiBuilder builder({context, styles, UiClock::System(), timers, nullptr});
    QtDialogs dialogs(builder);
    context.SetDialogHost(&dialogs);

    const std::string profile = Paths::Root() + "/runtime/profile";
    // The program makes its folders at start; the stand-in does the same.
    std::filesystem::create_directories(profile);
    GoogleSheetFile::SweepUnheld(profile);
    DataHooks hooks;
    hooks.showDataMessage = [](const std::string& m) { Say("message " + m); };
    DataWindowState state(profile, hooks);
    // With the variable unset the field keeps its default; the same holds for the connection
    // target below, which becomes a list of one entry.
    if (const char* ca = std::getenv("DADUZ_TEST_GOOGLE_CA"))
        state.network.caFile = ca;
    if (const char* to = std::getenv("DADUZ_TEST_GOOGLE_CONNECT_TO"))
        state.network.connectTo = {to};

    QtWindow window;
    context.Window(window, "editor");
    window.SetTitle("Daduz Dorvane — таблицы");
    window.resize(1200, 800);
    window.show();
    DataWindowsHost host{builder, window, state, DataWindowsHost::SystemPicker(builder, window)};
    DataWatch watch(state, timers);

    // The coroutine reaches the locals through this closure's captures, so the closure has to live
    // as long as a suspended run. It is a named local of main and stays alive throughout
    // app.exec().
    auto run = [&]() -> Task<void> {
        try {
            if (what == "connect" || what == "google") {
                const std::optional<std::string> id =
                    what == "connect"
                        ? co_await TableConnectWindow::ConnectTable(host, true, std::nullopt,
                                                                    std::nullopt, std::nullopt)
                        : co_await GoogleSheetWindow::ConnectGoogle(host);
                // An empty id is a normal end without a connection, such as a cancelled dialog;
                // failures arrive as exceptions and are printed below.
                Say(id ? "connected " + *id : "none");
                // The connected file stays watched while the host runs.
                watch.StartWatching();
            } else if (what == "view") {
                const std::string id = argc > 2 ? argv[2] : "";
                // When no record has this id, no window opens and the run goes straight to
                // "closed".
                if (const std::optional<JsonValue> record = state.Library().Find(id))
                    co_await TableViewWindow::OpenTableView(host, *record);
                Say("closed");
            } else {
                // Nothing is awaited here, so the run ends when this call returns, and the branch
                // prints no line of its own.
                LibraryRecoveryWindow::AskLibraryRecovery(host, [] { return true; });
            }
        } catch (const std::exception& e) {
            Say(std::string("failed ") + e.what());
        }
    };
    // The zero timer fires only once app.exec() is processing events, so "ready" tells the reader
    // that the event loop is running.
    QTimer::singleShot(0, [&] {
        Say("ready");
        Start(run());
    });
    return app.exec();
}
