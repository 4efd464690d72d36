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

// The folder and the folders above it, never through a link.
inline std::string MakeFolder(const std::filesystem::path& folder) {
    const std::string shown = LinkCheck::Absolute(folder.string());
    OnPath(shown, "Не удалось создать папку", [&] {
        Paths::NoLinks(shown);
        SafeFiles::CreateFolders(shown, 0777);
    });
    return shown;
}

// Made with the mode the user's umask gives.
inline void WriteOutput(const std::filesystem::path& path, std::string_view bytes) {
    const std::string shown = LinkCheck::Absolute(path.string());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    OnPath(shown, "Не удалось записать файл", [&] {
        Paths::Atomic(shown,
                      [&](StagingStream& stream) {
                          stream.SetMode(0666 & ~mask);
                          stream.Write(bytes);
                      },
                      {}, {}, {});
    });
}

}  // namespace daduz::examples
