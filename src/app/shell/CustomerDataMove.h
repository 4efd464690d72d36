#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace daduz {

// Moves the data that the program kept under its earlier name ("Daduz Pexton", beside the
// data root) into the data root, once: a copy into "<root>.moving" checked file by file
// (length and SHA-256), then one rename that makes the data root exist complete or not at
// all. The earlier folder is only read. Two starts at once are kept apart by an exclusive
// lock on the earlier folder, and the rename never replaces a data root that appeared.
class CustomerDataMove {
  public:
    // Carries the key of the sealed marking-code files: (source profile, the profile the key
    // will belong to, target profile).
    using KeyCarrier = std::function<void(const std::string& source, const std::string& final,
                                          const std::string& target)>;

    static constexpr const char* kEarlierName = "Daduz Pexton";

    // `root` is the data root before links are resolved. Nothing to do without the earlier
    // folder; a data root holding data only gets the key. IoError "Копия данных программы не
    // совпала с оригиналом: <relative path>" for a bad copy; other I/O, access and
    // SYMLINK_REFUSED failures pass on; after any of them no "<root>.moving" remains.
    static void Run(const std::string& root, const KeyCarrier& copyKey);

    // Copies the tree: folders and regular files; links, FIFOs, sockets and devices are
    // neither copied nor opened. A file that exists in the target already is a failure.
    static void Copy(const std::string& source, const std::string& target);
    // IoError naming the first file of the source whose copy is missing or differs.
    static void Verify(const std::string& source, const std::string& copy);
    // Whether the file or a folder between it and the source folder is a link.
    static bool HasLink(const std::string& file, const std::string& source);
    static std::array<uint8_t, 32> Hash(const std::string& path);
};

}  // namespace daduz
