#pragma once
// Writing what a tool made: through the atomic write, never through a link and never onto a
// FIFO or device at the name, so readers see the old file or the new one. A refusal of the
// path rules is an I/O failure naming the path.
#include <sys/stat.h>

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

// Whether a folder, made or still to be made, may take outputs: what its first missing part
// (or a name in it) would be is checked as a save panel's choice is.
inline void OutputFolderAllowed(const std::string& folder) {
    std::filesystem::path at = folder;
    std::filesystem::path child = "x";
    std::error_code error;
    while (!std::filesystem::is_directory(at, error) && at.has_relative_path()) {
        child = at.filename();
        at = at.parent_path();
    }
    Paths::ValidateSelected(SafeFiles::Join(at.string(), child.string()), true);
}

// The folder and the folders above it, never through a link and never inside the program's
// own data folder.
inline std::string MakeFolder(const std::filesystem::path& folder) {
    const std::string shown = LinkCheck::Absolute(folder.string());
    OnPath(shown, "Не удалось создать папку", [&] {
        Paths::NoLinks(shown);
        OutputFolderAllowed(shown);
        SafeFiles::CreateFolders(shown, 0777);
    });
    return shown;
}

// Whether an output may be written at this name, refused as its write would refuse it: the
// program's own data folder (keys, stores, settings) and its installation are no place for
// an output, as in the program's save panels; a link, a folder, a FIFO or a device at the
// name is no file to replace. A tool with several outputs asks for each before it writes
// the first.
inline void CheckOutput(const std::filesystem::path& path) {
    const std::string shown = LinkCheck::Absolute(path.string());
    OnPath(shown, "Не удалось записать файл", [&] {
        Paths::ValidateSelected(shown, true);
        Paths::NoLinks(shown);
    });
    struct stat existing {};
    if (::lstat(shown.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        throw IoError("Не удалось заменить файл: " + shown +
                      (S_ISDIR(existing.st_mode) ? " (это папка)" : " (это не обычный файл)"));
    }
}

// Made as any program makes a new file (the umask's mode), or with the mode of the file it
// replaces.
inline void WriteOutput(const std::filesystem::path& path, std::string_view bytes) {
    CheckOutput(path);
    const std::string shown = LinkCheck::Absolute(path.string());
    OnPath(shown, "Не удалось записать файл",
           [&] { Paths::AtomicUserFile(shown, bytes, bytes.size()); });
}

}  // namespace daduz::examples
