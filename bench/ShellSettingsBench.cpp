// Loading the main window's settings file (both generations read bounded and without links,
// validated, the values applied) beside the floors of the same bytes: the bare strict parse
// in memory, and one bounded read of the file plus that parse.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "authoring/ShellSettings.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"

using namespace daduz;

namespace {

const std::string kText =
    R"({"version":1,"theme":"Light","language":"ru","units":"cm","qualityDPI":300,)"
    R"("outputWarnings":false,"rulers":false,"grid":true,"smart":false,"sharedSheets":false,)"
    R"("captions":true})";

// A data root of the benchmark's own, holding the settings file and a previous generation.
const std::string& Profile() {
    static const std::string profile = [] {
        char pattern[] = "/tmp/daduz-bench-settings-XXXXXX";
        static const std::string temp = ::mkdtemp(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(temp, ec);
        });
        ::setenv("HOME", temp.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp + "/share").c_str(), 1);
        Paths::ResetRootForTesting();
        const std::string folder = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/settings.json") << kText;
        std::ofstream(folder + "/settings.json.previous") << kText;
        return folder;
    }();
    return profile;
}

std::exception_ptr Refused() {
    return std::make_exception_ptr(std::runtime_error("refused"));
}

void BareStrictParse(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(StrictJson::ParseComposition(kText));
}

void ReadAndParse(benchmark::State& state) {
    const std::string path = Profile() + "/settings.json";
    for (auto _ : state) {
        const auto bytes =
            Paths::ReadBounded(path, ShellSettings::kLimit, Refused, Refused, Refused, false);
        benchmark::DoNotOptimize(StrictJson::ParseComposition(*bytes));
    }
}

void SettingsLoadAndApply(benchmark::State& state) {
    const std::string& profile = Profile();
    for (auto _ : state) {
        ShellSettings settings(profile);
        ShellSettingsValues values;
        const SettingsLoadOutcome outcome = settings.SettingsLoad(values);
        if (outcome.failure)
            state.SkipWithError("the settings did not load");
        benchmark::DoNotOptimize(values);
    }
}

void BadgesLoad(benchmark::State& state) {
    const std::string path = Profile() + "/view-badges.json";
    ViewBadges::Save(path, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(ViewBadges::Load(path));
}

}  // namespace

BENCHMARK(BareStrictParse);
BENCHMARK(ReadAndParse);
BENCHMARK(SettingsLoadAndApply);
BENCHMARK(BadgesLoad);
BENCHMARK_MAIN();
