// The sheet layouts window: opening it to its first paint with 512 own layouts beside the
// same window over an empty library, and the form's diagram of a 100 × 100 layout redrawn
// after each typed value (its frames' 95th percentile) beside painting the bare page
// rectangle. Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "app/templates/ITemplateWindowOwner.h"
#include "app/templates/TemplateDiagramView.h"
#include "app/templates/TemplateWindow.h"
#include "core/base/Executor.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "templates/SheetTemplates.h"
#include "templates/TemplateLibrary.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using bench::Ms;

// Repeated because one handled event can post the next, as when a resize leads to a layout and
// then a paint.
void Settle() {
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

// Returns an actual sample from a sorted copy: 100 samples at 0.95 give index 95, while 20 samples
// give index 19, which is the largest. An empty vector is not allowed.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Keeps only references, so the builder and the library must outlive it, and it must itself
// outlive the window opened over it. The benchmarks pass different libraries through the same
// class, which leaves the library as the only difference between compared windows.
class Owner final : public ITemplateWindowOwner {
  public:
    Owner(UiBuilder& builder, TemplateLibrary& library) : builder_(builder), library_(library) {}
    std::string MeasurementUnits() const override { return "mm"; }
    TemplateLibrary& Templates() override { return library_; }
    UiBuilder& TemplateBuilder() override { return builder_; }
    std::optional<std::string> CommandCaption(const std::string&) override { return std::nullopt; }

  private:
    UiBuilder& builder_;
    TemplateLibrary& library_;
};

// Declaration order is construction order: styles use folder and timers, builder uses context and
// styles, and dialogs use builder. The owner window comes last, so it would be destroyed before
// the objects it is registered with.
struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs dialogs{builder};
    QtWindow owner;
    World() {
        styles.SetTheme("Light");
        context.SetDialogHost(&dialogs);
        const std::string home = folder.path().toStdString();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        // The variables are redirected first and the root reset after them, before Profile asks
        // for a path under that root.
        Paths::ResetRootForTesting();
        // Definitions and document checks are set up here because the benchmarks call Shared
        // first, and only then build libraries and layouts. The empty handler drops diagnostic
        // records.
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        DocumentsHost::Configure([](const DiagnosticRecord&) {}, &CompleteValues::Validate);
        context.Window(owner, "bench-owner");
        owner.resize(1200, 800);
        owner.show();
        Settle();
    }
    // A separate name for each library keeps their folders apart, so the layouts stored for one
    // benchmark cannot turn up in the library that is meant to be empty.
    std::string Profile(const std::string& name) {
        const std::string profile = Paths::Root() + "/runtime/" + name;
        std::filesystem::create_directories(profile);
        return profile;
    }
};

World& Shared() {
    static World* world = new World;
    return *world;
}

// An own layout of columns × rows cells of 2 × 2.9 mm on A4.
JsonValue Layout(int columns, int rows) {
    JsonValue record = SheetTemplates::NewLayout(nullptr, nullptr);
    // A reference into record, so the changes below edit the layout itself. With 100 × 100 cells
    // the sheet needs 100 × 2 + 2 = 202 mm across and 100 × 2.9 + 2 = 292 mm down, which fits the
    // 210 × 297 mm of A4.
    JsonValue& sheet = *record.Find("sheet");
    sheet.Set("cellWidthMM", JsonValue::Number(2));
    sheet.Set("cellHeightMM", JsonValue::Number(2.9));
    sheet.Set("columns", JsonValue::Integer(columns));
    sheet.Set("rows", JsonValue::Integer(rows));
    for (const char* margin : {"marginLeftMM", "marginRightMM", "marginTopMM", "marginBottomMM"})
        sheet.Set(margin, JsonValue::Integer(1));
    // Derived from the sheet, so it has to come after all the sizes, counts and margins are set;
    // otherwise it would describe the earlier sheet.
    record.Find("document")->Set("daduz", SheetTemplates::SheetDaduz(sheet));
    return record;
}

TemplateWindow* Shown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TemplateWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// Opens the window over the library, to its first paint; the milliseconds it took.
double OpenToFirstPaint(World& w, TemplateLibrary& library, std::optional<std::string> selected) {
    // Lives until this function returns, which is why the window is closed and its events are
    // handled before the return.
    Owner owner(w.builder, library);
    const double ms = Ms([&] {
        Start(TemplateWindow::Choose(owner, w.owner, selected));
        while (!Shown())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // Inside the timing, so work the window puts off until after it becomes visible is counted
        // before the grab renders it.
        Settle();
        (void)Shown()->grab();
    });
    Shown()->Close();
    Settle();
    return ms;
}

