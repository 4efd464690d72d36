// Hostile bytes as the finished PDF that the page-box update reads: the hand-written trailer
// and table scanner may refuse, never crash, and a file it accepts keeps its earlier bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "render/pdf/ControlledPdfFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte says how many pages the caller asks for.
    std::vector<daduz::PdfPageSize> sizes(data[0] % 4, daduz::PdfPageSize{612.5, 792.25});
    const uint8_t* pdf = data + 1;
    const size_t length = size - 1;
    int fd = ::memfd_create("pdf-update", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, pdf, length) != static_cast<ssize_t>(length)) {
        __builtin_trap();
    }
    try {
        daduz::ControlledPdfFile::Append(fd, sizes);
        std::string after(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
        if (::pread(fd, after.data(), after.size(), 0) != static_cast<ssize_t>(after.size()) ||
            after.size() <= length || std::memcmp(after.data(), pdf, length) != 0 ||
            after.compare(after.size() - 6, 6, "%%EOF\n") != 0) {
            __builtin_trap();
        }
    } catch (const daduz::PraloError&) {
    }
    ::close(fd);
    return 0;
}
