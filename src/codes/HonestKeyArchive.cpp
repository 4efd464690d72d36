/*
 * Keeps a set of key digests in one sealed file beside the store. Read hands back the whole list,
 * which Contains can then search for many keys, while Add reads, merges and rewrites the file. The
 * object holds just a path, so each Read sees the file as it then is.
 */
#include "codes/HonestKeyArchive.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "codes/CodeVault.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

constexpr size_t kMaxBytes = 167'772'160;  // as the store

}  // namespace

HonestKeyArchive HonestKeyArchive::Beside(const std::string& storePath) {
    return HonestKeyArchive(
        (std::filesystem::path(storePath).parent_path() / "honest-codes.keys").string());
}

HonestKeyArchive::Digest HonestKeyArchive::Of(std::string_view key) {
    const std::string hex = Sha256::Hex(key);
    Digest digest{};
    for (size_t i = 0; i < digest.size(); ++i) {
        // Two hex digits make one byte: byte 1 comes from characters 2 and 3, so "ff" there gives
        // 255.
        digest[i] = static_cast<uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
    }
    return digest;
}

bool HonestKeyArchive::Contains(const std::vector<Digest>& sorted, std::string_view key) {
    return !sorted.empty() && std::binary_search(sorted.begin(), sorted.end(), Of(key));
}

std::vector<HonestKeyArchive::Digest> HonestKeyArchive::Read() const {
    const auto damaged = [this] {
        return std::make_exception_ptr(InvalidDataError("Архив ключей кодов повреждён: " + path_));
    };
    const auto bytes = Paths::ReadBounded(path_, kMaxBytes, damaged, damaged, damaged, true);
    if (!bytes) {
        return {};
    }
    const std::string plain = CodeVault::OpenSealed(*bytes, path_);
    // A plain text of 70 bytes leaves 6 over after two 32-byte digests, so it is refused.
    if (plain.size() % sizeof(Digest) != 0) {
        std::rethrow_exception(damaged());
    }
    std::vector<Digest> digests(plain.size() / sizeof(Digest));
    if (!plain.empty()) {
        std::memcpy(digests.data(), plain.data(), plain.size());
    }
    // Contains searches by halves, so an unsorted list would miss keys it holds.
    if (!std::is_sorted(digests.begin(), digests.end())) {
        std::rethrow_exception(damaged());
    }
    return digests;
}

void HonestKeyArchive::Add(const std::vector<std::string>& keys) const {
    // A damaged archive throws here, before anything is written over it.
    std::vector<Digest> digests = Read();
    for (const std::string& key : keys) {
        digests.push_back(Of(key));
    }
    std::sort(digests.begin(), digests.end());
    // unique drops equal neighbours, so the sort must come first; a key added twice leaves one
    // digest.
    digests.erase(std::unique(digests.begin(), digests.end()), digests.end());
    std::string plain(digests.size() * sizeof(Digest), '\0');
    if (!digests.empty()) {
        std::memcpy(plain.data(), digests.data(), plain.size());
    }
    Paths::Atomic(path_, CodeVault::Seal(plain), kMaxBytes);
}

}  // namespace daduz
