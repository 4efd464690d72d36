// A small program over the same code as the print window's system print path, until the
// print window calls it: a window of its own, a plan of sample labels, and
// PrintAdapters::Show with Qt's real print dialog. Prints "result <outcome>" (true, false
// or the failure's text) and, with --second, the outcome of a second Show started while the
// first dialog is open.
//   system-print-host [--pages N] [--direct] [--second] [--slow]
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/print/QtSystemPrint.h"
#include "app/printers/PrintersWindow.h"
#include "app/printers/WindowPrintDialogs.h"
#include "core/base/Executor.h"
#include "print/sheets/PrintAdapters.h"
#include "render/SceneBuildSupport.h"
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

// Drives one print run from the command line and reports on standard output, one line per event,
// starting with "ready". The arguments become options, a host object owns the windows and
// services, and coroutines started from a timer run the print inside the Qt event loop. The main
// coroutine ends the program by quitting that loop, and the host is destroyed after it but before
// the application object.
struct Options {
    int Pages = 3;
    bool Direct = false;
    bool Second = false;
    bool Slow = false;
};

// Member order matters: the builder uses the context, styles and timers, and the dialogs and panel
// use the context, so each is declared after what it needs and destroyed before it.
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
    WindowPrintDialogs dialogs{context};
    QtSystemPrint panel{context};
    std::unique_ptr<PrintersWindow> printers;
    JsonValue label;

    Host() {
        test::Definitions();
        label = test::ReadLabel("sample-label.qx");
        styles.SetTheme("Light");
        context.SetDialogHost(&host);
        context.Window(owner, "owner");
        owner.SetTitle("Печать из хоста");
        owner.resize(700, 500);
        SystemPrintPanel::Install(&panel);
        // Each call replaces the previous printers window. It is stored in the host so that Run
        // can wait for it to close.
        dialogs.SetPrintersOpener([this](PrintDialogs::Owner) {
            printers = std::make_unique<PrintersWindow>(PrintersWindow::Parts{
                builder, PrinterSettingsStore::InProfile(), PrintJournal::InProfile(), nullptr});
            context.Window(*printers, PrintersWindow::kId);
            printers->Show();
        });
    }
    // The body runs before the members are destroyed, so the installed pointer is cleared while
    // the panel still exists.
    ~Host() { SystemPrintPanel::Install(nullptr); }

    PrintAdapters::Run RunOf(const Options& options) {
        PrintPagePlanArray plan;
        for (int i = 0; i < options.Pages; ++i) {
            plan.emplace_back(58, 40, std::nullopt);
        }
        PrintAdapters::Run run;
        run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(plan)));
        const bool slow = options.Slow;
        run.PageScene = [this, slow](int32_t i) {
            // Adds at least 100 ms per page, so the default three pages take 300 ms or more to
            // prepare.
            if (slow) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; })
                .Build(label, &test::Shaper());
        };
        return run;
    }
    DirectPrintProgress::Ui Ui() { return {&dialogs, static_cast<UiWindow*>(&owner), nullptr}; }
};

// Flushed at once because output to a pipe is otherwise held in a buffer, and a waiting reader
// would not see "ready" in time.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Task<std::string> Outcome(Task<bool> show) {
    try {
        const bool printed = co_await std::move(show);
        co_return printed ? "true" : "false";
    } catch (const std::exception& e) {
        co_return e.what();
    }
}

// Options come by value because the coroutine changes its copy and suspends; the host is a
// reference and must outlive it.
Task<void> Second(Host& host, Options options) {
    // Once the first dialog is open.
    while (!QtSystemPrint::Open()) {
        // Gives the thread back on each turn, so the event loop can go on to open the first
        // dialog.
        co_await Yield{};
    }
    options.Pages = 1;
    Task<std::string> second = Outcome(PrintAdapters::Show(host.Ui(), host.RunOf(options), false));
    const std::string text = co_await std::move(second);
    Say("second " + text);
}

Task<void> Run(Host& host, Options options) {
    if (options.Second) {
        // Started before the first Show, which works because it begins by waiting for that dialog.
        Start(Second(host, options));
    }
    Task<std::string> shown =
        Outcome(PrintAdapters::Show(host.Ui(), host.RunOf(options), options.Direct));
    const std::string text = co_await std::move(shown);
    Say("result " + text);
    // A printers window opened on the way stays until it is closed.
    while (host.printers && host.printers->isVisible()) {
        co_await Yield{};
    }
    // Ends app.exec in main, so this comes only after the result is printed and any printers
    // window is closed.
    QCoreApplication::quit();
}

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    daduz::Options options;
    for (int i = 1; i < argc; ++i) {
        // A trailing --pages without a value is ignored, as are unknown arguments. atoi gives 0
        // for text that is not a number, so "--pages x" asks for an empty plan.
        if (std::strcmp(argv[i], "--pages") == 0 && i + 1 < argc) {
            options.Pages = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--direct") == 0) {
            options.Direct = true;
        } else if (std::strcmp(argv[i], "--second") == 0) {
            options.Second = true;
        } else if (std::strcmp(argv[i], "--slow") == 0) {
            options.Slow = true;
        }
    }
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    auto host = std::make_unique<daduz::Host>();
    host->owner.Show();
    // The timer fires only once exec is running, so "ready" also says that events are being
    // handled. The host is captured by reference, which holds because main resets it only after
    // exec returns.
    QTimer::singleShot(300, [&host, options] {
        daduz::Say("ready");
        daduz::Start(daduz::Run(*host, options));
    });
    const int code = app.exec();
    // Widgets must be destroyed while the application object still exists.
    host.reset();
    return code;
}
