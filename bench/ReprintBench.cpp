// Finding a label in the reprint history: a full marking code searched over 100,000 printed
// labels (each with its title, cached layout text, date, product and code), as the reprint
// window filters its list on each keystroke. Beside it in the same run, the floor: a bare
// substring scan of the same code over the labels' code texts. Goal: under 100 ms.
//
// Opening the history window offscreen over a store of 500,000 printed codes with 10,000
// reprint jobs of ten labels, to its first painted label list, beside the store's own reading of those
// jobs in the same run. Goal: at most 1.3 times the store's reading.
#include <benchmark/benchmark.h>

#include <QWidget>

#include <string>
#include <vector>

#include "CodeStoreFixture.h"
#include "OffscreenWindows.h"
#include "app/output/ReprintWindow.h"
#include "codes/ReprintDocs.h"
#include "output/ReprintSearch.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "ui/qt/windows/QtDialogWindow.h"

using namespace daduz;

namespace {

constexpr int kLabels = 100'000;

const std::vector<ReprintSearch::LocalLabel>& Labels() {
    static const std::vector<ReprintSearch::LocalLabel> labels = [] {
        std::vector<ReprintSearch::LocalLabel> all;
        all.reserve(kLabels);
        for (int i = 0; i < kLabels; ++i) {
            ReprintSearch::LocalLabel label;
            label.Title = "Сыр «Российский» 200 г";
            label.LayoutText = "Сыр «Российский» 200 г · партия " + std::to_string(i / 100);
            label.Date = "28.12.2026";
            label.Products = {"Сыр полутвёрдый"};
            label.Codes = {bench::Code(i % 10, i)};
            all.push_back(std::move(label));
        }
        return all;
    }();
    return labels;
}

// The last label's code: every label is looked at before it is found.
std::string Wanted() { return bench::Code((kLabels - 1) % 10, kLabels - 1); }

void BM_FullCodeSearch(benchmark::State& state) {
    const auto& labels = Labels();
    const std::string code = Wanted();
    size_t found = 0;
    double floorMs = 1e9, searchMs = 1e9;
    for (auto _ : state) {
        floorMs = std::min(floorMs, bench::Seconds([&] {
            size_t hits = 0;
            for (const auto& label : labels)
                for (const auto& c : label.Codes) hits += c.find(code) != std::string::npos;
            benchmark::DoNotOptimize(hits);
        }) * 1000);
        searchMs = std::min(searchMs, bench::Seconds([&] {
            const ReprintSearch::Query query = ReprintSearch::Query::Of(code);
            found = 0;
            for (const auto& label : labels) found += ReprintSearch::Match(query, label);
        }) * 1000);
    }
    if (found != 1) state.SkipWithError("the code was not found once");
    state.counters["labels"] = kLabels;
    state.counters["searchMs"] = searchMs;
    state.counters["floorMs"] = floorMs;
    state.counters["ratio"] = searchMs / floorMs;
    state.counters["goalMs"] = 100;
}
BENCHMARK(BM_FullCodeSearch)->Iterations(5)->Unit(benchmark::kMillisecond);

constexpr int kCodes = 500'000;
constexpr int kJobs = 10'000;

// Every code printed; ten labels a job (a store of ten times as many labels would pass the
// store's file limit), all of one layout snapshot.
void MakeHistory(const HonestCodeStore& store) {
    JsonValue layout = JsonValue::MakeObject();
    layout.Set("title", JsonValue::String("Сыр «Российский» 200 г"));
    layout.Set("elements", JsonValue::MakeArray());
    const std::string doc = ReprintDocs::Save(layout, false);
    auto data = std::make_shared<HonestCodeData>();
    data->Organisation = bench::kInn;
    const uint32_t owner = data->Texts.Intern(bench::kInn);
    for (int p = 0; p < 10; ++p) {
        HonestCodeProduct product;
        product.Gtin = bench::Gtin(p);
        product.Reserve(size_t(kCodes / 10), size_t(kCodes / 10));
        data->Products.push_back(std::move(product));
    }
    const DateTimeOffset now = DateTimeOffset::Now();
    for (int i = 0; i < kCodes; ++i) {
        HonestCodeEntry e;
        e.Code = bench::Code(i % 10, i);
        e.Key = HonestCodeStore::StoredKey(e.Code);
        e.Owner = owner;
        e.State = HonestCodeState::Printed;
        e.PrintedAt = now;
        data->Products[size_t(i % 10)].Add(std::move(e));
    }
    const int perJob = 10;
    for (int j = 0; j < kJobs; ++j) {
        ReprintJob job;
        char id[40];
        std::snprintf(id, sizeof id, "print-%032d", j);
        job.Id = id;
        job.Title = "Задание " + std::to_string(j);
        job.At = now;
        job.Printer = "Label";
        job.Total = perJob;
        for (int k = 0; k < perJob; ++k) {
            ReprintDaduz label;
            label.Position = k + 1;
            label.Doc = doc;
            label.Codes = {{"m", bench::Code((j * perJob + k) % 10, j * perJob + k)}};
            label.At = now;
            job.Labels.push_back(std::move(label));
        }
        data->Reprint.push_back(std::move(job));
    }
    store.WithLock([&] { store.Write(data, false); });
    HonestCodeStore::InvalidateSnapshot();
}

void BM_HistoryWindow500000Codes(benchmark::State& state) {
    bench::OffscreenWorld world;
    const std::string path = Paths::At(ReprintDocs::kCodeStore);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const HonestCodeStore store(path);
    MakeHistory(store);
    HeadlessPrintDialogs dialogs;
    double floorMs = 1e9, openMs = 1e9;
    size_t jobs = 0;
    bool painted = false;
    for (auto _ : state) {
        floorMs = std::min(floorMs, bench::Seconds([&] {
            HonestCodeStore::InvalidateSnapshot();
            jobs = HonestCodeStore(path).Reprints().size();
        }) * 1000);
        ReprintOutput::Context output;
        output.CodeStore = path;
        output.PrinterSettings = Paths::At("runtime/profile/printer-settings.json");
        output.Ui.Dialogs = &dialogs;
        QtDialogWindow* window = nullptr;
        openMs = std::min(openMs, bench::Seconds([&] {
            HonestCodeStore::InvalidateSnapshot();
            Start(ReprintWindow::Show(world.builder, world.owner, output));
            bench::PumpUntil([&] {
                window = ReprintWindow::Open();
                return window && window->isVisible() &&
                       window->findChild<QWidget*>("reprint.label.10") != nullptr;
            });
            painted = window && !window->grab().isNull();
        }) * 1000);
        if (window) window->Close();
        bench::Pump();
    }
    if (jobs != size_t(kJobs) || !painted) state.SkipWithError("the history was not listed");
    state.counters["codes"] = kCodes;
    state.counters["jobs"] = double(jobs);
    state.counters["openMs"] = openMs;
    state.counters["floorMs"] = floorMs;
    state.counters["ratio"] = openMs / floorMs;
    state.counters["goalRatio"] = 1.3;
}
BENCHMARK(BM_HistoryWindow500000Codes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return daduz::bench::OffscreenMain(argc, argv); }
