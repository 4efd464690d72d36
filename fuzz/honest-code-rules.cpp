// Fuzzes the marking-code rules: any text gives a code or a problem, never a failure; an
// accepted code reads again as itself, and its store key is the key the rules gave.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "barcode/Gs1ElementStrings.h"
#include "codes/HonestCodeRules.h"
#include "codes/HonestCodeStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool lenient : {false, true}) {
        const auto result = daduz::HonestCodeRules::Parse(text, lenient);
        if (result.Value.has_value() == result.Problem.has_value()) {
            std::abort();
        }
        if (result) {
            const auto again = daduz::HonestCodeRules::Parse(result.Value->Text, lenient);
            // The canonical text is the element string as the GS1 writer gives it.
            if (!daduz::HonestCodeRules::IsPack(result.Value->Text) &&
                daduz::Gs1ElementStrings::Message(
                    daduz::Gs1ElementStrings::Parse(result.Value->Text)) != result.Value->Text) {
                std::abort();
            }
            if (!again || !(*again.Value == *result.Value) ||
                daduz::HonestCodeStore::StoredKey(result.Value->Text) != result.Value->Key()) {
                std::abort();
            }
        }
    }
    return 0;
}
