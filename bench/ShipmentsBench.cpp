// The shipment screen of a shop with 5,000 shipments: its first build and the rebuild after
// one shipment's switch changed, median and 95th percentile, against the landed table
// viewport showing the same rows in four columns (its first fill, and a fill again as the
// floor of a rebuild). Only the rows in view are widgets in either. Then 1,000 single-page
// shipments whose pages were fetched before sent through the shipments' send to a private
// cupsd queue on a loopback listener, beside the same rasters, fitted beforehand, through
// the label printer run; pacing is off.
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
#include "core/base/FileBytes.h"
#include "core/document/Program.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/print/IntegrationDaduzPrint.h"
#include "print/LoopbackListener.h"
#include "print/NoPacingTimer.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "queue/ShipmentList.h"
#include "ui/qt/controls/DataTableViewport.h"

namespace daduz {
namespace {

using bench::Ms;
using bench::Pump;

// The same count feeds the screen and the floor's viewport, so their ratio compares equal row
// counts. The viewport's row callback is told it has this many rows and indexes its list with
// them.
constexpr int kShipments = 5'000;
// Samples taken per run for both the rebuild and the floor; the percentiles are drawn from these,
// since the benchmark itself iterates once.
constexpr int kSteps = 40;
const std::string kShop = "wildberries";

// Sorts its own copy and picks index p * size, cut down to a whole number and clamped to the last
// element, with no interpolation. With 40 samples, 0.95 gives index 38, the second slowest, and
// 0.5 gives index 20. The vector must not be empty, as there would be no element to return.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Builds the same list on each call, with ids 100000 to 104999, so the screen and the bare
// viewport can each take their own copy and still show the same rows.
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
        host.LabelOpen = [] { return true; };
        host.Tabs = [] {
            return std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>>{};
        };
        auto mode = std::make_unique<PrintMode>(std::move(host));
        ShipScreen::Host ships;
        ships.Builder = &world.builder;
        // The screen holds a plain pointer to the mode, so the mode has to outlive it; that is why
        // the screen is reset first further down.
        ships.Mode = mode.get();
        ships.Shops = [] { return std::vector<std::string>{kShop}; };
        ShipPrint::Host print;
        print.Targets = [] { return std::vector<PrintTarget>(); };
        auto screen = std::make_unique<ShipScreen>(std::move(ships), std::move(print));
        // The two callbacks below belong to the mode but call into the screen through this plain
        // pointer, which owns nothing. They must be cleared before the screen is destroyed.
        ShipScreen* made = screen.get();
        mode->BuildShipments = [made] { return made->Build(); };
        mode->ShipSources = [made] { return made->Sources(); };
        // The list, the range and the source are put in place before the mode is toggled, so the
        // first timed build already has all the rows to deal with.
        screen->State().Lists.ShipKeep(kShop, Shipments());
        screen->State().Range = ShipRange::All;
        mode->State().source = "ship:" + kShop;
        first = Ms([&] {
            mode->Toggle();
            Pump();
        });
        // Pumped once more outside the timer, so that work left over from the first build is not
        // charged to the first rebuild.
        Pump();
        QWidget* shown = mode->Screen();
        for (int step = 0; step < kSteps; ++step) {
            const std::string key = ShipmentList::ShipId(kShop, std::to_string(100000 + step % 8));
            // The timed part runs from the switch assignment to the finished paint: repaint()
            // draws at once, where update() would only schedule drawing for after the timer had
            // stopped.
            rebuilds.push_back(Ms([&] {
                mode->State().switches[key] = step % 2 == 1;
                mode->BuildQueue();
                shown->repaint();
            }));
        }
        mode->Toggle();
        Pump();
        // If the mode had moved to another source, the times above would belong to a different
        // screen, so the run is reported as an error.
        if (mode->State().source != "ship:" + kShop)
            state.SkipWithError("the shipment screen was not shown");
        // Both callbacks capture the raw screen pointer, so they go before the screen does; the
        // mode itself lives on until the floor has been measured.
        mode->BuildShipments = nullptr;
        mode->ShipSources = nullptr;
        screen.reset();

