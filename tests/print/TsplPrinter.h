#pragma once

#include "print/jobs/PrinterDescription.h"

namespace daduz::test {

// A TSPL label printer of no known model: the default profile, labels up to 108 mm wide.
inline PrinterDescription UnknownTsplPrinter() {
    PrinterDescription p;
    p.Queue = "Label";
    p.DisplayName = "Label";
    p.DeviceUri = "usb://Unknown/Printer";
    p.DriverFilter = "rastertotspl";
    return p;
}

}  // namespace daduz::test
