// What automation costs beside the file operations it is made of, in the same run:
//   - one print request's round trip: the client's request written atomically, taken by a
//     rename, read strictly, answered atomically, the answer found, read and deleted; both
//     as the bare sequence of system calls and through the program's files, and end to end
//     against the stand-in process (client polling every millisecond, stand-in too);
//   - resuming a bound job of 1,000 labels interrupted at 500 and sending the rest in
//     batches of 10 (each batch saves its result before and after), beside as many bare
//     atomic rewrites of a small file;
//   - a watched-folder pass with nothing to do over 1,000 unrelated files: the interface
//     thread's processor time (the listing runs on the pool), beside a bare readdir and
//     lstat of the folder;
//   - a 10,000-row CSV printed through the automatic print of a data file to the label
//     queue of a private cupsd with pacing off, in labels a second, beside the chain alone
//     for the same rows (each row's label → scene → raster through the run's cache → TSPL).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "output/AutoPrintSettings.h"
#include "output/AutoData.h"
#include "output/AutoPrintFile.h"
#include "output/AutomationPass.h"
#include "output/OutputRows.h"
#include "output/OutputScene.h"
#include "output/UnattendedOwner.h"
#include "core/base/Guid.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/storage/DocumentsHost.h"
#include "core/json/StrictJson.h"
#include "core/base/FileBytes.h"
#include "print/NoPacingTimer.h"
#include "print/PrivateCupsd.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/PrintTarget.h"
#include "print/sheets/PrintAdapters.h"
#include "render/text/TextShaper.h"
#include "print/automation/AutoPrintCommand.h"
#include "print/automation/AutoPrintFiles.h"
#include "print/automation/AutoPrintRequest.h"
#include "settings/HostJson.h"

// The benchmarks set a piece of the program's work beside a floor that does the comparable work
// with bare system calls or with the print chain alone. Home() has to run before a path is
// resolved, because it moves HOME and the data root to a temporary profile; Folder(), Watched()
// and Rig() each see to that. Put and Get are the floor's durable write and single read, and also
// prepare files for other runs. Coroutines are driven to their end by RunToEnd on a queue local to
// the benchmark. The watched folder and the print rig are built on first use and then reused.
extern char** environ;

using namespace daduz;

namespace {

const std::string& Home() {
    static const std::string home = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "daduz-bench-auto-XXXXXX").string();
        // mkdtemp fills in the pattern in place and returns a pointer into it, so the result is
        // copied into a string of its own.
        std::string made = ::mkdtemp(pattern.data());
        ::setenv("HOME", made.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (made + "/share").c_str(), 1);
        // The order matters: the variables are set, the root is reset, and only then is a path
        // resolved, so that the folder below is created inside the temporary profile.
        Paths::ResetRootForTesting();
        SafeFiles::CreateFolders(Paths::At(AutoPrintFiles::kFolder), 0700);
        return made;
    }();
    return home;
}

// Home() is called for its effect alone: without it the path could resolve under the user's real
// data folder.
std::string Folder() {
    Home();
    return Paths::At(AutoPrintFiles::kFolder);
}

const std::string kRequest =
    R"({"daduz":"/home/u/Товар 58x40.qx","data":"/home/u/заказ.csv","printer":"Xprinter XP-365B","copies":2,"jobId":"0123456789abcdef0123456789abcdef","at":1760000000000})";

