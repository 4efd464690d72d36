// Hostile bytes as a recovery index: decoding may refuse, never crash or hang, and what it
// accepts keeps the shape the writer relies on.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "core/json/ValueRules.h"
#include "core/storage/RecoveryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const daduz::RecoveryRecord record =
            daduz::RecoveryFiles::Decode("/nonexistent/sessions", bytes, false);
        if (!daduz::RecoveryFiles::IsGenerationName(record.Generation) ||
            record.RawHash != daduz::ValueRules::Hash(bytes) ||
            record.Index.Find("sessions")->Size() > daduz::RecoveryFiles::kMaxSessions) {
            __builtin_trap();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
