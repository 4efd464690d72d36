/*
 * Works out the running executable's folder once, on the first call, and returns that same path
 * afterwards.
 */
#include "core/base/ProgramFolder.h"

#include <system_error>

namespace daduz {

const std::filesystem::path& ProgramFolder::Path() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        auto exe = std::filesystem::canonical("/proc/self/exe", ec);
        // If the link cannot be resolved, the folder current at that first call is kept instead.
        if (ec) {
            return std::filesystem::current_path();
        }
        return exe.parent_path();
    }();
    return folder;
}

}  // namespace daduz
