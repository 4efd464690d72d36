/*
 * Times work, reads the process's peak memory and makes stores of predictable codes. A code
 * follows entirely from its product and number, so a benchmark can name stored codes without
 * reading the store. MakeStore replaces the store's files and drops the snapshot, so the next read
 * starts from disk. FloorOperation then reads that store but writes only to scratch files.
 */
#pragma once

// A marking-code store at the device limit for the benchmarks, and the tree-based floor of
// one locked operation on it (read, parse, write, seal, atomic write, previous generation).
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>

#include "codes/CodeVault.h"
#include "codes/HonestCodeStore.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"

namespace daduz::bench {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

inline double Seconds(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of `n` runs: the machine is shared, the floor and the subject alike.
inline double Best(int n, const std::function<void()>& f) {
    double best = 1e9;
    for (int i = 0; i < n; ++i) best = std::min(best, Seconds(f));
    return best;
}

// Linux reports ru_maxrss in KiB. It is the highest value so far and doesn't fall when memory is
// freed.
inline long PeakMb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

inline std::string Gtin(int p) {
    char body[14];
    std::snprintf(body, sizeof body, "046000000%04d", p);
    int sum = 0;
    // Weights 3 and 1 alternate from the right. Product 0 sums to 4 + 18 = 22, giving check digit
    // 8; product 6 sums to 40, where the outer remainder turns 10 into 0.
    for (int i = 0; i < 13; ++i) sum += (body[12 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return std::string(body) + static_cast<char>('0' + (10 - sum % 10) % 10);
}

inline std::string Code(int product, int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "B%012d", n);
    // The separators are literals of their own because a hex escape would also swallow the digits
    // after it. The parts add up to 85 characters.
    std::string c = "01" + Gtin(product) + "21" + serial + "\x1D" + "91" + "EE07" + "\x1D" + "92";
    for (int i = 0; i < 44; ++i) c += static_cast<char>('A' + (n * 7 + i * 13) % 26);
    return c;
}

inline const std::string kInn = "1234567894";

// A store of `count` free codes (codes 0 .. count-1 over 10 products), written sealed.
inline void MakeStore(const HonestCodeStore& store, int count, int first = 0) {
    auto data = std::make_shared<HonestCodeData>();
    data->Organisation = kInn;
    const uint32_t owner = data->Texts.Intern(kInn);
    for (int p = 0; p < 10; ++p) {
        HonestCodeProduct product;
        product.Gtin = Gtin(p);
        product.Reserve(static_cast<size_t>(count / 10), static_cast<size_t>(count / 10));
        data->Products.push_back(std::move(product));
    }
    // The same remainder picks the product here and inside the code, so an entry sits under the
    // product its code names.
    for (int i = first; i < first + count; ++i) {
        HonestCodeEntry e;
        e.Code = Code(i % 10, i);
        e.Key = HonestCodeStore::StoredKey(e.Code);
        e.Owner = owner;
        data->Products[static_cast<size_t>(i % 10)].Add(std::move(e));
    }
    fs::remove(store.Path());
    fs::remove(store.Previous());
    store.WithLock([&] { store.Write(data, false); });
    HonestCodeStore::InvalidateSnapshot();
}

inline std::string ReadAll(const std::string& path) {
    return *Paths::ReadBounded(path, HonestCodeStore::kMaxFileBytes, {}, {}, {}, false);
}

// The tree-based floor of one locked operation.
inline void FloorOperation(const HonestCodeStore& store, const std::string& scratch) {
    // The blocks free each text once it is used, so the plain input and the output text are never
    // held together.
    JsonValue tree;
    {
        const std::string plain = CodeVault::Open(ReadAll(store.Path()), store.Path());
        tree = JsonReader::Parse(plain, JsonReader::Options{8});
    }
    std::string sealed;
    {
        const std::string text = JsonWriter::Compact(tree);
        sealed = CodeVault::Seal(text);
    }
    fs::copy_file(store.Path(), scratch + ".previous", fs::copy_options::overwrite_existing);
    const int fd = ::open((scratch + ".previous").c_str(), O_RDONLY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
    Paths::Atomic(scratch, sealed, HonestCodeStore::kMaxFileBytes);
}

}  // namespace daduz::bench
