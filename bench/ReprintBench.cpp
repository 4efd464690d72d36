// Finding a label in the reprint history: a full marking code searched over 100,000 printed
// labels (each with its title, cached layout text, date, product and code), as the reprint
// window filters its list on each keystroke. Beside it in the same run, the floor: a bare
// substring scan of the same code over the labels' code texts. Goal: under 100 ms.
//
// Opening the history window offscreen over a store of 500,000 printed codes with 10,000
// reprint jobs of ten labels, to its first painted label list, beside the store's own reading of those
// jobs in the same run, with the longest wait of the interface loop meanwhile. Goals: at most
// 1.3 times the store's reading; the loop answers within 16 ms.
//
// Resuming an interrupted 10,000-label counter job on a network label printer (a listener
// on 127.0.0.1 behind a private cupsd's socket:// queue, pacing off), labels a second to
// the last byte at the printer, beside the same labels sent by the direct print chain in
// the same run, on all cores; and the longest wait of the interface loop meanwhile. Goals:
// at least 0.9 times the direct chain's rate; the loop answers within 16 ms (the labels are built on the pool).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include <atomic>
#include <thread>

#include "BenchDaduzPrinter.h"
#include "CodeStoreFixture.h"
#include "OffscreenWindows.h"
#include "app/output/ReprintWindow.h"
#include "codes/ReprintDocs.h"
#include "core/base/FileBytes.h"
#include "core/culture/PrintClock.h"
#include "core/document/Program.h"
#include "output/OutputScene.h"
#include "output/PrintJobResume.h"
#include "output/ReprintSearch.h"
#include "print/LoopbackListener.h"
#include "print/NoPacingTimer.h"
#include "print/PrivateCupsd.h"
#include "print/runs/DirectPrintProgress.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/transport/PrintJournal.h"
#include "render/build/SceneBuilder.h"
#include "render/text/TextShaper.h"
#include "render/text/TextShaperPool.h"
#include "ui/model/appearance/UiContracts.h"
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
    // The program opens this window from its main window, whose texts have long filled the
    // toolkit's font database and whose controls made the table of what each kind of
    // control may be styled with: so does the benchmark, before it measures.
    {
        QLineEdit warm("Поиск");
        warm.show();
        QCoreApplication::processEvents();
        UiContracts::For("caption");
    }
    double floorMs = 1e9, openMs = 1e9, gapMs = 0;
    size_t jobs = 0;
    bool painted = false;
    // The longest the loop went unanswered while the window opened: a 1 ms timer's gaps.
    QTimer probe;
    auto last = bench::Clock::now();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = bench::Clock::now();
        gapMs = std::max(gapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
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
            last = bench::Clock::now();
            probe.start(1);
            Start(ReprintWindow::Show(world.builder, world.owner, output));
            bench::PumpUntil([&] {
                window = ReprintWindow::Open();
                return window && window->isVisible() &&
                       window->findChild<QWidget*>("reprint.label.10") != nullptr;
            });
            painted = window && !window->grab().isNull();
        }) * 1000);
        // The first tick after a wait records it, also when the window came at once; outside
        // the timed open, which it would lengthen.
        bench::PumpFor(5);
        probe.stop();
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
    state.counters["loop_worst_ms"] = gapMs;
    state.counters["loop_goal_ms"] = 16;
}
BENCHMARK(BM_HistoryWindow500000Codes)->Iterations(3)->Unit(benchmark::kMillisecond);

// How late the loop runs a task posted to it every 5 ms, at worst.
class LoopProbe {
  public:
    explicit LoopProbe(WorkQueue& queue) : queue_(queue), thread_([this] { Post(); }) {}
    ~LoopProbe() {
        over_ = true;
        thread_.join();
    }
    double WorstMs() const { return worst_.load() / 1e6; }

