// Program updates beside the tools that do the same work, in the same run: the archive
// download from the loopback HTTPS server beside curl, the signed snapshot (read and
// Ed25519, which hashes with SHA-512) beside sha512sum, the in-memory unpack beside unzip,
// and the peak memory of the exit step (snapshot and unpack) against the archive's length.
// Each of ours reports "ratio": its time over the floor measured just before it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "BenchMeasures.h"
#include "app/net/MakerServer.h"
#include "app/updates/Ed25519Verifier.h"
#include "app/updates/HttpsClient.h"
#include "app/updates/UpdateArchive.h"
#include "app/updates/UpdateUnpack.h"
#include "core/base/Base64.h"

namespace {

namespace fs = std::filesystem;
using namespace daduz;
using bench::Floors;
using bench::Quote;
using bench::Ratio;
using bench::Sh;

// mkdtemp writes the unique suffix into its argument, so the pattern is a writable local array,
// and the string keeps a copy of the result. The static gives one directory for the whole process.
// The key, the archives and the unpacked trees go under it, so main can remove them with one call.
const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/daduz-bench-updates-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

// The first caller starts the server. It is held through a plain pointer, so no static destructor
// stops it: main deletes it, and nothing may call Server() after that.
test::MakerServer& Server() {
    static test::MakerServer* server = [] {
        auto* s = new test::MakerServer();
        // The size is 64 MiB (64 × 1,048,576). The download benchmarks repeat the number for the
        // copy's length and for the bytes processed, so change them together.
        s->Routes(R"({"routes":[{"path":"/files/release.zip","fill":"0123456789abcdef","size":67108864}]})");
        return s;
    }();
    return *server;
}

// A new Ed25519 pair for each run, in the two forms needed here: a PEM file for openssl to sign
// with, and the raw public key for the verifier.
struct Key {
    std::string pem = Folder() + "/signing.pem";
    Ed25519Verifier::Key raw{};
    Key() {
        Sh("openssl genpkey -algorithm ed25519 -out " + Quote(pem));
        Sh("openssl pkey -in " + Quote(pem) + " -pubout -outform DER -out " + Quote(pem + ".der"));
        std::ifstream in(pem + ".der", std::ios::binary);
        std::string der((std::istreambuf_iterator<char>(in)), {});
        // The DER form of an Ed25519 public key is 44 bytes: a 12-byte header, then the key
        // itself. The last 32 bytes are therefore bytes 12 to 43.
        std::copy(der.end() - 32, der.end(), raw.begin());
    }
    // With -rawin openssl takes the message itself, not a digest, since Ed25519 does its own
    // hashing. The 64-byte signature is written beside the signed file and returned as 88
    // characters of Base64.
    std::string Sign(const std::string& path) const {
        Sh("openssl pkeyutl -sign -rawin -inkey " + Quote(pem) + " -in " + Quote(path) + " -out " +
           Quote(path + ".sig"));
        std::ifstream in(path + ".sig", std::ios::binary);
        std::string sig((std::istreambuf_iterator<char>(in)), {});
        return Base64::Encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(sig.data()), sig.size()));
    }
};

const Key& TheKey() {
    static const Key key;
    return key;
}

// A 512 MiB file and its signature.
const std::pair<std::string, std::string>& BigFile() {
    static const std::pair<std::string, std::string> file = [] {
        const std::string path = Folder() + "/big.bin";
        Sh("head -c 536870912 /dev/urandom > " + Quote(path));
        return std::make_pair(path, TheKey().Sign(path));
    }();
    return file;
}

