#pragma once
// Writing what a tool made: through the atomic write, never through a link and never onto a
// FIFO or device at the name, so readers see the old file or the new one. A refusal of the
// path rules is an I/O failure naming the path.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/Errors.h"
#include "core/base/LinkCheck.h"
#include "core/culture/R.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz::examples {

template <class F>
void OnPath(const std::string& path, const char* action, F&& f) {
    try {
        f();
    } catch (const PraloError& e) {
        throw IoError(
            std::string(action) + ": " + path + " (" + e.Code() + ": " + R::Error(&e) + ")",
            std::current_exception());
    }
}

// The folder and the folders above it, never through a link.
inline std::string MakeFolder(const std::filesystem::path& folder) {
    const std::string shown = LinkCheck::Absolute(folder.string());
    OnPath(shown, "Не удалось создать папку", [&] {
        Paths::NoLinks(shown);
        SafeFiles::CreateFolders(shown, 0777);
    });
    return shown;
}

// Made as any program makes a new file (the umask's mode), or with the mode of the file it
// replaces.
inline void WriteOutput(const std::filesystem::path& path, std::string_view bytes) {
    const std::string shown = LinkCheck::Absolute(path.string());
    OnPath(shown, "Не удалось записать файл",
           [&] { Paths::AtomicUserFile(shown, bytes, bytes.size()); });
}

}  // namespace daduz::examples