  private:
    void Post() {
        while (!over_) {
            auto sent = std::make_shared<std::atomic<bool>>(false);
            const auto at = bench::Clock::now();
            queue_.Post([this, at, sent] {
                const auto late = std::chrono::duration_cast<std::chrono::nanoseconds>(bench::Clock::now() - at).count();
                int64_t seen = worst_.load();
                while (late > seen && !worst_.compare_exchange_weak(seen, late)) {
                }
                *sent = true;
            });
            while (!*sent && !over_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    WorkQueue& queue_;
    std::atomic<bool> over_{false};
    std::atomic<int64_t> worst_{0};
    std::thread thread_;
};

constexpr const char* kQueue = "Bench";
constexpr int kResumed = 10'000;

// The bytes the print journal of this data root says went to the printer.
size_t JournalBytes() {
    size_t bytes = 0;
    for (const JsonValue& line : PrintJournal::InProfile().Recent(5'000))
        bytes += size_t(line.Find("bytes")->ToInt64().value_or(0));
    return bytes;
}

void BM_Resume10000CounterLabels(benchmark::State& state) {
    QTemporaryDir home;
    ::setenv("HOME", home.path().toStdString().c_str(), 1);
    test::PrivateCupsd cupsd;
    test::LoopbackListener listener{test::LoopbackListener::Mode::Read, 0, false};
    cupsd.AddQueue(kQueue, listener.Uri());
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    const std::string sample = std::string(DADUZ_TEST_DATA) + "/sample-label.qx";
    const JsonValue doc = JsonReader::Parse(FileBytes::ReadAll(sample, 64u << 20));
    const DaduzPrinterRoute route{kQueue, kQueue, bench::NetworkLabelProfile(), false};
    test::NoPacing timer;
    double resumeRate = 0, directRate = 0, worstMs = 0, directWorstMs = 0;
    bool done = true;
    for (auto _ : state) {
        // Each run has a data root of its own, so its journal lists only its jobs.
        const std::string data = cupsd.Root() + "/data-" + std::to_string(bench::Clock::now().time_since_epoch().count());
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        Paths::ResetRootForTesting();
        const std::string jobs = Paths::At("runtime/profile/print-jobs");
        std::filesystem::create_directories(jobs);
        const std::string make = "python3 '" + std::string(DADUZ_TEST_DATA) + "/print/make_job.py' --label '" +
                                 sample + "' --queue " + kQueue + " --total " + std::to_string(kResumed) +
                                 " --reserved --id r1 > '" + jobs + "/job-r1.json'";
        if (std::system(make.c_str()) != 0) {
            state.SkipWithError("no job file");
            return;
        }
        WorkQueue queue;
        Executor::Scope scope(queue);
        HeadlessPrintDialogs dialogs;
        dialogs.Answer({"resume"});
        auto context = std::make_shared<PrintJobResume::Context>(PrintJobResume::Context{
            PrintJobStore(jobs), Paths::At(ReprintDocs::kCodeStore),
            FieldCounterStore(Paths::At("runtime/profile/field-counters.json")), {}, {}, {}, {}, {}});
        context->Ui.Dialogs = &dialogs;
        context->Ui.Timer = &timer;
        auto shaper = std::make_shared<TextShaper>();
        // As the program builds them: on the pool, a shaper of the pool's each.
        auto shapers = std::make_shared<TextShaperPool>();
        context->LabelScene = [shapers](const JsonValue& document, int32_t dots) {
            const TextShaperPool::Lease lease = shapers->Take();
            return OutputScene::Build(document, dots, *lease, [](const JsonValue& d, TextShaper& with) {
                return SceneBuilder().Build(d, &with);
            });
        };
        context->FindRoute = [route](double, double) { return std::optional<DaduzPrinterRoute>(route); };

        size_t base = listener.Total();
        const auto start = bench::Clock::now();
        {
            LoopProbe probe(queue);
            RunToEnd(queue, PrintJobResume::Begin(context));
            queue.RunUntil([] { return DirectPrintProgress::WatchesRunning() == 0; });
            worstMs = std::max(worstMs, probe.WorstMs());
        }
        const size_t resumed = JournalBytes();
        done = done && resumed > 0 && listener.WaitTotal(base + resumed, std::chrono::minutes(10));
        resumeRate = kResumed / std::chrono::duration<double>(bench::Clock::now() - start).count();
        for (const PrintJob& job : PrintJobStore(jobs).Load().Jobs) done = done && job.State == "done";
        while (listener.Next(std::chrono::milliseconds(0))) {
        }

        // The floor: the same labels through the direct print chain.
        DirectPrintProgress::Job direct;
        direct.Route = route;
        direct.Count = kResumed;
        const auto scene = [&](int32_t i) {
            return SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; }).Build(doc, shaper.get());
        };
        base = listener.Total();
        const size_t before = JournalBytes();
        const auto from = bench::Clock::now();
        DirectPrintProgress::Result result;
        {
            LoopProbe probe(queue);
            result = RunToEnd(queue, DirectPrintProgress::Run({&dialogs, nullptr, &timer}, direct, scene, false));
            queue.RunUntil([] { return DirectPrintProgress::WatchesRunning() == 0; });
            directWorstMs = std::max(directWorstMs, probe.WorstMs());
        }
        done = done && !result.Problem && listener.WaitTotal(base + (JournalBytes() - before), std::chrono::minutes(10));
        directRate = kResumed / std::chrono::duration<double>(bench::Clock::now() - from).count();
        while (listener.Next(std::chrono::milliseconds(0))) {
        }
    }
    if (!done) state.SkipWithError("a run did not end with every label at the printer");
    state.counters["labels"] = kResumed;
    state.counters["resume_labels_per_s"] = resumeRate;
    state.counters["direct_labels_per_s"] = directRate;
    state.counters["ratio"] = resumeRate / directRate;
    state.counters["goalRatio"] = 0.9;
    state.counters["loop_worst_ms"] = worstMs;
    state.counters["direct_loop_worst_ms"] = directWorstMs;
    state.counters["loop_goal_ms"] = 16;
}
BENCHMARK(BM_Resume10000CounterLabels)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return daduz::bench::OffscreenMain(argc, argv); }