// A program archive of about 200 MiB: incompressible libraries and compressible resources.
const std::string& ProgramArchive() {
    static const std::string path = [] {
        const std::string top = Folder() + "/program/DaduzDorvane";
        fs::create_directories(top + "/Resources");
        Sh("head -c 4096 /dev/urandom > " + Quote(top + "/DaduzDorvane"));
        // The temporary stream closes at the end of the statement, so the file is complete before
        // zip reads it. The build number is the one in "1.0.1129", which both calls of Unpack
        // pass.
        std::ofstream(top + "/stage-identity.json")
            << R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":1129})";
        // 36 × 5,000,000 random bytes are about 172 MiB that deflate can hardly shrink, so they
        // make up most of the archive.
        for (int i = 0; i < 36; ++i)
            Sh("head -c 5000000 /dev/urandom > " + Quote(top + "/lib" + std::to_string(i) + ".so"));
        for (int i = 0; i < 400; ++i) {
            std::ofstream out(top + "/Resources/r" + std::to_string(i) + ".json");
            for (int j = 0; j < 4000; ++j)
                out << "{\"key\":" << j * i << ",\"text\":\"ресурс программы " << j << "\"}\n";
        }
        const std::string zip = Folder() + "/program.zip";
        // Changing the directory first makes the entry names start at DaduzDorvane/ and not at the
        // temporary path.
        Sh("cd " + Quote(Folder() + "/program") + " && zip -q -r " + Quote(zip) + " DaduzDorvane");
        return zip;
    }();
    return path;
}

// Reads the whole file into memory; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The steady clock is not moved by changes of the system time. An exception from the work passes
// through, so failed work yields no time.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The command is built before the loop, so starting the server is not timed. The time does include
// starting curl and its TLS handshake.
void BM_CurlDownloadFloor(benchmark::State& state) {
    const std::string command = "curl -s -o /dev/null --cacert " + Quote(Server().CaPem()) + " " +
                                Server().Url("/files/release.zip");
    double total = 0;
    for (auto _ : state) {
        const double s = Seconds([&] { Sh(command); });
        state.SetIterationTime(s);
        total += s;
    }
    // BM_FetchArchive looks this mean up under the same key, so the two names must agree and the
    // floor must run first.
    Floors()["download"] = total / state.iterations();
    state.SetBytesProcessed(state.iterations() * 67'108'864LL);
}

// Times the whole path to a finished file: open, request, copy, Finish and close. Unlike curl's
// floor, which discards the data, it writes the bytes to disk.
void BM_FetchArchive(benchmark::State& state) {
    const std::string target = Folder() + "/fetched.zip";
    double total = 0;
    for (auto _ : state) {
        const double s = Seconds([&] {
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            UpdateArchive::Copy copy(67'108'864, [fd](const char* d, size_t n) {
                // A short write counts as a failure too, so a truncated file cannot pass as a fast
                // download.
                if (::write(fd, d, n) != static_cast<ssize_t>(n))
                    throw std::runtime_error("write");
            }, nullptr);
            HttpsClient::Options options;
            options.trustFile = Server().CaPem();
            HttpsClient::Get(Server().Url("/files/release.zip"), options,
                             {nullptr, [&](const char* d, size_t n) { copy.Take(d, n); }});
            copy.Finish();
            ::close(fd);
        });
        state.SetIterationTime(s);
        total += s;
    }
    Ratio(state, "download", total / state.iterations());
    state.SetBytesProcessed(state.iterations() * 67'108'864LL);
}

void BM_Sha512sumFloor(benchmark::State& state) {
    const std::string command = "sha512sum " + Quote(BigFile().first) + " > /dev/null";
    double total = 0;
    for (auto _ : state) {
        const double s = Seconds([&] { Sh(command); });
        state.SetIterationTime(s);
        total += s;
    }
    Floors()["snapshot"] = total / state.iterations();
    state.SetBytesProcessed(state.iterations() * 536'870'912LL);
}

