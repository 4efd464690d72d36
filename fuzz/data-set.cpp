// Hostile bytes as a stored data-set file: the strict reader may refuse, never crash or hang,
// and a table it accepts is valid and written back to the very same bytes' table.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "data/DataJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const daduz::TableData table = daduz::DataJson::Read(bytes);
        table.Validate();
        const std::string written = daduz::DataJson::Write(table);
        const daduz::TableData again = daduz::DataJson::Read(written);
        if (again.Columns() != table.Columns() || again.Rows() != table.Rows() ||
            daduz::DataJson::Write(again) != written)
            __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
