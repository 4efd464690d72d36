#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// The keys of printed codes whose entries have left the store (their text expired), kept
// so that a printed code is never taken in again: honest-codes.keys beside the store, the
// sorted SHA-256 digests of the keys, sealed like the store and written atomically under
// the store's lock. A missing archive is empty.
class HonestKeyArchive {
  public:
    using Digest = std::array<uint8_t, 32>;

    explicit HonestKeyArchive(std::string path) : path_(std::move(path)) {}
    // Beside a store file.
    static HonestKeyArchive Beside(const std::string& storePath);

    const std::string& Path() const { return path_; }
    // InvalidDataError "Архив ключей кодов повреждён: " + path for a file that is not a
    // sorted list of digests.
    std::vector<Digest> Read() const;
    // Adds the keys; the caller holds the store's lock.
    void Add(const std::vector<std::string>& keys) const;

    static Digest Of(std::string_view key);
    static bool Contains(const std::vector<Digest>& sorted, std::string_view key);

  private:
    std::string path_;
};

}  // namespace daduz