void BM_SignedSnapshot(benchmark::State& state) {
    const Ed25519Verifier verifier(TheKey().raw);
    double total = 0;
    for (auto _ : state) {
        const double s = Seconds([&] {
            auto bytes = UpdateArchive::SignedSnapshot(BigFile().first, 536'870'912, BigFile().second,
                                                       verifier);
            // An empty result means the signature was not accepted. Throwing keeps a refused file
            // from being reported as a time.
            if (!bytes)
                throw std::runtime_error("not verified");
        });
        state.SetIterationTime(s);
        total += s;
    }
    Ratio(state, "snapshot", total / state.iterations());
    state.SetBytesProcessed(state.iterations() * 536'870'912LL);
}

void BM_UnzipFloor(benchmark::State& state) {
    const std::string out = Folder() + "/unzipped";
    double total = 0;
    for (auto _ : state) {
        // Each pass unpacks into an empty folder, and the clearing stays outside the timed call.
        fs::remove_all(out);
        fs::create_directories(out);
        const double s = Seconds([&] { Sh("unzip -q " + Quote(ProgramArchive()) + " -d " + Quote(out)); });
        state.SetIterationTime(s);
        total += s;
    }
    Floors()["unpack"] = total / state.iterations();
    state.counters["archive_MiB"] = double(fs::file_size(ProgramArchive())) / 1048576.0;
}

void BM_Unpack(benchmark::State& state) {
    // The archive is read once, before the loop, so the time covers unpacking from memory, while
    // unzip's floor includes reading the file.
    const std::string bytes = ReadFile(ProgramArchive());
    const std::string out = Folder() + "/staging";
    double total = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const double s = Seconds([&] { UpdateUnpack::Unpack(bytes, out, "1.0.1129", "1.0.1128"); });
        state.SetIterationTime(s);
        total += s;
    }
    Ratio(state, "unpack", total / state.iterations());
}

// The exit step in a child of its own: its peak resident memory over the archive's length.
void BM_ExitStepPeakMemory(benchmark::State& state) {
    // The archive, the signature and the key are made in the parent, so the child inherits them
    // ready and their cost does not enter its usage.
    const std::string archive = ProgramArchive();
    const std::string signature = TheKey().Sign(archive);
    const int64_t length = static_cast<int64_t>(fs::file_size(archive));
    long peakKiB = 0;
    for (auto _ : state) {
        const std::string out = Folder() + "/exit-staging";
        fs::remove_all(out);
        fs::create_directories(out);
        // A separate process gives a peak of its own, free of what earlier benchmarks reached. The
        // child leaves through _exit, which skips static destructors and exit handlers that belong
        // to the parent. Its status tells the outcome: 0 for success, 2 for an exception, 3 for a
        // signature not accepted.
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                auto bytes = UpdateArchive::SignedSnapshot(archive, length, signature,
                                                           Ed25519Verifier(TheKey().raw));
                if (!bytes)
                    ::_exit(3);
                UpdateUnpack::Unpack(*bytes, out, "1.0.1129", "1.0.1128");
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        struct rusage usage {};
        ::wait4(child, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the exit step failed");
        // Linux gives ru_maxrss in KiB, hence the factor of 1024 below.
        peakKiB = usage.ru_maxrss;
        // Manual timing needs a value for each pass; the one second is nominal, as the result here
        // is in the counters.
        state.SetIterationTime(1);
    }
    state.counters["peak_MiB"] = double(peakKiB) / 1024.0;
    state.counters["archive_MiB"] = double(length) / 1048576.0;
    // With a peak of 307,200 KiB and an archive of 200 MiB, this gives 300 − 200 = 100 MiB.
    state.counters["over_archive_MiB"] = (double(peakKiB) * 1024.0 - double(length)) / 1048576.0;
}

// Benchmarks run in the order of registration, so each floor stands just before the one that
// divides by it. Fixed iteration counts keep the library from repeating these heavy runs to reach
// its minimum time.
BENCHMARK(BM_CurlDownloadFloor)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchArchive)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha512sumFloor)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignedSnapshot)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipFloor)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExitStepPeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the server and the temporary folder can be
// removed after the last benchmark.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &Server();
    fs::remove_all(Folder());
    return 0;
}
