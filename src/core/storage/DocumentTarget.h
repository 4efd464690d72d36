#pragma once

#include <optional>
#include <string>

#include "core/storage/Paths.h"

namespace daduz {

// What a label file looked like when it was opened or first bound: a later save compares
// against it.
struct DocumentTarget {
    static constexpr size_t kLimit = 67'108'864;

    std::string Path;
    std::optional<std::string> Hash;  // none: there was no file

    static DocumentTarget Capture(const Paths::Selection& selection);
    // None when the file or its folder does not exist.
    static std::optional<std::string> OptionalHash(const std::string& path);
    // INPUT_LIMIT over 64 MiB; IoError "Файл изменился при чтении" when it grows meanwhile.
    static std::string Read(const std::string& path);

    bool operator==(const DocumentTarget&) const = default;
};

}  // namespace daduz
