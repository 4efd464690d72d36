// Start-up's icon check (every shipped icon read and compiled) beside reading the same
// files alone, the XML reading by itself and the compile on one thread, so the cost shows
// as a ratio against the floor of the file reads in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/FileBytes.h"
#include "ui/model/icons/SvgDocument.h"
#include "ui/model/icons/SvgIconCompiler.h"
#include "ui/model/icons/VectorIcons.h"

using namespace daduz;

namespace {

const std::vector<std::filesystem::path>& Files() {
    static const std::vector<std::filesystem::path> files = [] {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(VectorIcons::Folder())) {
            if (e.path().extension() == ".svg") {
                out.push_back(e.path());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return files;
}

void ReadIconFiles(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& f : Files()) {
            benchmark::DoNotOptimize(FileBytes::ReadAll(f, SvgIconCompiler::kMaxBytes + 1));
        }
    }
    state.counters["files"] = double(Files().size());
}

void ReadAndParseXml(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& f : Files()) {
            benchmark::DoNotOptimize(
                SvgDocument::Read(FileBytes::ReadAll(f, SvgIconCompiler::kMaxBytes + 1)));
        }
    }
}

void ReadAndCompileOnOneThread(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& f : Files()) {
            benchmark::DoNotOptimize(
                SvgIconCompiler::Compile(FileBytes::ReadAll(f, SvgIconCompiler::kMaxBytes + 1)));
        }
    }
}

// What start-up runs: the six required icons of both themes, then every file.
void ValidateResources(benchmark::State& state) {
    for (auto _ : state) {
        VectorIcons::ValidateResources();
    }
}

}  // namespace

BENCHMARK(ReadIconFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndParseXml)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndCompileOnOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(ValidateResources)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