void BM_OpenWith512OwnLayouts(benchmark::State& state) {
    World& w = Shared();
    TemplateLibrary empty(w.Profile("profile-empty"));
    TemplateLibrary full(w.Profile("profile-512"));
    // The 512 entries are copies of one 3 × 7 layout. They are stored before the loop, so filling
    // the library is not part of the opening time.
    full.CopyMany(std::vector<JsonValue>(512, Layout(3, 7)));
    double open = 0, floor = 0;
    for (auto _ : state) {
        // Each of the three iterations overwrites both figures, so the counters show the last one,
        // after the earlier openings have done any first-time work.
        floor = OpenToFirstPaint(w, empty, std::nullopt);
        open = OpenToFirstPaint(w, full, std::nullopt);
    }
    state.counters["open_512_ms"] = open;
    state.counters["floor_empty_ms"] = floor;
    state.counters["ratio_open_to_floor"] = open / floor;
}
BENCHMARK(BM_OpenWith512OwnLayouts)->Iterations(3)->Unit(benchmark::kMillisecond);

// The bare page: one white rectangle with its outline, where the diagram draws its page.
class BarePage final : public QWidget {
  public:
    QRectF page;

  protected:
    // Uses the widget's own coordinates, so page must be set before the window is shown. It does
    // the least painting that still covers the same area, which makes it the floor for the
    // diagram.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(page, Qt::white);
        painter.setPen(QPen(QColor(173, 216, 254), 1));
        painter.drawRect(page);
    }
};

void BM_DiagramWhileTyping(benchmark::State& state) {
    World& w = Shared();
    TemplateLibrary library(w.Profile("profile-grid"));
    const JsonValue grid = Layout(100, 100);
    // Stored before the window opens, because the window is asked to select this layout by its id.
    library.Put(grid, nullptr);
    Owner owner(w.builder, library);
    Start(TemplateWindow::Choose(owner, w.owner, std::optional<std::string>(grid.Find("id")->AsString())));
    while (!Shown())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Settle();
    TemplateWindow& window = *Shown();
    // The offscreen screen is small: the window at the size it opens with on a desktop.
    window.resize(1480, 940);
    // Lets the new size reach the child widgets, since the bare page copies the diagram's size
    // below.
    Settle();
    TemplateDiagramView& diagram = *window.Diagram();
    UField& margin = *window.Field("marginLeftMM");
    std::vector<double> frames, floors;
    BarePage bare;
    bare.resize(diagram.size());
    // Without a shape, front() below would have nothing to return and the count of shapes less one
    // would wrap around, so the benchmark stops with an error before its loop.
    if (diagram.Drawing().Shapes.empty()) {
        state.SkipWithError(("the diagram draws nothing: " + window.ErrorLine()->Text() + " " +
                             std::to_string(diagram.width()) + "x" + std::to_string(diagram.height()))
                                .c_str());
        return;
    }
    bare.page = [&] {
        // Holds the drawing by value so that the reference to its first shape, the page, stays
        // valid until the rectangle is built.
        const TemplateDiagram::Drawing drawing = diagram.Drawing();
        const TemplateDiagram::Shape& page = drawing.Shapes.front();
        return QRectF(page.X, page.Y, page.Width, page.Height);
    }();
    bare.show();
    Settle();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            // The two values alternate so that each step changes the text: the margin starts at 1,
            // step 0 types 1,5 and step 1 types 1 again. Typing the same text twice might leave
            // nothing to redraw.
            const std::string typed = i % 2 == 0 ? "1,5" : "1";
            // One frame covers both the reaction to the text and the painting, because repaint
            // paints before it returns.
            frames.push_back(Ms([&] {
                margin.SetText(typed);
                diagram.repaint();
            }));
            floors.push_back(Ms([&] { bare.repaint(); }));
        }
    }
    // A second, shorter run splits the frame into the text change and the paint, to show which of
    // them dominates. The loop above ends on 1, so this one begins with 1,5 to make its first step
    // a change too.
    std::vector<double> paints, updates;
    for (int i = 0; i < 20; ++i) {
        updates.push_back(Ms([&] { margin.SetText(i % 2 ? "1" : "1,5"); }));
        paints.push_back(Ms([&] { diagram.repaint(); }));
    }
    state.counters["update_p95_ms"] = Percentile(updates, 0.95);
    state.counters["paint_p95_ms"] = Percentile(paints, 0.95);
    const double p95 = Percentile(frames, 0.95), floorP95 = Percentile(floors, 0.95);
    state.counters["frame_p95_ms"] = p95;
    state.counters["floor_p95_ms"] = floorP95;
    state.counters["ratio_p95_to_floor"] = p95 / floorP95;
    // Leaves out the page, which is the first shape: 10,001 shapes would give 10,000 cells.
    state.counters["cells_drawn"] = static_cast<double>(diagram.Drawing().Shapes.size() - 1);
    // The window goes before the local owner and library it was opened over.
    window.Close();
    Settle();
}
BENCHMARK(BM_DiagramWhileTyping)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable is set before this because Qt reads it on construction. The final 0
    // keeps a value the caller has already set, so the benchmark can also run on a real display.
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
