// The serializer context reading and writing a settings file and a 5,000-entry recent
// documents file, beside the bare strict parse (syntax, depth, duplicate names) of the
// same bytes: what the records cost above the JSON itself. The FromTree cases time the
// record mapping alone, over a tree parsed once.
#include <benchmark/benchmark.h>

#include <string>

#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"
#include "settings/HostJson.h"

using namespace daduz;

namespace {

// The text is built on the first call and kept for the whole run, so each settings case works on
// the same bytes and later calls return only a reference.
const std::string& SettingsText() {
    static const std::string text = HostJson::SettingsRow().ToText(
        SettingsRow(1, "Light", "system", "mm", 300, true, true, false, true, true, true));
    return text;
}

const Recents& RecentList() {
    static const Recents recents = [] {
        Recents list;
        for (int i = 0; i < 5000; ++i) {
            char id[40];
            // The counter is padded to 12 digits, so i = 42 ends in 000000000042 and no two
            // entries share an id. The result is 36 characters plus the terminating null, which
            // fits the 40-byte buffer.
            std::snprintf(id, sizeof id, "0b7e6a2c-5d1f-4c3a-8e9b-%012d", i);
            list.emplace_back(id, "/home/user/Документы/Этикетки/Партия " + std::to_string(i) +
                                      "/этикетка-" + std::to_string(i) + ".qx");
        }
        return list;
    }();
    return recents;
}

const std::string& RecentsText() {
    static const std::string text = HostJson::Recents().ToText(RecentList());
    return text;
}

// The duplicate search walks the finished tree, so each iteration pays for the parse, the search
// and the tree's destruction. The caller picks the depth limit to suit its text.
void StrictParse(benchmark::State& state, const std::string& text, int depth) {
    JsonReader::Options options;
    options.maxDepth = depth;
    for (auto _ : state) {
        JsonValue tree = JsonReader::Parse(text, options);
        benchmark::DoNotOptimize(StrictJson::FirstDuplicateKey(tree));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void SettingsRead(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(HostJson::SettingsRow().Read(SettingsText()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SettingsText().size()));
}

void SettingsFromTree(benchmark::State& state) {
    // Parsed before the loop, so the timing leaves out the JSON work; the loop only reads the
    // tree, which lets one tree serve every iteration.
    const JsonValue tree = JsonReader::Parse(SettingsText());
    for (auto _ : state) {
        benchmark::DoNotOptimize(HostJson::SettingsRow().FromTree(tree));
    }
}

void SettingsWrite(benchmark::State& state) {
    // Read once outside the loop, so only the writing is timed.
    const SettingsRow row = *HostJson::SettingsRow().Read(SettingsText());
    for (auto _ : state) {
        benchmark::DoNotOptimize(HostJson::SettingsRow().ToText(row));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SettingsText().size()));
}

void RecentsRead(benchmark::State& state) {
    for (auto _ : state) {
        // Reading goes through StrictRecents, while the text itself was written by Recents.
        benchmark::DoNotOptimize(HostJson::StrictRecents().Read(RecentsText()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecentsText().size()));
}

void RecentsFromTree(benchmark::State& state) {
    const JsonValue tree = JsonReader::Parse(RecentsText());
    for (auto _ : state) {
        benchmark::DoNotOptimize(HostJson::StrictRecents().FromTree(tree));
    }
}

void RecentsWrite(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(HostJson::Recents().ToText(RecentList()));
    }
    // RecentsText came from the same ToText call over the same list, so its size is the number of
    // bytes one iteration writes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RecentsText().size()));
}

// The captured arguments are evaluated when the case runs, not at registration, and before
// StrictParse enters its timed loop.
BENCHMARK_CAPTURE(StrictParse, settings, SettingsText(), 64);
BENCHMARK(SettingsRead);
BENCHMARK(SettingsWrite);
BENCHMARK(SettingsFromTree);
// The unit changes only how times are shown, not what is measured.
BENCHMARK_CAPTURE(StrictParse, recents_5000, RecentsText(), 8)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecentsRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecentsWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(RecentsFromTree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
