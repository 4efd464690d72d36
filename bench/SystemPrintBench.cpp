// 100 A4 sheets through the system print path on the offscreen platform and a private
// cupsd: from Show until Qt's print dialog is on screen, beside the PDF pipeline alone on
// the same pages; and after the dialog is accepted, until the queue took the jobs, beside
// the silent print of the same PDF bytes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>

#include "app/print/QtSystemPrint.h"
#include "app/printers/WindowPrintDialogs.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "print/CutSheets.h"
#include "print/PrivateCupsd.h"
#include "print/sheets/PrintAdapters.h"
#include "render/SceneBuildSupport.h"
#include "render/output/OutputFormats.h"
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

namespace fs = std::filesystem;

// Measures printing 100 sheets through the system dialog against two floors: making the PDF alone,
// and sending the same PDF silently. A World built on first use sets up a private print queue, the
// label sheet and the windows, and installs the print panel for the process. An iteration runs the
// pipeline, shows the dialog, copies its PDF, accepts it, waits for the result and then prints the
// copy silently. Everything is driven from the GUI thread by pumping events, so the steps must
// keep this order.
constexpr int kSheets = 100;

// Pumps in slices of up to 5 ms and has no time limit; the condition must be one that running
// events can bring about.
void PumpUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Looks the dialog up by class name among the top-level widgets, since the print path hands out no
// pointer to it. A hidden dialog does not count, so a result means it is on screen; null means not
// yet.
QWidget* OpenDialog() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QPrintDialog") && top->isVisible()) {
            return top;
        }
    }
    return nullptr;
}

// The folder is declared first because the styles path needs it during construction, and it is
// destroyed last.
struct World {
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
    test::PrivateCupsd cupsd;
    JsonValue sheet;

    World() {
        ::setenv("XDG_DATA_HOME", folder.filePath("data").toLocal8Bit().constData(), 1);
        // Must follow the change of XDG_DATA_HOME, so that the root lies in the temporary folder,
        // where the benchmark later looks for the dialog's PDF.
        Paths::ResetRootForTesting();
        const std::string queue = cupsd.CaptureFolder() + "/Sheets";
        // The folder is made before a queue points at it. Its mode is set apart, by chmod, because
        // the umask would trim the bits given at creation: with 022 the folder would be 0755.
        fs::create_directories(queue);
        ::chmod(queue.c_str(), 01777);
        cupsd.AddQueue("Sheets", cupsd.CaptureUri() + "/Sheets");
        // Makes the queue the default destination of the private server, the same queue that the
        // silent print names outright.
        cupsd.Tool({"/usr/sbin/lpadmin", "-d", "Sheets"});
        test::Definitions();
        // The sample label's frame alone, as in the sheet print bench: one document holds
        // the 100 sheets.
        sheet = test::CutSheet(test::Keep(test::ReadLabel("sample-label.qx"), {0}));
        styles.SetTheme("Light");
        context.SetDialogHost(&host);
        context.Window(owner, "owner");
        owner.resize(800, 600);
        owner.show();
        QCoreApplication::processEvents();
        SystemPrintPanel::Install(&panel);
    }
    // Runs before the members are destroyed, so the process never keeps a pointer to a panel that
    // has gone.
    ~World() { SystemPrintPanel::Install(nullptr); }

    // Builds a fresh plan of 100 equal pages of 210 × 297 for each call, as the run takes its plan
    // over.
    SoftwarePrintPlan Plan() const {
        PrintPagePlanArray pages(kSheets, PrintPagePlan(210, 297, std::nullopt));
        return SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(pages)));
    }
};

std::unique_ptr<World>& Worlds() {
    static std::unique_ptr<World> world;
    return world;
}

World& TheWorld() {
    if (!Worlds()) {
        Worlds() = std::make_unique<World>();
    }
    return *Worlds();
}

