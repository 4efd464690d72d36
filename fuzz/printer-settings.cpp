// The printer settings file as the store reads it: every input is read or refused with a
// coded error, the JSON reader's or an invalid-data one, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/Errors.h"
#include "print/runs/PrinterSettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const daduz::PrinterSettings settings = daduz::PrinterSettingsStore::Parse(text);
        // What was read validates and writes back.
        daduz::PrinterSettingsStore::ProfileMap map(settings.Profiles.begin(),
                                                    settings.Profiles.end());
        (void)daduz::PrinterSettingsStore::Text(map, settings.DaduzPrinter);
    } catch (const daduz::PraloError&) {
    } catch (const daduz::JsonFormatError&) {
    } catch (const daduz::InvalidDataError&) {
    }
    return 0;
}