// The floor: the same files with bare system calls, as durable (file and folder synced).
void Put(const std::string& path, const std::string& bytes) {
    // The temporary file sits beside its target, since a rename replaces a file in one step only
    // within a single file system.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A short write or a failed sync ends the process, so a floor that did less work than it
    // claims is never reported.
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0) {
        std::abort();
    }
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
    // Syncing the file does not make its new name durable. The folder holds that name, so it is
    // opened and synced after the rename.
    const int dir = ::open(std::filesystem::path(path).parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
}
// One read of at most 65,536 bytes, enough for the small JSON files used here; anything longer is
// cut. When the file is missing, open gives -1, the read fails and the result is an empty string.
std::string Get(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string bytes(65'536, '\0');
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

// One thread plays both client and server in turn, so the figure holds the cost of the files with
// no polling or waiting in it.
void BM_RoundTripBareCalls(benchmark::State& state) {
    const std::string folder = Folder();
    const std::string request = folder + "/bare.request.json";
    const std::string taken = request + ".taken";
    const std::string result = folder + "/bare.result.json";
    for (auto _ : state) {
        Put(request, kRequest);
        ::rename(request.c_str(), taken.c_str());
        benchmark::DoNotOptimize(Get(taken));
        ::unlink(taken.c_str());
        Put(result, R"({"code":0,"message":"Отправлено на печать: 2.","labels":2})");
        benchmark::DoNotOptimize(Get(result));
        ::unlink(result.c_str());
    }
}
BENCHMARK(BM_RoundTripBareCalls)->Unit(benchmark::kMicrosecond);

// Follows the same steps as the bare version, with the program's own functions for writing,
// taking, parsing and answering. Both files are deleted at the end of an iteration, so the next
// one starts from the same empty state.
void BM_RoundTripProgramFiles(benchmark::State& state) {
    const std::string folder = Folder();
    const std::string request = AutoPrintFiles::RequestPath(folder, "files");
    const std::string result = AutoPrintFiles::ResultPathOf(request);
    for (auto _ : state) {
        Paths::Atomic(request, kRequest, AutoPrintFiles::kMaxFileBytes);
        const auto taken = AutoPrintFiles::TakeRequest(request);
        const auto read = AutoPrintRequest::Read(*taken);
        // std::get throws if the variant holds the other alternative, so a refused request stops
        // the run instead of being timed as a round trip.
        benchmark::DoNotOptimize(std::get<AutoPrintRequest>(read).Copies);
        ::unlink(taken->c_str());
        AutoPrintFiles::WriteResult(result, 0, std::string("Отправлено на печать: 2."), 2);
        const auto bytes = Paths::ReadBounded(
            result, AutoPrintFiles::kMaxFileBytes, [] { return std::exception_ptr(); },
            [] { return std::exception_ptr(); }, [] { return std::exception_ptr(); }, false);
        benchmark::DoNotOptimize(bytes);
        ::unlink(result.c_str());
    }
}
BENCHMARK(BM_RoundTripProgramFiles)->Unit(benchmark::kMicrosecond);

#ifdef DADUZ_AUTOPRINT_WORKER
void BM_RoundTripWithTheStandIn(benchmark::State& state) {
    Folder();
    const std::string label = Home() + "/Товар.qx";
    const std::string data = Home() + "/заказ.csv";
    Put(label, "{}");
    Put(data, "A\n1\n");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        std::abort();
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both pipe ends are close-on-exec, so the child keeps just this copy, as its standard output.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The argument array needs writable char pointers, so the arguments are held in local strings
    // that outlive the spawn.
    std::string worker = DADUZ_AUTOPRINT_WORKER, command = "standin", mode = "serve", poll = "1";
    char* argv[] = {worker.data(), command.data(), mode.data(), poll.data(), nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, worker.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char ready[6] = {};
    if (::read(out[0], ready, 6) != 6) {
        std::abort();
    }
    AutoPrintCommand::Environment env = AutoPrintCommand::Environment::System();
    // Whatever pause the client asks for becomes one millisecond, so its normal polling interval
    // does not swamp the round trip.
    env.Sleep = [](std::chrono::milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    env.Write = [](int, std::string_view) {};
    const std::vector<std::string> args{"print", "--daduz",   label, "--data",
                                        data,    "--printer", "XP"};
    for (auto _ : state) {
        if (AutoPrintCommand::Run(args, env) != 0) {
            state.SkipWithError("the stand-in did not print");
            break;
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
}
// Much of the round trip is spent asleep or in the other process, which this thread's processor
// time would leave out, so wall time is used.
BENCHMARK(BM_RoundTripWithTheStandIn)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Stands in for the printing of the remaining labels. The counts passed on are totals within this
// run, not row numbers: from start = 500, sent goes 0, 10, up to 490, which makes 50 batches
// reporting 10, 20, up to 500. Each batch calls attempt first and confirm second, and the final
// result counts 1000 - 500 = 500 labels.
Task<AutoPrintResult> Rest(int32_t start, AutoPrintFiles::Progress attempt,
                           AutoPrintFiles::Progress confirm) {
    for (int32_t sent = 0; start + sent < 1000; sent += 10) {
        attempt(sent + 10);
        confirm(sent + 10);
    }
    co_return AutoPrintResult(0, std::string("Отправлено на печать: 500."), 1000 - start, false);
}

void BM_ResumeBoundJob(benchmark::State& state) {
    Folder();
    const std::string key = AutoPrintFiles::Key("input");
    const std::string path = AutoPrintFiles::BoundResultPath("bench");
    SafeFiles::CreateFolders(Paths::At(AutoPrintFiles::kJobsFolder), 0700);
    // The saved state that is resumed: code 4, with 500 labels through. It carries the same key
    // that is passed to RunBoundJob below, which ties the result to that input.
    const std::string interrupted = HostJson::AutoPrintResult().ToText(
        AutoPrintResult(4, std::string("Печать прервана во время передачи принтеру."), 0, true, key,
                        std::nullopt, 500, false));
    WorkQueue queue;
    for (auto _ : state) {
        // A finished run leaves its own result in this file, so the interrupted one is put back
        // before each iteration, outside the measured time.
        state.PauseTiming();
        Put(path, interrupted);
        state.ResumeTiming();
        const AutoPrintResult result = RunToEnd(
            queue,
            AutoPrintFiles::RunBoundJob("bench", key, std::nullopt, 1000, std::nullopt, Rest));
        benchmark::DoNotOptimize(result.Through());
    }
}
BENCHMARK(BM_ResumeBoundJob)->Unit(benchmark::kMillisecond);

// The floor: the 101 rewrites the resumed run makes (two per batch and the final one).
void BM_ResumeBareRewrites(benchmark::State& state) {
    const std::string path = Folder() + "/bare-bound.json";
    const std::string text = HostJson::AutoPrintResult().ToText(
        AutoPrintResult(4, std::string("Печать прервана во время передачи принтеру."), 0, true,
                        AutoPrintFiles::Key("input"), std::nullopt, 500, false));
    for (auto _ : state) {
        // A resumed run has to read the saved result before it can go on, so the floor makes one
        // read too. The file does not exist before the first rewrite, and Get then returns an
        // empty string.
        benchmark::DoNotOptimize(Get(path));
        for (int i = 0; i < 101; ++i) {
            Put(path, text);
        }
    }
}
BENCHMARK(BM_ResumeBareRewrites)->Unit(benchmark::kMillisecond);

// 1,000 files the folder pass never takes.
const std::string& Watched() {
    static const std::string folder = [] {
        const std::string made = Home() + "/watched";
        std::filesystem::create_directories(made);
        for (int i = 0; i < 1000; ++i) {
            // Odd numbers become .txt and even ones .xlsx, 500 of each, with a single byte inside.
            std::ofstream(made + "/note-" + std::to_string(i) + (i % 2 ? ".txt" : ".xlsx")) << "x";
        }
        // Written after the files exist, and naming this folder, so the pass has it to look
        // through. The label path leads nowhere, which does no harm while no file is taken.
        AutoPrintSettings::Write({true, made, "/nonexistent/t.qx", "Label"});
        return made;
    }();
    return folder;
}

// Processor time of the calling thread only: time asleep and work done on pool threads are left
// out. 2 s and 500,000,000 ns give 2.5.
double ThreadSeconds() {
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_IdleFolderPass(benchmark::State& state) {
    Watched();
    AutomationPass::Services services;
    // The service answers at once with success and no labels, so no printer is involved.
    services.Print = [](std::string, std::string, std::string, int32_t,
                        std::optional<std::string>) -> Task<AutoPrintResult> {
        co_return AutoPrintResult(0, std::string(), 0);
    };
    // One pass object serves all the iterations of a run, so what it remembers from one tick is
    // there for the next.
    AutomationPass pass(std::move(services));
    WorkQueue queue;
    for (auto _ : state) {
        const double before = ThreadSeconds();
        RunToEnd(queue, pass.Tick());
        // The benchmark's own clock would include the wait for the pool's listing. Handing over
        // the thread's time works only together with UseManualTime in the registration.
        state.SetIterationTime(ThreadSeconds() - before);
    }
}
BENCHMARK(BM_IdleFolderPass)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The floor: listing the folder and looking at each name, on this thread.
void BM_IdleBareReaddir(benchmark::State& state) {
    const std::string folder = Watched();
    for (auto _ : state) {
        DIR* dir = ::opendir(folder.c_str());
        int found = 0;
        // readdir also returns the entries . and .., so found reaches 1,002 for the 1,000 files.
        // Looking names up relative to the open folder saves building a path for each.
        while (dirent* entry = ::readdir(dir)) {
            struct stat st {};
            found += ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_IdleBareReaddir)->Unit(benchmark::kMicrosecond);

constexpr int kRows = 10'000;

// The label queue and the data file, made once.
struct PrintRig {
    test::PrivateCupsd cupsd;
    std::string label = std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx";
    std::string csv;

    PrintRig() {
        Home();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // The host is configured once for the process, so an earlier configuration is left as it
        // is.
        if (!DocumentsHost::Configured()) {
            DocumentsHost::Configure([](const DiagnosticRecord&) {},
                                     [](const JsonValue& doc) { CompleteValues::Validate(doc); });
        }
        // Both print benchmarks look the queue up by this name. Its device is the private server's
        // capture address, so no real printer is needed.
        cupsd.AddQueue("Label", cupsd.CaptureUri(), std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
        csv = Home() + "/rows.csv";
        std::ofstream out(csv);
        out << "Артикул;Наименование;Количество\n";
        // A quantity of 1 on each row makes rows and labels the same number, which the
        // labels_per_s counters rely on. The stream is closed when the constructor ends, so the
        // file is complete before it is read.
        for (int row = 1; row <= kRows; ++row) out << "A-" << row << ";Товар " << row << ";1\n";
    }
};

// Built on the first call, so a run filtered to the other benchmarks does not start a print
// server.
PrintRig& Rig() {
    static PrintRig* rig = new PrintRig;
    return *rig;
}

void BM_PrintFileRows(benchmark::State& state) {
    PrintRig& rig = Rig();
    UnattendedOwner owner;
    test::NoPacing timer;
    WorkQueue queue;
    for (auto _ : state) {
        // Each iteration passes a new job id, so no two runs share one.
        const AutoPrintResult result = RunToEnd(
            queue, AutoPrintFile::PrintFile(owner.RunContext(&timer), rig.label, rig.csv, "Label", 1,
                                            Guid::New().Hex()));
        if (result.Code() != 0) {
            state.SkipWithError(result.Message().value_or("not printed").c_str());
            break;
        }
    }
    // A rate counter is divided by the elapsed time: 10,000 rows in 20 s show as 500.
    state.counters["labels_per_s"] =
        benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
// One iteration already prints 10,000 labels, so the library is not left to choose a count. Wall
// time is used because the print server works in a process of its own.
BENCHMARK(BM_PrintFileRows)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The floor: the same labels through the chain alone, on this thread.
void BM_PrintChainRows(benchmark::State& state) {
    PrintRig& rig = Rig();
    const JsonValue document = StrictJson::ParseDocument(FileBytes::ReadAll(rig.label, 64u << 20));
    const TableData table = AutoData::Read(rig.csv);
    std::optional<PrintTarget> target;
    for (const PrintTarget& t : PrintAdapters::Targets()) {
        // The target is copied out, because the list being walked lives only as long as the loop.
        if (t.Queue() == "Label") target = t;
    }
    if (!target) {
        state.SkipWithError("no label queue");
        return;
    }
    const DaduzPrinterRoute route = PrintTarget::Route(*target, 58, 40);
    UnattendedOwner owner;
    const OutputScene::Builder build = owner.SceneBuilder();
    TextShaper shaper;
    for (auto _ : state) {
        // A new cache for each iteration, so a run starts cold and gains only from what its own
        // rows repeat. The shaper is made outside the loop and stays warm.
        PrintRasterCache cache;
        size_t bytes = 0;
        for (int i = 0; i < kRows; ++i) {
            const JsonValue row = OutputRows::OutputRow(document, table, i);
            const Scene scene = OutputScene::Build(row, route.Profile.Dpi, shaper, build);
            // The third argument is true for rows 0, 500, 1,000 and so on up to 9,500, twenty
            // times in a run.
            bytes += DaduzPrinterRoute::Commands(route, scene, i % 500 == 0, 1, &cache).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["labels_per_s"] =
        benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintChainRows)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
