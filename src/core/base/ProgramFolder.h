#pragma once

#include <filesystem>

namespace daduz {

// The folder that holds the running executable, resolved through /proc/self/exe so
// that merged-/usr links do not look like links under the data rules. Resources and the
// shipped libraries are looked up beside it.
class ProgramFolder {
public:
    static const std::filesystem::path& Path();
    static std::filesystem::path Resources() { return Path() / "Resources"; }
};

}  // namespace daduz
