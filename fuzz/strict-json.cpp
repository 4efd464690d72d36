// Hostile bytes into the label-document reader: it may refuse, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const daduz::JsonValue doc = daduz::StrictJson::ParseDocument(bytes);
        // What we read must write back to text that reads again to the same tree.
        const std::string text = daduz::JsonWriter::Compact(doc);
        const daduz::JsonValue again = daduz::StrictJson::ParseDocument(text);
        if (!(again == doc) || daduz::JsonWriter::Compact(again) != text) {
            __builtin_trap();
        }
        (void)daduz::ValueRules::Digest(doc);
    } catch (const std::exception&) {
    }
    return 0;
}
