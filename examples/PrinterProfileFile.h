#pragma once
// A printer profile as the printer settings keep one: an object of the 15 members, read
// by the settings store's own profile reader, then validated.
#include <exception>
#include <filesystem>
#include <string>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/json/StrictJson.h"
#include "print/jobs/DaduzPrinterProfile.h"
#include "print/runs/PrinterSettingsStore.h"

namespace daduz::examples {

inline DaduzPrinterProfile ReadProfile(const std::filesystem::path& path) {
    constexpr size_t kLimit = PrinterSettingsStore::kMaxBytes;
    const StrictJson::Errors errors{
        [] { return std::make_exception_ptr(PraloError("PRINTER_SETTINGS", "too large")); },
        [](const std::string&) {
            return std::make_exception_ptr(PraloError("PRINTER_SETTINGS", "fields"));
        },
        [] { return std::make_exception_ptr(PraloError("PRINTER_SETTINGS", "format")); }};
    const JsonValue json =
        StrictJson::ParseObject(FileBytes::ReadAll(path, kLimit + 1), kLimit, errors);
    DaduzPrinterProfile p = PrinterSettingsStore::Read(json);
    DaduzPrinterProfile::Validate(p);
    return p;
}

}  // namespace daduz::examples
