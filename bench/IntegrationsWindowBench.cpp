// The integrations and marking-codes windows offscreen. The integrations window with 50
// connections (Ozon and 49 further cabinets): a fill of the services table and a re-fill
// after a check wrote a status, beside the floor of the same run: the window kit's table of
// 50 rows of the same controls (icon, three cells, a dot, a state label, two buttons) in a
// shown window of the same size, scrolled the same way.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/integrations/IntegrationsWindow.h"
#include "app/marking/HonestCodesWindow.h"
#include "CodeStoreFixture.h"
#include "OffscreenWindows.h"
#include "codes/HonestFiles.h"
#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "integrations/registry/Integrations.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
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

using bench::Pump;
using bench::PumpFor;
using bench::PumpUntil;

constexpr int kConnections = 50;

double Ms(const std::function<void()>& f) { return bench::Seconds(f) * 1000; }

struct World : bench::OffscreenWorld {
    World() {
        IntegrationStatus status;
        status.Shop = "Магазин";
        IntegrationStatusStore::Default().Write("ozon", status);
        for (int i = 1; i < kConnections; ++i)
            IntegrationStatusStore::Default().Write("ozon~" + std::to_string(1'740'000'000'000 + i), status);
    }
};

// The floor: the same controls as rows of the window kit's table, in a shown window.
double FloorMs(World& world, QWidget& host) {
    return Ms([&] {
        std::vector<std::vector<QWidget*>> rows;
        for (int i = 0; i < kConnections; ++i) {
            const std::string stem = "floor." + std::to_string(i);
            auto* state = new QWidget;
            auto* line = new QHBoxLayout(state);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(new Dot(world.styles, "OkIcon"));
            line->addWidget(world.builder.Daduz(stem + ".state", "Подключено до 01.01.2099"));
            auto* buttons = new QWidget;
            auto* pair = new QHBoxLayout(buttons);
            pair->setContentsMargins(0, 0, 0, 0);
            pair->addWidget(world.builder.Async(stem + ".check", "Проверить", []() -> Task<void> { co_return; }));
            pair->addWidget(world.builder.Async(stem + ".setup", "Настроить", []() -> Task<void> { co_return; }));
            rows.push_back({new TokenIcon(world.styles, "source-market", "Icon", 22), nullptr,
                            WindowKit::Cell(world.builder, stem + ".title", "Ozon · Магазин", ""), nullptr,
                            WindowKit::Cell(world.builder, stem + ".company", "Магазин", ""), nullptr,
                            WindowKit::Cell(world.builder, stem + ".abilities", "товары и отправления", "secondary"),
                            nullptr, state, nullptr, buttons});
        }
        QWidget* table = WindowKit::Table(world.builder, "floor.", "services",
                                          "24,14,354,0,0,14,230,14,*,14,248",
                                          {"", "", "Площадка · кабинет", "", "", "", "Что берём", "", "Состояние"},
                                          rows);
        auto* scroll = new QScrollArea(&host);
        scroll->setWidgetResizable(true);
        scroll->setWidget(table);
        scroll->resize(host.size());
        scroll->show();
        Pump();
        delete scroll;
        Pump();
    });
}

void BM_IntegrationsWindow50Connections(benchmark::State& state) {
    World world;
    IntegrationsWindow window(world.builder, IntegrationStatusStore::Default(), nullptr);
    window.Window().show();
    Pump();
    QWidget host;
    host.resize(window.Window().size());
    host.show();
    Pump();
    IntegrationStatus checked;
    checked.Shop = "Магазин";
    double fill = 0, refill = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        floor += FloorMs(world, host);
        fill += Ms([&] {
            window.Fill();
            Pump();
        });
        // A check of one cabinet wrote its status; the window is filled again.
        checked.CheckedAt = DateTimeOffset::Now();
        IntegrationStatusStore::Default().Write("ozon~" + std::to_string(1'740'000'000'000 + 1 + n % 40), checked);
        refill += Ms([&] {
            window.Fill();
            Pump();
        });
        ++n;
    }
    state.counters["fill_ms"] = fill / n;
    state.counters["refill_ms"] = refill / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["fill_ratio"] = floor > 0 ? fill / floor : 0;
    state.counters["refill_ratio"] = floor > 0 ? refill / floor : 0;
}
BENCHMARK(BM_IntegrationsWindow50Connections)->Unit(benchmark::kMillisecond)->Iterations(10);

