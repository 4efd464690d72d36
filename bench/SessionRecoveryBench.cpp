// The recovery copy of three open 200-element labels: the interface thread's share of a
// write (taking the trees, which are shared, not copied) and the whole write beside the bare
// store write of the same entries; and restoring the three at start (capture, read, the
// document rules, the scenes) beside reading their three files bare.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/SessionRecovery.h"
#include "authoring/RecoveryRules.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Guid.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "core/storage/RecoveryFiles.h"
#include "editor/DocumentSession.h"
#include "render/text/TextShaper.h"

using namespace daduz;
namespace fs = std::filesystem;

namespace {

TextShaper& Shaper() {
    static TextShaper* shaper = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        DocumentsHost::Configure([](const DiagnosticRecord&) {},
                                 [](const JsonValue& doc) { CompleteValues::Validate(doc); });
        return new TextShaper();
    }();
    return *shaper;
}

JsonValue Element(const char* kind, double x, double y, double w, double h) {
    JsonValue e = ValueRules::Policy("element");
    e.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    e.Set("kind", JsonValue::String(kind));
    e.Set("name", JsonValue::String(kind));
    e.Set("xMM", JsonValue::Number(x));
    e.Set("yMM", JsonValue::Number(y));
    e.Set("widthMM", JsonValue::Number(w));
    e.Set("heightMM", JsonValue::Number(h));
    return e;
}

// A 100 × 150 mm label of 200 elements: 120 texts, 50 rectangles, 30 lines.
JsonValue Label200(int n) {
    Shaper();
    std::vector<JsonValue> elements;
    for (int i = 0; i < 200; ++i) {
        const double x = (i % 10) * 9.5, y = (i / 10) * 7.2;
        if (i < 120) {
            JsonValue t = Element("text", x, y, 9, 6);
            t.Set("text", JsonValue::String("Молоко 3,2 % № " + std::to_string(i)));
            t.Set("fontSizePt", JsonValue::Integer(6));
            elements.push_back(std::move(t));
        } else {
            elements.push_back(Element(i < 170 ? "rectangle" : "line", x, y, 8, 5));
        }
    }
    JsonValue doc = ValueRules::Policy("document");
    JsonValue label = ValueRules::Policy("daduz");
    label.Set("widthMM", JsonValue::Number(100));
    label.Set("heightMM", JsonValue::Number(150));
    doc.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    doc.Set("title", JsonValue::String("Этикетка " + std::to_string(n)));
    doc.Set("daduz", std::move(label));
    doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
    CompleteValues::Validate(doc);
    return doc;
}

struct Tabs final : IRecoverableTabs {
    std::vector<Tab> List;
    std::vector<Tab> RecoverableTabs() const override { return List; }
    std::optional<std::string> CurrentTabId() const override { return List.front().Id; }
    void Touch() {
        for (Tab& tab : List)
            ++tab.Version;
    }
};

struct Setup {
    std::string temp;
    std::string profile;
    Tabs tabs;
    Setup() {
        // A data root of its own: recovery writes only inside the private store.
        temp = fs::temp_directory_path() / ("daduz-bench-recovery-" + Guid::New().Hyphenated());
        fs::create_directories(temp + "/home");
        ::setenv("HOME", (temp + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp + "/home/.local/share").c_str(), 1);
        Paths::ResetRootForTesting();
        profile = Paths::Root() + "/runtime/profile";
        fs::create_directories(profile);
        for (int i = 0; i < 3; ++i) {
            IRecoverableTabs::Tab tab;
            tab.Id = Guid::New().Hyphenated();
            tab.Tree = std::make_shared<const JsonValue>(Label200(i));
            tab.Dirty = true;
            tabs.List.push_back(std::move(tab));
        }
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(temp, ec);
        Paths::ResetRootForTesting();
    }
    std::vector<RecoveryWorkspace> Entries() const {
        std::vector<RecoveryWorkspace> entries;
        for (const auto& tab : tabs.List) {
            auto tree = tab.Tree;
            entries.push_back({tab.Id, RecoveryDocument(
                                           true, [tree] { return *tree; }, std::nullopt, true,
                                           std::nullopt)});
        }
        return entries;
    }
};

// The interface thread's part of a background write: the signature, the tabs taken, the
// write handed to the pool.
void BM_WriteInterfaceShare(benchmark::State& state) {
    Setup setup;
    WorkQueue ui;
    SessionRecovery recovery(setup.profile, setup.tabs, {}, ui, Executor::Pool());
    for (auto _ : state) {
        setup.tabs.Touch();
        const auto start = std::chrono::steady_clock::now();
        recovery.WriteInBackground();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        recovery.Stop();
    }
}
BENCHMARK(BM_WriteInterfaceShare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The whole write, as the tab close and the fault hook make it.
void BM_WriteWhole(benchmark::State& state) {
    Setup setup;
    WorkQueue ui;
    SessionRecovery recovery(setup.profile, setup.tabs, {}, ui, Executor::Pool());
    for (auto _ : state) {
        setup.tabs.Touch();
        recovery.WriteNow();
    }
}
BENCHMARK(BM_WriteWhole)->Unit(benchmark::kMillisecond)->Iterations(20);

// Floor: the store's own write of the same three entries.
void BM_WriteBareStore(benchmark::State& state) {
    Setup setup;
    const std::string folder = setup.profile + "/sessions";
    std::optional<std::string> hash;
    for (auto _ : state)
        hash = RecoveryFiles::Write(folder, setup.Entries(), std::nullopt, hash, true, {});
}
BENCHMARK(BM_WriteBareStore)->Unit(benchmark::kMillisecond)->Iterations(20);

// Restoring the three at start: capture and read the record, check each tab against the
// document rules and its file, and open it into a document with its scene.
void BM_RestoreThree(benchmark::State& state) {
    Setup setup;
    WorkQueue ui;
    SessionRecovery recovery(setup.profile, setup.tabs, {}, ui, Executor::Pool());
    recovery.WriteNow();
    for (auto _ : state) {
        const RecoveryFiles captured = RecoveryFiles::Capture(recovery.SessionsFolder());
        const std::optional<RecoveryRecord> record = RecoveryFiles::LoadCaptured(captured);
        std::vector<std::unique_ptr<DocumentSession>> sessions;
        for (const RecoveredTab& tab : record->Tabs) {
            CompleteValues::Validate(tab.Document);
            const RecoveryRules::Place place = RecoveryRules::PlaceOf(tab);
            auto session = std::make_unique<DocumentSession>(Shaper());
            session->Recover(tab.Document, std::nullopt, place.Dirty, std::nullopt);
            sessions.push_back(std::move(session));
        }
        benchmark::DoNotOptimize(sessions.size());
    }
}
BENCHMARK(BM_RestoreThree)->Unit(benchmark::kMillisecond)->Iterations(10);

// Floor: the record's index and the three snapshot files read bare.
void BM_RestoreBareRead(benchmark::State& state) {
    Setup setup;
    WorkQueue ui;
    SessionRecovery recovery(setup.profile, setup.tabs, {}, ui, Executor::Pool());
    recovery.WriteNow();
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(recovery.SessionsFolder())) {
        if (entry.is_regular_file() && entry.path().extension() == ".qx")
            files.push_back(entry.path());
    }
    files.push_back(recovery.SessionsFolder() + "/current.json");
    auto never = [] { return std::make_exception_ptr(IoError("read")); };
    for (auto _ : state) {
        size_t bytes = 0;
        for (const std::string& file : files)
            bytes += Paths::ReadBounded(file, 67'108'864, never, never, never, false)->size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_RestoreBareRead)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
