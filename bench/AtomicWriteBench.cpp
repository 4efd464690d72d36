// The cost of our atomic write (link checks on every part, descriptor-relative staging,
// file and folder fsync) beside the bare open/write/fsync/rename it wraps.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/storage/Paths.h"

namespace {

// Both benchmarks replace one file over and over with the same number of bytes, in a temporary
// folder made on the first call and shared by the two. Each runs at 4,096 bytes and at 1 MiB and
// reports its throughput, so they compare size by size.
std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/daduz-bench-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

void BM_PathsAtomic(benchmark::State& state) {
    const std::string bytes(static_cast<size_t>(state.range(0)), 'x');
    const std::string target = Folder() + "/ours.json";
    // The limit passed is the payload's own length, so either size just fits.
    for (auto _ : state) daduz::Paths::Atomic(target, bytes, bytes.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_BareRenameWrite(benchmark::State& state) {
    const std::string bytes(static_cast<size_t>(state.range(0)), 'x');
    const std::string target = Folder() + "/bare.json";
    const std::string temp = Folder() + "/bare.tmp";
    // The rename takes the temporary file away, so each iteration creates it anew. Only the file
    // is synced here, which leaves the folder's sync in the measured difference.
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (::write(fd, bytes.data(), bytes.size()) < 0) state.SkipWithError("write");
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.c_str(), target.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_PathsAtomic)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_BareRenameWrite)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