        // The floor: the viewport alone over the same rows.
        const std::vector<IntegrationShipment> list = Shipments();
        // Declared after the list on purpose: locals are destroyed in reverse order, so the window
        // and the viewport inside it are gone before the rows that the row callback holds by
        // reference.
        QtWindow bare;
        world.context.Window(bare, "bench-bare");
        bare.resize(1000, 700);
        bare.show();
        auto* fill = new QVBoxLayout(&bare);
        DataTableViewport* plain = nullptr;
        // Captures the viewport pointer by reference while it is still null. It may only be called
        // once the pointer has been assigned, which the first timed block does just before its
        // call.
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
                    // The remainder keeps the index inside the four cells, in the order id, dash,
                    // title, articles.
                    for (const DataTableColumn& c : cols)
                        DataRowLayout::AddCell(row, cells[c.Index % 4], c, 54);
                    return row;
                },
                [](const auto&, const auto&) {});
        };
        // Covers creating the viewport, adding it to the layout, the fill and the pump, to match
        // the screen's first build, which is also timed from nothing to pumped.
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
    // Compares the two 95th percentiles, not step with step: 12 ms against 4 ms gives 3, meaning
    // the screen's rebuild takes three times as long as a plain refill.
    state.counters["ratio_rebuild_p95_to_floor"] =
        Percentile(rebuilds, 0.95) / Percentile(floors, 0.95);
}
BENCHMARK(BM_ShipmentScreenRebuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// The label printer behind a loopback listener, and 1,000 one-page shipments already
// fetched (a sticker without a marking code, so each prints again).
struct SendRig {
    // Members are built from the top down and destroyed from the bottom up: the listener exists
    // before the cupsd queue that points at its address, and outlasts it at the end.
    bench::OffscreenWorld world;
    test::LoopbackListener listener{test::LoopbackListener::Mode::Read, 0, false};
    test::PrivateCupsd cupsd;
    test::NoPacing timer;
    HeadlessPrintDialogs dialogs;
    PrintTarget target;
    IntegrationDaduzPrint::Pages page;
    std::vector<std::string> ids;
    SendRig() {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        cupsd.AddQueue("Bench", listener.Uri());
        target.Printer.Queue = "Bench";
        target.Printer.DisplayName = "Bench";
        target.Printer.DeviceUri = listener.Uri();
        target.Direct = true;
        DaduzPrinterProfile profile;
        profile.Id = "bench";
        profile.Revision = 1;
        profile.Dpi = 203;
        profile.DaduzWidthMm = 58;
        profile.DaduzHeightMm = 40;
        profile.Language = PrinterLanguage::Tspl;
        profile.Media = MediaSensing::Gap;
        profile.GapMm = 2;
        profile.SpeedIps = 8;
        profile.Density = 8;
        target.Saved = profile;
        // The picture matches the label dot for dot: 58 mm at 203 dpi is 58 / 25.4 * 203 ≈ 464
        // dots, and 40 mm is about 320.
        const std::string plain = world.folder.filePath("plain.png").toStdString();
        bench::Sh("convert -size 464x320 xc:white -fill black -draw 'rectangle 40,40 420,280' " +
                  bench::Quote(plain));
        const IntegrationDaduzFile one =
            IntegrationDaduzFile::Single(FileBytes::ReadAll(plain, 1 << 24), "png")
                .WithPartSizeMm(IntegrationDaduzFile::SizeMm{58, 40});
        // Captured once; the benchmarks below reuse this page for every id, so capturing is in
        // none of their times.
        page = IntegrationDaduzPrint::CapturePagesNow(one, "WB", {});
        for (int i = 0; i < 1000; ++i) {
            ids.push_back(std::to_string(200000 + i));
        }
    }
    // Hands out pointers to the rig's own members, so the result must not be used after the rig is
    // gone.
    DirectPrintProgress::Ui Ui() { return {&dialogs, nullptr, &timer}; }
};

// Built on the first call and shared by the three send benchmarks. Each calls it before its timer
// starts, so starting cupsd and making the page are not measured.
SendRig& Rig() {
    static SendRig rig;
    return rig;
}

void BM_Floor_SendFittedRasters(benchmark::State& state) {
    SendRig& rig = Rig();
    double ms = 0;
    for (auto _ : state) {
        ms = Ms([&] {
            const DaduzPrinterRoute route = PrintTarget::Route(rig.target, 58, 40);
            // The page is fitted once and the raster copied for each id, within the timed block.
            // The label callback shares ownership of the vector, so the rasters last as long as
            // the job can ask for them.
            auto rasters = std::make_shared<std::vector<MonoRaster>>(
                rig.ids.size(), IntegrationDaduzPrint::FitPage(*rig.page[0], route.Profile));
            DirectPrintProgress::Job job;
            job.Route = route;
            job.Count = int32_t(rig.ids.size());
            job.Kind = "integration";
            job.Label = [rasters, route](int32_t i, bool first) {
                return DaduzPrinterRoute::Commands(route, (*rasters)[size_t(i)], first, 1);
            };
            WorkQueue loop;
            const DirectPrintProgress::Result result =
                RunToEnd(loop, DirectPrintProgress::RunCommands(rig.Ui(), job));
            // A run counts only if it reports no problem and hands over every label; a short count
            // without a problem is an error too, with an empty reason.
            if (result.Problem || result.Handed != job.Count) {
                state.SkipWithError(
                    ("the floor did not send: " + result.Problem.value_or("")).c_str());
            }
        });
    }
    // The two benchmarks below divide by this entry, so this one has to run first; benchmarks run
    // in the order they are registered.
    bench::Floors()["send"] = ms;
    state.counters["ms"] = ms;
    state.counters["labels_per_s"] = 1000.0 * double(rig.ids.size()) / ms;
}
BENCHMARK(BM_Floor_SendFittedRasters)->Iterations(1)->Unit(benchmark::kMillisecond);

// The marketplace print alone over the same pages and shipment keys: what the send adds
// to it is the fetch look-ups and the keys.
void BM_PrintPagesWithKeys1000(benchmark::State& state) {
    SendRig& rig = Rig();
    double ms = 0;
    for (auto _ : state) {
        // Pages and keys run in parallel: entry i of each belongs to id i. Both are prepared
        // before the timer, leaving only the route and the print inside it.
        IntegrationDaduzPrint::Pages pages(rig.ids.size(), rig.page[0]);
        std::vector<std::optional<std::string>> keys;
        for (const std::string& id : rig.ids) {
            keys.push_back(ShipmentList::ShipId(kShop, id));
        }
        ms = Ms([&] {
            WorkQueue loop;
            const DirectPrintProgress::Result result = RunToEnd(
                loop, IntegrationDaduzPrint::PrintPages(
                          rig.Ui(), PrintTarget::Route(rig.target, 58, 40), pages, "WB", keys));
            if (result.Problem || result.Handed != int32_t(pages.size())) {
                state.SkipWithError(
                    ("the print did not send: " + result.Problem.value_or("")).c_str());
            }
        });
    }
    state.counters["ms"] = ms;
    // Above 1 is faster than the floor: a floor of 400 ms against 500 ms here gives 0.8.
    state.counters["speed_to_floor"] = bench::Floors()["send"] / ms;
}
BENCHMARK(BM_PrintPagesWithKeys1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ShipSend1000(benchmark::State& state) {
    SendRig& rig = Rig();
    double ms = 0;
    size_t sent = 0;
    bool once = true;
    for (auto _ : state) {
        // Fresh state for each iteration, with the pages put in ahead of the send so that the send
        // finds them already fetched. It is declared before the print that refers to it, and so
        // outlives it.
        ShipState ships;
        for (const std::string& id : rig.ids) {
            ships.Fetches.KeepForTesting(kShop, id, rig.page);
        }
        ShipPrint::Host host;
        host.Target = [&rig](ShipLabelSize) { return std::optional<PrintTarget>(rig.target); };
        host.Ui = [&rig] { return rig.Ui(); };
        ShipPrint print(ships, std::move(host));
        ms = Ms([&] {
            WorkQueue loop;
            sent = RunToEnd(loop, print.ShipSend(kShop, rig.ids, 1));
        });
        // Another view asking for the same shipments gets the very pages, with no fetch.
        WorkQueue loop;
        const ShipFetches::Pages again =
            RunToEnd(loop, ships.Fetches.ShipmentPages(kShop, rig.ids));
        for (const auto& each : again) {
            // Compares with the rig's own page entry, and one mismatch keeps the flag false for
            // the rest of the run.
            once = once && each == rig.page[0];
        }
    }
    if (sent != rig.ids.size()) {
        state.SkipWithError("not every shipment was sent");
    }
    state.counters["ms"] = ms;
    state.counters["labels_per_s"] = 1000.0 * double(rig.ids.size()) / ms;
    state.counters["pages_fetched_once"] = once ? 1 : 0;
    // Labels per second against the floor's: the floor's time over ours.
    state.counters["speed_to_floor"] = bench::Floors()["send"] / ms;
}
BENCHMARK(BM_ShipSend1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    return daduz::bench::OffscreenMain(argc, argv);
}
