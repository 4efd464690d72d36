// Hostile label files through what reading does: the strict read, the compatibility strip
// and the complete validation. Every refusal must be a coded error or a format error;
// anything else (a crash, a programming-fault exception) is a finding. Documents that
// pass must also print: resolving their variables never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "core/base/Errors.h"
#include "core/document/CompleteValues.h"
#include "core/document/DocumentCompat.h"
#include "core/document/DocumentFields.h"
#include "core/document/Program.h"
#include "core/json/JsonLength.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"

using namespace daduz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Program::LoadCoreDefinitions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    JsonValue document;
    try {
        document = StrictJson::ParseDocument(bytes);
    } catch (const PraloError&) {
        return 0;
    } catch (const JsonFormatError&) {
        return 0;
    }
    DocumentCompat::Strip(document);
    // The size limit is counted without writing; the count must match the writer.
    if (JsonLength::Compact(document) != JsonWriter::Compact(document).size()) {
        __builtin_trap();
    }
    try {
        CompleteValues::Validate(document);
    } catch (const PraloError&) {
        return 0;
    }
    const JsonValue before = document;
    const PrintMoment moment = PrintMoment::Of(2025, 1, 31, 23, 59, 59, 180);
    (void)DocumentFields::Resolve(document, moment,
                                  [](const JsonValue& v) { return DocumentFields::Start(v); });
    (void)DocumentFields::FixDates(document, moment);
    if (!(before == document)) {
        __builtin_trap();
    }
    return 0;
}
