// Fuzzes GS1 element string reading: any input either parses into elements that write
// back and read again to the same elements, or fails with the coded error.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "barcode/Gs1ElementStrings.h"
#include "core/base/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string value(reinterpret_cast<const char*>(data), size);
    try {
        const auto elements = daduz::Gs1ElementStrings::Parse(value);
        const auto again =
            daduz::Gs1ElementStrings::Parse(daduz::Gs1ElementStrings::Message(elements));
        if (again != elements) {
            std::abort();
        }
        daduz::Gs1ElementStrings::ZintInput(value);
        daduz::Gs1ElementStrings::LostSeparatorHint(value);
    } catch (const daduz::PraloError& e) {
        if (e.Code() != "BARCODE_ENCODING") {
            std::abort();
        }
    }
    return 0;
}
