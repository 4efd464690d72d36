// The shipment screen of a shop with 5,000 shipments: its first build and the rebuild after
// one shipment's switch changed, median and 95th percentile, against the landed table
// viewport showing the same rows in four columns (its first fill, and a fill again as the
// floor of a rebuild). Only the rows in view are widgets in either.
#include <benchmark/benchmark.h>

#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "OffscreenWindows.h"
#include "app/queue/PrintMode.h"
#include "app/queue/ShipScreen.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "queue/ShipmentList.h"
#include "ui/qt/controls/DataTableViewport.h"

namespace daduz {
namespace {

using bench::Ms;
using bench::Pump;

constexpr int kShipments = 5'000;
constexpr int kSteps = 40;
const std::string kShop = "wildberries";

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

std::vector<IntegrationShipment> Shipments() {
    std::vector<IntegrationShipment> list;
    for (int i = 0; i < kShipments; ++i) {
        IntegrationShipment shipment;
        shipment.Id = std::to_string(100000 + i);
        shipment.Title = "Товар " + std::to_string(i);
        shipment.State = "new";
        shipment.Articles = "A-" + std::to_string(i);
        list.push_back(std::move(shipment));
    }
    return list;
}

void BM_ShipmentScreenRebuild(benchmark::State& state) {
    double first = 0, floorFirst = 0;
    std::vector<double> rebuilds, floors;
    for (auto _ : state) {
        bench::OffscreenWorld world;
        IntegrationStatus status;
        status.Shop = "Лавка";
        IntegrationStatusStore::Default().Write(kShop, status);
        PrintModeHost host;
        host.Builder = &world.builder;
        host.Main = &world.owner;
        host.DocumentOpen = [] { return true; };
        host.Tabs = [] { return std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>>{}; };
        auto mode = std::make_unique<PrintMode>(std::move(host));
        ShipScreen::Host ships;
        ships.Builder = &world.builder;
        ships.Mode = mode.get();
        ships.Shops = [] { return std::vector<std::string>{kShop}; };
        ShipPrint::Host print;
        print.Targets = [] { return std::vector<PrintTarget>(); };
        auto screen = std::make_unique<ShipScreen>(std::move(ships), std::move(print));
        ShipScreen* made = screen.get();
        mode->BuildShipments = [made] { return made->Build(); };
        mode->ShipSources = [made] { return made->Sources(); };
        screen->State().Lists.ShipKeep(kShop, Shipments());
        screen->State().Range = ShipRange::All;
        mode->State().source = "ship:" + kShop;
        first = Ms([&] {
            mode->Toggle();
            Pump();
        });
        Pump();
        QWidget* shown = mode->Screen();
        for (int step = 0; step < kSteps; ++step) {
            const std::string key = ShipmentList::ShipId(kShop, std::to_string(100000 + step % 8));
            rebuilds.push_back(Ms([&] {
                mode->State().switches[key] = step % 2 == 1;
                mode->BuildQueue();
                shown->repaint();
            }));
        }
        mode->Toggle();
        Pump();
        if (mode->State().source != "ship:" + kShop)
            state.SkipWithError("the shipment screen was not shown");
        mode->BuildShipments = nullptr;
        mode->ShipSources = nullptr;
        screen.reset();

        // The floor: the viewport alone over the same rows.
        const std::vector<IntegrationShipment> list = Shipments();
        QtWindow bare;
        world.context.Window(bare, "bench-bare");
        bare.resize(1000, 700);
        bare.show();
        auto* fill = new QVBoxLayout(&bare);
        DataTableViewport* plain = nullptr;
        auto set = [&] {
            plain->Set(
                kShipments, {250, 130, 240, 180},
                [](const std::vector<DataTableColumn>& cols) {
                    auto* head = new QWidget;
                    for (const DataTableColumn& c : cols)
                        DataRowLayout::AddCell(head, "c", c, 54);
                    return head;
                },
                [&list](int32_t r, const std::vector<DataTableColumn>& cols) {
                    const IntegrationShipment& s = list[static_cast<size_t>(r)];
                    const std::string cells[] = {s.Id, "—", s.Title, s.Articles};
                    auto* row = new QWidget;
                    for (const DataTableColumn& c : cols)
                        DataRowLayout::AddCell(row, cells[c.Index % 4], c, 54);
                    return row;
                },
                [](const auto&, const auto&) {});
        };
        floorFirst = Ms([&] {
            plain = new DataTableViewport(world.builder, "bench.bare", true, 0, 70, 54);
            fill->addWidget(plain);
            set();
            Pump();
        });
        for (int step = 0; step < kSteps; ++step)
            floors.push_back(Ms([&] {
                set();
                bare.repaint();
            }));
        bare.Close();
        Pump();
        mode.reset();
    }
    state.counters["first_build_ms"] = first;
    state.counters["floor_first_ms"] = floorFirst;
    state.counters["ratio_first_to_floor"] = first / floorFirst;
    state.counters["rebuild_p95_ms"] = Percentile(rebuilds, 0.95);
    state.counters["rebuild_median_ms"] = Percentile(rebuilds, 0.5);
    state.counters["floor_rebuild_p95_ms"] = Percentile(floors, 0.95);
    state.counters["ratio_rebuild_p95_to_floor"] = Percentile(rebuilds, 0.95) / Percentile(floors, 0.95);
}
BENCHMARK(BM_ShipmentScreenRebuild)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    return daduz::bench::OffscreenMain(argc, argv);
}
