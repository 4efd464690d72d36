// Numbering with marking codes, each figure beside a floor measured in the same run:
//   - Take + Apply of 10,000 labels (one marking-code field, one counter) beside the
//     counters-only numbering of the same label without the code field;
//   - a whole 10,000-label run on a 500,000-code store (reserve, 20 attempts, settlement)
//     beside as many tree-based whole-store operations as the run writes the store;
//   - retention of 100,000 expired codes on a 500,000-code store beside one whole-store
//     operation plus the write of the previous generation;
//   - the peak resident memory of the run beside the store's plain size.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "CodeStoreFixture.h"
#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "core/culture/PrintClock.h"

using namespace daduz;
using namespace daduz::bench;

namespace {

JsonValue Label(bool withCodes) {
    const std::string variables =
        R"({"kind":"counter","id":"0c0a7e2e-5d1b-4b8e-9a51-3f5e2b7d9c11","name":"N","start":1,"step":1,"digits":6})" +
        std::string(withCodes ? R"(,{"kind":"honestSign","id":"v1","name":"КМ","gtin":")" + Gtin(0) + "\"}" : "");
    return JsonReader::Parse(
        R"({"id":"label","title":"Образец","elements":[{"id":"e1","kind":"gs1DataMatrix","barcodeValue":"{КМ}",)"
        R"("xMM":2,"yMM":2,"widthMM":16,"heightMM":16},{"id":"t","kind":"text","text":"№ {N}","xMM":20,"yMM":2,)"
        R"("widthMM":30,"heightMM":5}],"variables":[)" + variables + "]}");
}

// The inode of the store file: every write replaces the file.
ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The whole run: take and bake every label, reserve, 20 attempts, settle. `step` is told
// of every store call that may write.
void WholeRun(const FieldCounterStore& counters, const HonestCodeStore& store,
              const std::function<void(const std::function<void()>&)>& step) {
    const JsonValue marked = Label(true);
    FieldNumbering numbering(counters, store);
    for (int i = 0; i < 10'000; ++i) (void)numbering.Apply(marked, numbering.Take(marked));
    step([&] { numbering.Reserve(); });
    for (int a = 1; a <= 20; ++a) step([&] { numbering.Attempt(a * 500); });
    step([&] { numbering.Release([](const std::string&) { return int64_t{10'000}; }); });
}

// The peak of the run in a process of its own, so that nothing the set-up left resident
// counts: the run of `--run-memory <folder>`, its peak in MB on standard output.
long PeakOfOwnRun(const std::string& folder) {
    const std::string command =
        "'" + fs::read_symlink("/proc/self/exe").string() + "' --run-memory '" + folder + "'";
    FILE* child = ::popen(command.c_str(), "r");
    long peak = -1;
    if (child != nullptr) {
        if (std::fscanf(child, "%ld", &peak) != 1) {
            peak = -1;
        }
        ::pclose(child);
    }
    return peak;
}

}  // namespace

// `--numbering` gives the first figure only.
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--run-memory") {
        const std::string folder = argv[2];
        WholeRun(FieldCounterStore(folder + "/field-counters.json"),
                 HonestCodeStore(folder + "/honest-codes.json"),
                 [](const std::function<void()>& f) { f(); });
        std::printf("%ld\n", PeakMb());
        return 0;
    }
    const bool numberingOnly = argc > 1 && std::string(argv[1]) == "--numbering";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string pattern = (fs::temp_directory_path() / "daduz-numbering-bench-XXXXXX").string();
    const std::string folder = ::mkdtemp(pattern.data());
    ::setenv("HOME", (folder + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
    const HonestCodeStore store(folder + "/honest-codes.json");
    const std::string scratch = folder + "/floor.json";
    const FieldCounterStore counters(folder + "/field-counters.json");

    // Take + Apply beside counters only.
    {
        MakeStore(store, 100'000);  // 10,000 codes of the label's product
        const JsonValue marked = Label(true);
        const JsonValue plain = Label(false);
        const double ours = Best(3, [&] {
            FieldNumbering run(counters, store);
            for (int i = 0; i < 10'000; ++i) (void)run.Apply(marked, run.Take(marked));
        });
        const double floor = Best(3, [&] {
            FieldNumbering run(counters);
            for (int i = 0; i < 10'000; ++i) (void)run.Apply(plain, run.Take(plain));
        });
        std::printf("Take + Apply of 10,000 labels: %.3f s, counters only %.3f s: %.2fx (goal 1.5x)\n",
                    ours, floor, ours / floor);
    }

    if (numberingOnly) {
        fs::remove_all(folder);
        return 0;
    }
    // A whole run on a store at the device limit.
    MakeStore(store, 500'000);
    const size_t plainSize = ReadAll(store.Path()).size() - CodeVault::kHeaderSize;
    {
        const double floor = Best(2, [&] { FloorOperation(store, scratch); });
        int writes = 0;
        const auto step = [&](const std::function<void()>& f) {
            const ino_t before = Inode(store.Path());
            f();
            writes += Inode(store.Path()) != before ? 1 : 0;
        };
        const long before = PeakMb();
        const double run = Seconds([&] { WholeRun(counters, store, step); });
        // Release writes twice (the move and its journal note); the step sees the last.
        writes += 1;
        std::printf("run of 10,000 labels on 500,000 codes: %.2f s, %d store writes (one read"
                    " of the free codes, one before each write), %d floors %.2f s: %.2fx (goal 1.3x)\n",
                    run, writes, writes, writes * floor, run / (writes * floor));
        std::printf("peak memory of the run: %ld MB (process before it %ld MB), plain store %.0f MB:"
                    " %.2fx the store (goal 4x)\n",
                    PeakMb(), before, plainSize / 1e6, PeakMb() * 1.048576e6 / plainSize);
        // The same run again (the product has codes for both) in a fresh process.
        HonestCodeStore::InvalidateSnapshot();
        const long own = PeakOfOwnRun(folder);
        std::printf("  in a process of its own: %ld MB: %.2fx the store (goal 4x)\n", own,
                    own * 1.048576e6 / plainSize);
    }

    // Retention of 100,000 expired codes.
    {
        MakeStore(store, 500'000);
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 1, 10, 0, 0, 180));
        store.WithLock([&] {
            auto data = store.Read(true);
            int marked = 0;
            for (auto& product : data->Products) {
                for (auto& e : product.Entries()) {
                    if (marked < 100'000 && e.Code.size() > 0) {
                        HonestCodeStore::SetState(*data, e, HonestCodeState::Printed);
                        ++marked;
                    }
                }
            }
            store.Write(data, false);
        });
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 9, 10, 0, 0, 180));
        HonestCodeStore::InvalidateSnapshot();
        const double ours = Seconds([&] { store.WithLock([&] { (void)store.Read(false); }); });
        PrintClock::FixForTesting(std::nullopt);
        const std::string sealed = ReadAll(store.Path());
        const double floor = Seconds([&] {
            FloorOperation(store, scratch);
            Paths::Atomic(scratch + ".previous", sealed, HonestCodeStore::kMaxFileBytes);
        });
        std::printf("retention of 100,000 codes on 500,000: %.2f s, floor (one operation + the"
                    " previous generation) %.2f s: %.2fx (goal 1.5x)\n",
                    ours, floor, ours / floor);
    }
    fs::remove_all(folder);
    return 0;
}
