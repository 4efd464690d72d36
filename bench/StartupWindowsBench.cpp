// The program's first windows under Xvfb with openbox: the time from starting the program
// to its first window being mapped, for the normal start, the window of a copy already
// open and the start-up error window, beside a bare Qt program that shows one empty
// window (the floor), ten starts each in the same run; medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

// After Qt: Xlib defines Bool and Status as macros.
#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/gallery/DisplaySession.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace testing_display;

constexpr int kStarts = 10;
// Path of this very binary, set in main before any benchmark runs; BM_Floor starts it again with
// --floor.
std::string gSelf;

// Holds what all the starts share: the scratch folder, the display session, a connection that
// watches the display, and the copy kept open for BM_AlreadyOpenWindow. A null x means the display
// did not come up, and Measure checks it before MapTime uses it.
struct Rig {
    std::string folder;
    std::unique_ptr<DisplaySession> session;
    Display* x = nullptr;
    std::unique_ptr<Child> running;
    int runs = 0;

    Rig() {
        // mkdtemp writes the chosen name into this array, so it can't be a string literal.
        char pattern[] = "/tmp/daduz-startup-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        session = std::make_unique<DisplaySession>(folder);
        if (!session->Ready())
            return;
        x = XOpenDisplay(session->Display().c_str());
        // Asks for events about the root window's direct children, which is where MapTime gets its
        // MapNotify from.
        if (x)
            XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    }
    // The order matters: the running copy goes before the display it draws on, and the X
    // connection closes before its server ends, since Xlib treats a lost server as a fatal error.
    // The folder goes last, with errors ignored because a destructor must not throw.
    ~Rig() {
        running.reset();
        if (x)
            XCloseDisplay(x);
        session.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The data root is what sets the scenarios apart: a folder of its own, one shared with a
    // running copy, or a link. HOME is the same for all of them.
    std::vector<std::string> Env(const std::string& root) const {
        std::vector<std::string> env = session->Env();
        env.push_back("HOME=" + folder + "/home");
        env.push_back("XDG_DATA_HOME=" + root);
        return env;
    }

    // Seconds from the start to the first window mapped on the display, or none.
    std::optional<double> MapTime(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env) {
        // Drops events left from earlier starts; an old MapNotify would otherwise end the next
        // measurement at once.
        while (XPending(x)) {
            XEvent skipped;
            XNextEvent(x, &skipped);
        }
        // Taken before the child is created, so launching the process counts as well.
        const auto start = std::chrono::steady_clock::now();
        Child child(program, args, folder + "/run" + std::to_string(++runs), env);
        std::optional<double> seconds;
        const auto until = start + std::chrono::seconds(30);
        while (!seconds && std::chrono::steady_clock::now() < until) {
            // XNextEvent blocks when nothing is queued and would run past the 30-second limit if
            // no window came. Polling every 200 microseconds adds little to starts measured in
            // milliseconds.
            if (!XPending(x)) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            XEvent event;
            XNextEvent(x, &event);
            // The first window mapped by anyone counts; the event is not matched to the child.
            if (event.type == MapNotify)
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                              .count();
        }
        ::kill(child.Pid(), SIGTERM);
        // Waits for the child to end before the next start, outside the measured time.
        child.Wait(std::chrono::seconds(10));
        return seconds;
    }
};

Rig& Shared() {
    static Rig* rig = new Rig;
    return *rig;
}

// Sorts its own copy. With ten starts it returns values[5], the sixth smallest, not the mean of
// the middle two; an empty list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::map<std::string, double>& Medians() {
    static std::map<std::string, double> medians;
    return medians;
}

std::string Program() {
    return std::string(DADUZ_BUILD_DIR) + "/DaduzDorvane";
}

// Runs `once` for each iteration and reports the seconds it returns as the iteration's time, which
// is why the registrations use UseManualTime. One start without a window ends the benchmark and
// records no median.
void Measure(benchmark::State& state, const std::string& name,
             const std::function<std::optional<double>(Rig&)>& once) {
    Rig& rig = Shared();
    if (!rig.x) {
        state.SkipWithError("no display: Xvfb or openbox did not start");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const std::optional<double> t = once(rig);
        if (!t) {
            state.SkipWithError("no window was mapped");
            return;
        }
        times.push_back(*t);
        state.SetIterationTime(*t);
    }
    const double median = Median(times);
    Medians()[name] = median;
    state.counters["median_ms"] = median * 1000;
    // Needs BM_Floor to have run earlier in the same process. Medians of 0.1 s for the floor and
    // 0.25 s for a window give 2.5.
    if (Medians().count("floor") && name != "floor")
        state.counters["ratio_to_floor"] = median / Medians()["floor"];
}

void BM_Floor(benchmark::State& state) {
    Measure(state, "floor", [](Rig& rig) {
        return rig.MapTime(gSelf, {"--floor"}, rig.session->Env());
    });
}

// All ten starts use the same data root, so later ones find whatever the first left there.
void BM_MainWindow(benchmark::State& state) {
    Measure(state, "main", [](Rig& rig) {
        return rig.MapTime(Program(), {}, rig.Env(rig.folder + "/main"));
    });
}

void BM_AlreadyOpenWindow(benchmark::State& state) {
    Rig& rig = Shared();
    if (rig.x && !rig.running) {
        // This copy and the measured ones share the data root "open". The wait for its ready line
        // comes before any timing, so its own start-up is not measured.
        rig.running = std::make_unique<Child>(Program(), std::vector<std::string>{},
                                              rig.folder + "/first", rig.Env(rig.folder + "/open"));
        rig.running->WaitFor("ready\n", std::chrono::seconds(60));
    }
    Measure(state, "open", [](Rig& r) {
        return r.MapTime(Program(), {}, r.Env(r.folder + "/open"));
    });
    rig.running.reset();
}

void BM_StartupErrorWindow(benchmark::State& state) {
    Rig& rig = Shared();
    const std::string link = rig.folder + "/link";
    // Errors are ignored because a repeated run finds the folder and the link already there.
    std::error_code ignored;
    fs::create_directories(rig.folder + "/real", ignored);
    fs::create_directory_symlink(rig.folder + "/real", link, ignored);
    Measure(state, "error", [link](Rig& r) { return r.MapTime(Program(), {}, r.Env(link)); });
}

BENCHMARK(BM_Floor)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainWindow)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlreadyOpenWindow)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupErrorWindow)->Iterations(kStarts)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: a bare Qt program with one empty top-level window.
int Floor(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("floor");
    window.resize(480, 160);
    window.show();
    // Runs until the SIGTERM that MapTime sends once it has seen the window.
    return QApplication::exec();
}

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    // Checked before the benchmark library starts, because the floor's child is this same program
    // and must only show its window.
    if (argc > 1 && std::string(argv[1]) == "--floor")
        return daduz::Floor(argc, argv);
    daduz::gSelf = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
