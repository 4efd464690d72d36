#pragma once

// Time and resident memory as the benchmarks measure them, and the floors measured in the
// same run that the benchmarks' ratios divide by.

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "core/base/Executor.h"

namespace daduz::bench {

// Milliseconds `f` takes, on the steady clock.
template <class F>
double Ms(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A field of /proc/self/status ("VmHWM:", "VmRSS:") in MiB; 0 when it is not there.
inline double StatusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field))) / 1024.0;
    return 0;
}
inline double PeakMb() { return StatusMb("VmHWM:"); }
inline double CurrentMb() { return StatusMb("VmRSS:"); }
// Linux resets the peak to the current resident size on "5" in clear_refs, so each
// measure leaves out what came before it; the current size, in MiB.
inline double ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return CurrentMb();
}

// The interface thread as a road sees it: items posted to it are timed as they run, so that
// the longest one is the longest the window would have waited.
class TimedQueue final : public Executor {
  public:
    void Post(std::function<void()> work) override {
        queue_.Post([this, work = std::move(work)] {
            const double took = Ms(work);
            busy += took;
            longest = std::max(longest, took);
        });
    }
    void RunUntil(const std::function<bool()>& done) { queue_.RunUntil(done); }
    void Reset() { busy = longest = 0; }

    double busy = 0;
    double longest = 0;

  private:
    WorkQueue queue_;
};

// A text in single quotes, for a shell command.
inline std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Runs a shell command; its exit status, -1 when it did not exit.
inline int Sh(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The floors measured so far in this run, by name.
inline std::map<std::string, double>& Floors() {
    static std::map<std::string, double> floors;
    return floors;
}

// The "ratio" counter: `measured` over the floor of that name, when one was measured.
inline void Ratio(benchmark::State& state, const std::string& floor, double measured) {
    if (Floors().count(floor) && Floors()[floor] > 0)
        state.counters["ratio"] = measured / Floors()[floor];
}

}  // namespace daduz::bench
