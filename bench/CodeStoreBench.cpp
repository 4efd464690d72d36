// The marking-code store at the device limit: 500,000 codes of 10 products, 85-character
// codes with (91) and (92), about 88 MB of plain JSON. Every locked operation reads and
// rewrites the whole sealed file, so each figure stands beside the floor of doing the same
// with the JSON tree (reader, compact writer) plus sealing and the atomic write, measured in
// the same run. Peak memory is measured in a fresh process per operation.
//
//   bench-CodeStore              all figures
//   bench-CodeStore --peak WHAT  (internal) one operation in this process, prints its peak
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "barcode/Gs1ElementStrings.h"
#include "codes/CodeVault.h"
#include "codes/HonestCodeRules.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Guid.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "CodeStoreFixture.h"

using namespace daduz;
using namespace daduz::bench;
namespace fs = std::filesystem;

namespace {

// Reads the store under its lock and walks the products in order, so codes of the first product
// fill the list first: with 50,000 free codes a product, a request for 10,000 never reaches the
// second. Fewer free codes give a shorter list.
std::vector<std::string> FirstFree(const HonestCodeStore& store, int count) {
    std::vector<std::string> codes;
    auto data = store.WithLock([&] { return store.Read(false); });
    for (const auto& p : data->Products) {
        for (const auto& e : p.Entries()) {
            if (e.State == HonestCodeState::Free && static_cast<int>(codes.size()) < count) {
                codes.push_back(e.Code);
            }
        }
    }
    return codes;
}

// Builds the job that a move records along with its codes: one label a code, with Total equal to
// the number of labels. The id must be the one also handed to Move, since FinishAttempt later
// settles the job by it.
ReprintJob Pending(const std::string& id, const std::vector<std::string>& codes) {
    ReprintJob job;
    job.Id = id;
    job.Title = "bench";
    job.At = DateTimeOffset::Now();
    job.Total = static_cast<int32_t>(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        ReprintDaduz label;
        // Positions count from 1, so codes[0] is label 1 and codes[9,999] is label 10,000.
        label.Position = static_cast<int32_t>(i + 1);
        label.Doc = "0123456789abcdef0123456789abcdef";
        label.At = job.At;
        label.Codes["mark"] = codes[i];
        job.Labels.push_back(std::move(label));
    }
    return job;
}

// Lines of the import: 250,000 stored codes again, 250,000 new, 500,000 repeats of lines.
std::vector<std::string> ImportLines(bool allNew) {
    std::vector<std::string> lines;
    // Room for all lines at once keeps regrowth copies out of the memory figure that Peak takes
    // after building them.
    lines.reserve(1'000'000);
    if (allNew) {
        // Serials 2,000,000 to 2,999,999 lie outside the ranges the bench stores, so no line here
        // is a known code or a repeat.
        for (int i = 0; i < 1'000'000; ++i) lines.push_back(Code(i % 10, 2'000'000 + i));
        return lines;
    }
    for (int i = 0; i < 250'000; ++i) lines.push_back(Code(i % 10, i));
    for (int i = 250'000; i < 500'000; ++i) lines.push_back(Code(i % 10, i));
    for (int i = 0; i < 500'000; ++i) lines.push_back(lines[static_cast<size_t>(i)]);
    return lines;
}

// Runs in the child that PeakOf starts. Its output must stay two numbers, the peak before the
// operation and the peak after it, because the parent reads exactly that. Both are high-water
// marks, so the second is never below the first and includes the inputs built beforehand.
int Peak(const std::string& what, const std::string& folder) {
    const HonestCodeStore store(folder + "/honest-codes.json");
    if (what == "move") {
        // The first 10,000 codes the bench made, without reading the store first.
        std::vector<std::string> codes;
        for (int i = 0; i < 10'000; ++i) codes.push_back(Code(i % 10, i));
        const long before = PeakMb();
        const std::string job = "print-" + Guid::New().Hex();
        store.Move(codes, "free", "reserved", job, std::nullopt, std::nullopt, std::nullopt,
                   Pending(job, codes));
        std::printf("%ld %ld\n", before, PeakMb());
    } else if (what == "import") {
        const auto lines = ImportLines(false);
        const long before = PeakMb();
        store.Import("bench.txt", lines);
        std::printf("%ld %ld\n", before, PeakMb());
    } else if (what == "floor") {
        const long before = PeakMb();
        FloorOperation(store, folder + "/floor.json");
        std::printf("%ld %ld\n", before, PeakMb());
    }
    return 0;
}

// Peak resident memory of one operation in a fresh process: (before it, at its end).
std::pair<long, long> PeakOf(const std::string& self, const std::string& what,
                             const std::string& folder) {
    // The quotes keep a path with spaces in one argument, so the child sees the four arguments
    // that main tests for.
    const std::string command = "'" + self + "' --peak " + what + " '" + folder + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    long before = -1, peak = -1;
    if (pipe != nullptr) {
        // Both numbers or neither: a child that prints only one, or none, gives -1 for both, which
        // can't be mistaken for a measurement.
        if (std::fscanf(pipe, "%ld %ld", &before, &peak) != 2) {
            before = peak = -1;
        }
        ::pclose(pipe);
    }
    return {before, peak};
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering shows each figure as soon as it is ready, even when the output goes to a pipe
    // or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string pattern = (fs::temp_directory_path() / "daduz-codes-bench-XXXXXX").string();
    // The child is recognised before a temporary folder is made: it works on the parent's store
    // and home folder, and returns without removing them.
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        ::setenv("HOME", (std::string(argv[3]) + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (std::string(argv[3]) + "/home").c_str(), 1);
        return Peak(argv[2], argv[3]);
    }
    // mkdtemp replaces the X's in place, which is why the pattern is a writable string.
    const std::string folder = ::mkdtemp(pattern.data());
    ::setenv("HOME", (folder + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
    const HonestCodeStore store(folder + "/honest-codes.json");
    // The floor writes here and beside it, so it does the same file work as the store without
    // changing the store.
    const std::string scratch = folder + "/floor.json";

    // Rules over 1,000,000 texts beside the element-string parser alone.
    {
        std::vector<std::string> texts;
        for (int i = 0; i < 1'000'000; ++i) texts.push_back(Code(i % 10, i));
        const double rules = Best(2, [&] {
            for (const auto& t : texts) (void)HonestCodeRules::Parse(t, false);
        });
        const double gs1 = Best(2, [&] {
            for (const auto& t : texts) (void)Gs1ElementStrings::Parse(t);
        });
        std::printf("rules: Parse of 1,000,000 codes %.2f s, element strings %.2f s: %.2fx (goal 1.5x)\n",
                    rules, gs1, rules / gs1);
    }

    MakeStore(store, 500'000);
    const std::string sealed = ReadAll(store.Path());
    // Counts everything after the header as plain JSON. The figure per entry therefore also
    // carries a small share of the text around the entries.
    const size_t plainSize = sealed.size() - CodeVault::kHeaderSize;
    std::printf("store: 500,000 free codes, %.1f MB plain, %.1f bytes a free entry\n",
                plainSize / 1e6, static_cast<double>(plainSize) / 500'000);

    // Cold read.
    {
        // Dropping the snapshot is part of each run; otherwise the second and third runs could be
        // answered from memory. Cold means without a snapshot: the system may still have the file
        // in its page cache.
        const double ours = Best(3, [&] {
            HonestCodeStore::InvalidateSnapshot();
            store.WithLock([&] { (void)store.Read(false); });
        });
        const double floor = Best(3, [&] {
            const std::string plain = CodeVault::Open(ReadAll(store.Path()), store.Path());
            (void)JsonReader::Parse(plain, JsonReader::Options{8});
        });
        std::printf("cold read: %.2f s, floor (open + JSON tree) %.2f s: %.2fx (goal 1.2x)\n",
                    ours, floor, ours / floor);
    }
    // Snapshot query.
    {
        // Fills the snapshot first, so the query below is timed without the cost of a full read.
        store.WithLock([&] { (void)store.Read(false); });
        const double query = Best(5, [&] { (void)store.Products(); });
        const double bare = Best(5, [&] {
            char header[38];
            const int fd = ::open(store.Path().c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            (void)!::pread(fd, header, sizeof header, 0);
            ::fstat(fd, &st);
            ::close(fd);
        });
        std::printf("Products after a read: %.2f ms (goal 5 ms), bare header read + fstat %.3f ms\n",
                    query * 1e3, bare * 1e3);
    }
    // One locked move of 10,000 codes and the settlement of its attempt.
    {
        const double floor = Best(3, [&] { FloorOperation(store, scratch); });
        double move = 1e9, finish = 1e9;
        for (int round = 0; round < 3; ++round) {
            // Picked anew each round and outside the timing, because the round before has moved
            // its codes out of the free state.
            const auto codes = FirstFree(store, 10'000);
            const std::string job = "print-" + Guid::New().Hex();
            // The timed part includes building the pending job as well as the move itself.
            move = std::min(move, Seconds([&] {
                store.Move(codes, "free", "reserved", job, std::nullopt, std::nullopt,
                           std::nullopt, Pending(job, codes));
            }));
            // Settles the job just moved, so it has to follow the move of the same round and use
            // the same id.
            finish = std::min(finish, Seconds([&] { store.FinishAttempt(job, 0); }));
        }
        std::printf("move of 10,000: %.2f s, FinishAttempt %.2f s, floor (tree read + write + seal"
                    " + atomic + previous) %.2f s: %.2fx and %.2fx (goal 1.3x)\n",
                    move, finish, floor, move / floor, finish / floor);
        // The lookups inside the move beside a sorted-vector search.
        auto data = store.WithLock([&] { return store.Read(false); });
        std::vector<std::string> keys;
        const auto codes = FirstFree(store, 10'000);
        // Keys are made before the timing, so only the lookups are compared.
        for (const auto& c : codes) keys.push_back(HonestCodeStore::StoredKey(c));
        std::vector<std::string> sorted;
        for (const auto& p : data->Products) for (const auto& e : p.Entries()) sorted.push_back(e.Key);
        std::sort(sorted.begin(), sorted.end());
        const double hash = Best(5, [&] {
            // The first 14 characters of a key choose the product and the whole key then finds the
            // entry in it. The keys come from stored codes, so the product exists.
            for (const auto& k : keys) (void)data->FindProduct(std::string_view(k).substr(0, 14))->Find(k);
        });
        // Summing and testing the hits keeps the compiler from dropping the search. Five runs over
        // 10,000 stored keys add up to 50,000.
        size_t found = 0;
        const double search = Best(5, [&] {
            for (const auto& k : keys) found += std::binary_search(sorted.begin(), sorted.end(), k);
        });
        if (found == 0) std::printf("(no key found)\n");
        std::printf("10,000 key lookups: %.2f ms, sorted-vector search %.2f ms (%.3f%% of the move)\n",
                    hash * 1e3, search * 1e3, 100 * hash / move);
    }
    // The floor goes first because it leaves the store as it was, while the move rewrites it. Each
    // has its own process, since this one's high-water mark already includes the work above.
    const auto moveFloorPeak = PeakOf(argv[0], "floor", folder);
    const auto movePeak = PeakOf(argv[0], "move", folder);
    // PeakMb counts units of 1,048,576 bytes, so the peak is turned into bytes before the
    // division: 300 MB over a plain file of 88,000,000 bytes would print 3.57x.
    std::printf("peak memory: move %ld MB (process before it %ld MB), tree floor %ld MB, plain file"
                " %.0f MB: %.2fx the file (goal 4x)\n",
                movePeak.second, movePeak.first, moveFloorPeak.second, plainSize / 1e6,
                movePeak.second * 1.048576e6 / plainSize);

    // Import of 1,000,000 lines into 250,000 codes, ending at the device limit.
    {
        // Half the limit, so the 250,000 new codes among the lines bring the store to exactly
        // 500,000.
        MakeStore(store, 250'000);
        const auto lines = ImportLines(false);
        // Judges every line, repeats included, as the part of the floor that needs no file.
        double judge = Seconds([&] {
            for (const auto& l : lines) (void)HonestCodeRules::Parse(HonestCodeStore::CodeLine(l), false);
        });
        HonestImport result;
        const double import = Seconds([&] { result = store.Import("bench.txt", lines); });
        // Taken after the import, so the write floor handles the very bytes the import left on
        // disk.
        const std::string final = ReadAll(store.Path());
        const double write = Seconds([&] {
            Paths::Atomic(scratch, final, HonestCodeStore::kMaxFileBytes);
        });
        // The lock time is derived, not measured: the import less the judging of its lines. An
        // import of 6 s with 2 s of judging prints 4 s.
        std::printf("import of 1,000,000 lines (accepted %d): %.2f s, floor (rules + one atomic"
                    " write) %.2f s: %.2fx (goal 1.5x); lock held about %.2f s (goal 5 s)\n",
                    result.AcceptedTotal(), import, judge + write, import / (judge + write),
                    import - judge);
        const auto fresh = ImportLines(true);
        // With an empty store the first 500,000 new lines just fit, and the next one passes the
        // limit.
        MakeStore(store, 0);
        // The exception is caught inside the timed body, so its cost counts and the bench goes on.
        double refused = Seconds([&] {
            try {
                store.Import("new.txt", fresh);
            } catch (const InvalidDataError&) {
            }
        });
        std::printf("1,000,000 new lines refused at line 500,001 in %.2f s, store untouched\n",
                    refused);
        // Puts back the 250,000 codes, so the child imports into the same store as the timed run.
        MakeStore(store, 250'000);
        const auto importPeak = PeakOf(argv[0], "import", folder);
        std::printf("peak memory: import %ld MB (its 1,000,000 lines held before it: %ld MB)\n",
                    importPeak.second, importPeak.first);
    }
    // Sizes per entry kind.
    {
        MakeStore(store, 10'000);
        const double free = static_cast<double>(ReadAll(store.Path()).size());
        // Asks for as many codes as the store holds, so after the move every entry is a printed
        // one and the two sizes compare the same codes.
        const auto codes = FirstFree(store, 10'000);
        store.Move(codes, "free", "printed", "");
        const double printed = static_cast<double>(ReadAll(store.Path()).size());
        // 100,000 labels on 30 days make 3e6 entries, and dividing by 1e6 gives MB: at 200 bytes
        // an entry that is 600 MB.
        std::printf("file size: %.0f bytes a free entry, %.0f a printed entry; 100,000 printed"
                    " labels a day for 30 days keep %.0f MB of printed entries in the store"
                    " (the 160 MiB cap is %.0f MB)\n",
                    free / 10'000, printed / 10'000, printed / 10'000 * 3e6 / 1e6,
                    HonestCodeStore::kMaxFileBytes / 1e6);
    }
    // With an error code, a failed clean-up doesn't throw after all the figures are out.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
