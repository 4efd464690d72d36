#pragma once

// Time and resident memory as the benchmarks measure them.

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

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

}  // namespace daduz::bench
