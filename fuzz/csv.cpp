// Hostile bytes into the CSV table reader, with each delimiter and encoding choice: it may
// refuse, never crash or hang, and what it returns is a valid table.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "data/TableReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* encodings[] = {"auto", "utf8", "windows1251"};
    const std::optional<char> delimiters[] = {std::nullopt, ',', ';', '\t'};
    try {
        const daduz::TableData table =
            daduz::TableReader::CSV(bytes, delimiters[mode % 4], encodings[(mode >> 2) % 3],
                                    (mode & 0x20) != 0, {}, nullptr, 1 + (mode >> 6));
        table.Validate();
        if (!table.Import())
            __builtin_trap();
        table.Import()->Validate();
    } catch (const std::exception&) {
    }
    return 0;
}
