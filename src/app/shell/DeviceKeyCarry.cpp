#include "app/shell/DeviceKeyCarry.h"

#include <optional>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr size_t kKeySize = 32;

// The key file's bytes when it holds exactly a key; a link, a FIFO or a longer file does not.
std::optional<std::string> ReadKey(const std::string& profile) {
    const std::string path = SafeFiles::Join(profile, DeviceKeyCarry::kKeyFile);
    const auto none = [] { return std::make_exception_ptr(IoError("")); };
    try {
        auto bytes = Paths::ReadBounded(path, kKeySize, none, none, none, true);
        if (bytes && bytes->size() == kKeySize) {
            return bytes;
        }
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
    return std::nullopt;
}

}  // namespace

void DeviceKeyCarry::CopyKey(const std::string& source, const std::string&,
                             const std::string& target) {
    if (ReadKey(target)) {
        return;
    }
    const auto key = ReadKey(source);
    if (!key) {
        return;
    }
    const std::string path = SafeFiles::Join(target, kKeyFile);
    SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
    Paths::Atomic(path, *key, kKeySize);
    if (ReadKey(target) != key) {
        throw InvalidDataError("Ключ для кодов «Честного знака» не перенесён.");
    }
}

}  // namespace daduz
