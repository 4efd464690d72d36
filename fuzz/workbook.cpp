// Hostile XLSX books: opened and every listed sheet read. They may be refused, never crash,
// hang or outgrow their budget.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "data/Workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const std::unique_ptr<daduz::Workbook> book =
            daduz::Workbook::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
        for (const daduz::Workbook::Sheet& sheet : book->Sheets()) {
            try {
                book->Read(sheet.Path, {}, nullptr, (size & 1) != 0).Validate();
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
