#pragma once

#include <cstdint>
#include <string>

#include "print/jobs/PrinterEnumerations.h"

namespace daduz {

// Everything the raw label encoders need to drive one thermal label printer. A value:
// "with" copies are plain copies with a field changed; equality is over all fields.
struct DaduzPrinterProfile {
    std::string Id;
    int32_t Revision = 1;  // raised by the settings store on every change
    PrinterLanguage Language = PrinterLanguage::Tspl;
    int32_t Dpi = 203;
    double DaduzWidthMm = 0;
    double DaduzHeightMm = 0;
    MediaSensing Media = MediaSensing::PrinterSetting;
    double GapMm = 0;        // gap or black-mark length
    double GapOffsetMm = 0;  // both exactly 0 for Continuous and PrinterSetting
    int32_t Density = 8;     // darkness 0..15
    int32_t SpeedIps = 4;    // inches a second
    int32_t Direction = 0;   // 1 = turned
    int32_t ShiftXDots = 0;
    int32_t ShiftYDots = 0;
    bool TsplBitmapOneIsBlack = false;

    // PRINTER_PROFILE with the first failing key, checked in this order: "id", "revision",
    // "dpi", "size", "gap", "density", "speed", "direction", "shift". NaN fails its range.
    static void Validate(const DaduzPrinterProfile& profile);

    // The label in printer dots, rounded half away from zero; 0 for a size that is not a
    // number or lies beyond 32 bits (such a profile never validates).
    int32_t WidthDots() const;
    int32_t HeightDots() const;

    bool operator==(const DaduzPrinterProfile&) const = default;
};

}  // namespace daduz
