/*
 * Supplies a label file's parts by index, from shared strings in memory or from paths read again
 * on each access. Both constructors refuse an empty list, so code that takes the first part needs
 * no check of its own.
 */
#include "integrations/base/IntegrationDaduzParts.h"

#include <sys/stat.h>

#include <limits>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"

namespace daduz {

MemoryDaduzParts::MemoryDaduzParts(std::vector<std::shared_ptr<const std::string>> parts)
    : parts_(std::move(parts)) {
    if (parts_.empty()) {
        throw std::invalid_argument("a label file has at least one part");
    }
    for (const auto& part : parts_) {
        // SizeOf dereferences the pointer unchecked, so a null is refused here.
        if (!part) {
            throw std::invalid_argument("a part without bytes");
        }
    }
}

DiskDaduzParts::DiskDaduzParts(std::vector<std::string> paths) : paths_(std::move(paths)) {
    if (paths_.empty()) {
        throw std::invalid_argument("a label file has at least one part");
    }
}

std::shared_ptr<const std::string> DiskDaduzParts::At(size_t index) const {
    const std::string& path = paths_.at(index);
    const auto never = [] { return std::make_exception_ptr(std::logic_error("no limit")); };
    const auto changed = [path] {
        return std::make_exception_ptr(IoError("Файл этикеток изменился при чтении: " + path));
    };
    // The result is dereferenced unchecked, so the last argument must stay false; the disk cache
    // passes true and has to handle an empty result.
    return std::make_shared<const std::string>(*Paths::ReadBounded(
        path, std::numeric_limits<size_t>::max() - 1, never, changed, {}, false));
}

std::optional<uint64_t> DiskDaduzParts::SizeOf(size_t index) const {
    struct stat st {};
    // lstat does not follow links, so a symbolic link, like a missing file, has no known size.
    if (::lstat(paths_.at(index).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace daduz
