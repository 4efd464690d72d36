#pragma once

// Windows benchmarks offscreen: the builder of a profile of their own, an owner window,
// pumping the Qt loop, and the program's main.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>

#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/storage/DocumentsHost.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz::bench {

inline void Pump() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline void PumpUntil(const std::function<bool()>& done, int limitMs = 120'000) {
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline void PumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// HOME and the data folder in a temporary folder, the light theme, and a shown owner
// window registered for dialogs.
struct OffscreenWorld {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs host{builder};
    QtWindow owner;

    OffscreenWorld() {
        ::setenv("HOME", folder.path().toStdString().c_str(), 1);
        ::setenv("XDG_DATA_HOME", folder.filePath("data").toStdString().c_str(), 1);
        Paths::ResetRootForTesting();
        styles.SetTheme("Light");
        context.SetDialogHost(&host);
        context.Window(owner, "owner");
        owner.resize(1000, 800);
        owner.show();
        Pump();
    }
};

// The offscreen world with the label rules that templates and their documents are checked
// by, made once for the process.
struct LabelRulesWorld : OffscreenWorld {
    LabelRulesWorld() {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        DocumentsHost::Configure([](const DiagnosticRecord&) {}, &CompleteValues::Validate);
    }
    static LabelRulesWorld& Shared() {
        static LabelRulesWorld* world = new LabelRulesWorld;
        return *world;
    }
};

inline int OffscreenMain(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    UiApplication app(argc, argv);
    Executor::Scope queue(QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace daduz::bench
