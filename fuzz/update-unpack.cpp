// Hostile archives into the update unpacker: it may refuse, never crash, hang, write
// outside its staging folder or past its budget.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "app/updates/UpdateUnpack.h"

namespace {

const std::string& Root() {
    static const daduz::fuzz::FuzzFolder root("daduz-fuzz-unpack");
    return root.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string staging = Root() + "/staging";
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    ::mkdir(staging.c_str(), 0700);
    try {
        (void)daduz::UpdateUnpack::Unpack(bytes, staging, "1.0.1129", "1.0.1128");
    } catch (const std::exception&) {
    }
    // Only the staging folder may have been written.
    for (const auto& entry : std::filesystem::directory_iterator(Root())) {
        if (entry.path().filename() != "staging")
            __builtin_trap();
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(staging)) {
        if (entry.is_symlink())
            __builtin_trap();
    }
    return 0;
}
