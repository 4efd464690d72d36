#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "print/jobs/PrinterEnumerations.h"

namespace daduz {

// One system print queue as the printer catalogue finds it: its names, device address and
// what its driver description says.
struct PrinterDescription {
    std::string Queue;
    std::string DisplayName;  // "printer-info", or the queue name
    std::string MakeModel;    // "printer-make-and-model", the driver's ModelName, or empty
    std::string DeviceUri;    // "device-uri", or empty
    bool IsDefault = false;
    std::optional<std::string> DriverFilter;  // the driver's cupsFilter or cupsFilter2 line
    std::optional<int32_t> Dpi;               // the driver's DefaultResolution as a number
    std::optional<std::string> DefaultPageSize;
    // Only when no driver description could be had at all: the label language the make and
    // model names, so a remote label queue is not taken for a sheet printer.
    std::optional<PrinterLanguage> ModelLanguage;

    // From the device address's scheme, letters compared without regard to case.
    PrinterConnection Connection() const;
    // The raw language the driver filter names, if any; without a filter, ModelLanguage.
    std::optional<PrinterLanguage> DriverLanguage() const;

    bool operator==(const PrinterDescription&) const = default;
};

}  // namespace daduz