// The loop probe: a 5 ms timer whose largest gap is how long the interface loop was busy.
struct LoopProbe {
    QTimer timer;
    QElapsedTimer since;
    double gap = 0;
    LoopProbe() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            gap = std::max(gap, since.nsecsElapsed() / 1e6);
            since.restart();
        });
    }
    void Begin() {
        gap = 0;
        since.restart();
        timer.start();
    }
    double End() {
        timer.stop();
        return gap;
    }
};

// "Коды маркировки" over a store of 500,000 free codes: the loop's longest gap while the
// window opens and reads the store, and during each refresh, beside the same probe on an
// idle loop of this run (the goal is 50 ms); the store reads of the 0.35 s watch with
// nothing changed (the goal is none).
void BM_HonestCodesWindow500000Codes(benchmark::State& state) {
    World world;
    HonestCodeStore::InvalidateSnapshot();
    {
        // One file of the organisation holding every code, as a load of it leaves the store.
        const HonestCodeStore store;
        store.SelectOrganisation(bench::kInn);
        std::vector<std::string> lines;
        lines.reserve(500'000);
        for (int i = 0; i < 500'000; ++i)
            lines.push_back(bench::Code(i % 10, i));
        store.Import("codes.txt", lines, HonestFiles::Source("codes.txt", bench::kInn, "/nowhere/codes.txt"));
        HonestCodeStore::InvalidateSnapshot();
    }
    LoopProbe probe;
    double idle = 0, open = 0, openMs = 0, refresh = 0, refreshMs = 0;
    int64_t watchReads = 0;
    int n = 0, summaries = 0;
    for (auto _ : state) {
        probe.Begin();
        PumpFor(300);
        idle = std::max(idle, probe.End());

        HonestCodeStore::InvalidateSnapshot();
        HonestCodesWindow window(world.builder, HonestCodeStore(), nullptr, nullptr);
        // The ten products of the store and their 500 000 free codes are on screen.
        const auto summaryShown = [&window] {
            for (QWidget* w : window.Window().findChildren<QWidget*>())
                if (auto* label = dynamic_cast<UDaduz*>(w);
                    label && label->isVisibleTo(&window.Window()) && label->Text().starts_with("Товаров: 10") &&
                    label->Text().find("500") != std::string::npos)
                    return true;
            return false;
        };
        QElapsedTimer timer;
        timer.start();
        probe.Begin();
        Start(window.Open(world.owner));
        PumpUntil(summaryShown);
        openMs += timer.nsecsElapsed() / 1e6;
        open = std::max(open, probe.End());
        summaries += summaryShown() ? 1 : 0;

        for (int i = 0; i < 3; ++i) {
            bool again = false;
            timer.restart();
            probe.Begin();
            Start([](HonestCodesWindow& w, bool& done) -> Task<void> {
                co_await w.Refresh();
                done = true;
            }(window, again));
            PumpUntil([&] { return again; });
            refreshMs += timer.nsecsElapsed() / 1e6 / 3;
            refresh = std::max(refresh, probe.End());
        }

        // Three ticks of the watch with the store unchanged.
        const int64_t before = window.StoreReads();
        PumpFor(1200);
        watchReads += window.StoreReads() - before;
        window.Window().Close();
        Pump();
        ++n;
    }
    state.counters["idle_gap_ms"] = idle;
    state.counters["open_gap_ms"] = open;
    state.counters["open_ms"] = openMs / n;
    state.counters["refresh_gap_ms"] = refresh;
    state.counters["refresh_ms"] = refreshMs / n;
    state.counters["watch_reads"] = static_cast<double>(watchReads);
    state.counters["summaries_shown"] = summaries;
}
BENCHMARK(BM_HonestCodesWindow500000Codes)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) { return daduz::bench::OffscreenMain(argc, argv); }
