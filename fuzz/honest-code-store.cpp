// Fuzzes the plain store reader (versions 1 and 2): any text is refused with an error of
// its own kind, or read into data that writes back and reads again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool rewrite = false, first = false;
    try {
        const auto read = daduz::HonestCodeStore::Deserialize(text, "/fuzz/honest-codes.json",
                                                               rewrite, first);
        const std::string written = daduz::HonestCodeStore::Serialize(*read);
        const auto again = daduz::HonestCodeStore::Deserialize(
            written, "/fuzz/honest-codes.json", rewrite, first);
        if (daduz::HonestCodeStore::Serialize(*again) != written) {
            std::abort();
        }
    } catch (const daduz::InvalidDataError&) {
    } catch (const daduz::JsonFormatError&) {
    } catch (const daduz::PraloError&) {
    }
    return 0;
}
