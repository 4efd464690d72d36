#pragma once

#include <string>

namespace daduz {

// The platform bridge library beside the program, opened by path on first use and kept
// loaded for the process.
class PlatformBridge {
  public:
    static constexpr const char* kLibraryName = "liblabelpexton-color.so";

    // The export's address. SYMLINK_REFUSED when the library's path runs through a link;
    // InvalidDataError when the library cannot be loaded or lacks the export.
    static void* Export(const char* name);
};

}  // namespace daduz
