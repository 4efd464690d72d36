// Peak memory of reading JSON, as peak resident bytes over the input's size, on the
// shapes that cost the most per input byte (each near 60 MB, under the 64 MiB cap), beside
// nlohmann::json reading the same bytes (ordered_json takes quadratic time on a wide object). Each
// parse runs in a child process of its own, so one shape's peak does not hide the next; "peak_x" is
// the child's peak resident size above what it had before parsing, over the input's size, and
// "kept_x" what stays resident after the tree is gone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/base/HeapMemory.h"
#include "core/json/StrictJson.h"

using namespace daduz;

namespace {

constexpr size_t kTarget = 60u << 20;

// {"a":[item,item,...]} of about kTarget bytes; `item(i)` gives the i-th item's text.
std::string ArrayOf(const std::function<std::string(size_t)>& item) {
    std::string out = "{\"a\":[";
    out.reserve(kTarget + 64);
    for (size_t i = 0; out.size() < kTarget; ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        out += item(i);
    }
    out += "]}";
    return out;
}

// Distinct short names: base 62 of the counter, so most are four or five characters.
std::string Name(size_t i) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string name;
    do {
        name.push_back(digits[i % 62]);
        i /= 62;
    } while (i > 0);
    return name;
}

std::string Shape(const std::string& which) {
    if (which == "numbers") {
        return ArrayOf([](size_t) { return "0"; });
    }
    if (which == "empty_strings") {
        return ArrayOf([](size_t) { return "\"\""; });
    }
    if (which == "empty_arrays") {
        return ArrayOf([](size_t) { return "[]"; });
    }
    if (which == "empty_objects") {
        return ArrayOf([](size_t) { return "{}"; });
    }
    if (which == "short_strings") {
        return ArrayOf([](size_t i) { return "\"" + Name(i) + "\""; });
    }
    if (which == "one_item_arrays") {
        return ArrayOf([](size_t) { return "[0]"; });
    }
    if (which == "objects_of_one_member") {
        return ArrayOf([](size_t) { return "{\"k\":0}"; });
    }
    // short_keys: one object of distinct short member names.
    std::string out = "{";
    out.reserve(kTarget + 64);
    for (size_t i = 0; out.size() < kTarget; ++i) {
        out += (i > 0 ? ",\"" : "\"") + Name(i) + "\":0";
    }
    out += "}";
    return out;
}

size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct Measure {
    double peak = 0;  // bytes above the resident size before parsing
    double kept = 0;  // bytes still resident once the tree is gone
    double seconds = 0;
};

Measure InChild(const std::function<void()>& parse) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const double before = static_cast<double>(ResidentBytes());
        const auto start = std::chrono::steady_clock::now();
        parse();
        Measure m;
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        HeapMemory::Trim();
        m.kept = static_cast<double>(ResidentBytes()) - before;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        m.peak = static_cast<double>(usage.ru_maxrss) * 1024.0 - before;
        if (write(fds[1], &m, sizeof m) != sizeof m) {
            _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    Measure m;
    if (read(fds[0], &m, sizeof m) != sizeof m) {
        m = {};
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return m;
}

void Report(benchmark::State& state, const std::string& text, const std::function<void()>& parse) {
    Measure m;
    for (auto _ : state) {
        m = InChild(parse);
        state.SetIterationTime(m.seconds);
    }
    const double size = static_cast<double>(text.size());
    state.counters["peak_x"] = m.peak / size;
    state.counters["kept_x"] = m.kept / size;
    state.counters["MB"] = size / 1e6;
}

void Strict(benchmark::State& state, const std::string& which) {
    const std::string text = Shape(which);
    Report(state, text, [&] { benchmark::DoNotOptimize(StrictJson::ParseDocument(text)); });
}

void Nlohmann(benchmark::State& state, const std::string& which) {
    const std::string text = Shape(which);
    Report(state, text, [&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
}

#define SHAPE(name)                          \
    BENCHMARK_CAPTURE(Strict, name, #name)   \
        ->UseManualTime()                    \
        ->Iterations(1)                      \
        ->Unit(benchmark::kMillisecond);     \
    BENCHMARK_CAPTURE(Nlohmann, name, #name) \
        ->UseManualTime()                    \
        ->Iterations(1)                      \
        ->Unit(benchmark::kMillisecond)

SHAPE(numbers);
SHAPE(empty_strings);
SHAPE(empty_arrays);
SHAPE(empty_objects);
SHAPE(short_keys);
SHAPE(short_strings);
SHAPE(one_item_arrays);
SHAPE(objects_of_one_member);

}  // namespace

BENCHMARK_MAIN();
