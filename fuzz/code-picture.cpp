// Picture bytes for reading codes from a page: PNG and JPEG of every kind, truncated or
// damaged; anything else. A picture is read or refused with its message, never crashes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "codes/HonestPdfCodes.h"
#include "core/base/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto picture = daduz::HonestPdfCodes::ReadPicture(std::span<const uint8_t>(data, size));
        if (picture.Blank && !picture.Texts.empty()) {
            __builtin_trap();
        }
    } catch (const daduz::InvalidDataError& e) {
        if (std::strcmp(e.what(), "Страница PDF не прочитана.") != 0) {
            __builtin_trap();
        }
    }
    return 0;
}