// Stores the result before raising the flag, so a caller that sees done can read printed. Both
// pointers lead to the caller's locals, which must live until then.
Task<void> Drive(Task<bool> show, bool* done, bool* printed) {
    *printed = co_await std::move(show);
    *done = true;
}

// The landed pipeline alone: the same pages into one PDF.
double PipelineAlone(World& world) {
    QElapsedTimer timer;
    timer.start();
    bool ready = false;
    std::future<std::vector<uint8_t>> pdf = OutputFormats::PDFPagesAsync(
        kSheets, [&world](int32_t i) { return test::CutSheetPage(world.sheet, i); }, {},
        [](int32_t) {}, [&ready] { ready = true; });
    // Pumps rather than blocking in get(), so that events posted to this thread can run while the
    // PDF is made; get() is then called after completion was signalled.
    PumpUntil([&ready] { return ready; });
    benchmark::DoNotOptimize(pdf.get().size());
    return timer.nsecsElapsed() / 1e6;
}

void BM_SystemPrint100Sheets(benchmark::State& state) {
    World& world = TheWorld();
    double pipeline = 0, shown = 0, sent = 0, silent = 0;
    for (auto _ : state) {
        pipeline += PipelineAlone(world);

        // Started before the run is put together, so building the plan counts towards the time to
        // show.
        QElapsedTimer timer;
        timer.start();
        PrintAdapters::Run run;
        run.Plan = world.Plan();
        run.PageScene = [&world](int32_t i) { return test::CutSheetPage(world.sheet, i); };
        bool done = false, printed = false;
        DirectPrintProgress::Ui ui{&world.dialogs, static_cast<UiWindow*>(&world.owner), nullptr};
        Start(Drive(PrintAdapters::Show(ui, std::move(run), false), &done, &printed));
        QWidget* dialog = nullptr;
        PumpUntil([&dialog] { return (dialog = OpenDialog()) != nullptr; });
        shown += timer.nsecsElapsed() / 1e6;

        // The bytes the dialog will send, for the floor.
        const fs::path temp = fs::path(world.folder.filePath("data").toStdString()) /
                              "Daduz Dorvane" / "runtime" / "temp";
        const fs::path copy = fs::path(world.folder.path().toStdString()) / "same.pdf";
        // Copied while the dialog is still open and outside both timings. With position 0, rfind
        // tests the start of the name alone: "print-7" matches, "my-print-7" does not. Overwriting
        // is needed from the second iteration on, when same.pdf already exists.
        for (const auto& entry : fs::directory_iterator(temp)) {
            if (entry.path().filename().string().rfind("print-", 0) == 0) {
                fs::copy_file(entry.path() / "pages.pdf", copy,
                              fs::copy_options::overwrite_existing);
            }
        }
        // Drops the time spent on copying, so the next reading starts at the accept.
        timer.restart();
        // The dialog is known here just as a QWidget, so its accept slot is called by name.
        QMetaObject::invokeMethod(dialog, "accept");
        PumpUntil([&done] { return done; });
        sent += timer.nsecsElapsed() / 1e6;
        if (!printed) {
            state.SkipWithError("the queue refused the sheets");
            break;
        }

        timer.restart();
        if (PrintAdapters::PrintSilent(copy.string(), "Sheets", "Sheets", PrintAdapters::kJobTitle,
                                       std::nullopt) != 1) {
            state.SkipWithError("the silent print was refused");
            break;
        }
        silent += timer.nsecsElapsed() / 1e6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["show_ms"] = shown / n;
    state.counters["pipeline_ms"] = pipeline / n;
    state.counters["show_ratio"] = pipeline > 0 ? shown / pipeline : 0;
    state.counters["send_ms"] = sent / n;
    state.counters["silent_ms"] = silent / n;
    state.counters["send_ratio"] = silent > 0 ? sent / silent : 0;
}
BENCHMARK(BM_SystemPrint100Sheets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace daduz

// The World, with its widgets and print server, is released by hand while the application still
// exists; a static left to the end of the process would outlive it.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    daduz::Worlds().reset();
    return 0;
}
