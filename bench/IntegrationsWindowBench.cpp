// The integrations window offscreen with 50 connections (Ozon and 49 further cabinets): a
// fill of the services table, beside the floor of the same run, 50 rows of the same
// controls (icon, three cells, a dot, a state label, two buttons) laid out by hand.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>

#include "app/integrations/IntegrationsWindow.h"
#include "BenchMeasures.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "integrations/registry/Integrations.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {
namespace {

constexpr int kConnections = 50;

void Pump() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct World {
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles{
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, UiClock::System(), timers, nullptr}};
    QtDialogs host{builder};

    World() {
        ::setenv("HOME", folder.path().toStdString().c_str(), 1);
        ::setenv("XDG_DATA_HOME", folder.filePath("data").toStdString().c_str(), 1);
        Paths::ResetRootForTesting();
        styles.SetTheme("Light");
        context.SetDialogHost(&host);
        IntegrationStatus status;
        status.Shop = "Магазин";
        IntegrationStatusStore::Default().Write("ozon", status);
        for (int i = 1; i < kConnections; ++i)
            IntegrationStatusStore::Default().Write("ozon~" + std::to_string(1'740'000'000'000 + i), status);
    }
};

// The floor: the same controls in rows of a plain stack.
double FloorMs(World& world, QWidget* host) {
    return bench::Ms([&] {
        auto* panel = new QWidget(host);
        auto* rows = new QVBoxLayout(panel);
        for (int i = 0; i < kConnections; ++i) {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            const std::string stem = "floor." + std::to_string(i);
            line->addWidget(new TokenIcon(world.styles, "source-market", "Icon", 22));
            line->addWidget(WindowKit::Cell(world.builder, stem + ".title", "Ozon · Магазин", ""));
            line->addWidget(WindowKit::Cell(world.builder, stem + ".abilities", "товары и отправления", "secondary"));
            line->addWidget(new Dot(world.styles, "OkIcon"));
            line->addWidget(world.builder.Daduz(stem + ".state", "Подключено"));
            line->addWidget(world.builder.Async(stem + ".check", "Проверить", []() -> Task<void> { co_return; }));
            line->addWidget(world.builder.Async(stem + ".setup", "Настроить", []() -> Task<void> { co_return; }));
            rows->addWidget(row);
            rows->addWidget(DesignKit::RowLine(world.styles, 0, 0));
        }
        panel->show();
        panel->adjustSize();
        Pump();
        delete panel;
    });
}

void BM_IntegrationsWindow50Connections(benchmark::State& state) {
    World world;
    IntegrationsWindow window(world.builder, IntegrationStatusStore::Default(), nullptr);
    window.Window().show();
    Pump();
    QWidget host;
    double fill = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        floor += FloorMs(world, &host);
        fill += bench::Ms([&] {
            window.Fill();
            Pump();
        });
        ++n;
    }
    state.counters["fill_ms"] = fill / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["fill_ratio"] = floor > 0 ? fill / floor : 0;
}
BENCHMARK(BM_IntegrationsWindow50Connections)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    daduz::UiApplication app(argc, argv);
    daduz::Executor::Scope queue(daduz::QtExecutor::Interface());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
