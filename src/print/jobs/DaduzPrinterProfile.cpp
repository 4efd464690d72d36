/*
 * Decides whether a label printer profile is usable and turns its label size into printer dots.
 * Validate throws at the first field that is out of range, so a profile that passes holds no NaN
 * and a size that always converts. WidthDots and HeightDots read the fields as they stand and do
 * not validate first.
 */
#include "print/jobs/DaduzPrinterProfile.h"

#include <cmath>

#include "core/base/Errors.h"

namespace daduz {

namespace {

[[noreturn]] void Fail(const char* key) {
    throw PraloError("PRINTER_PROFILE", key);
}

// Written so that NaN is outside every range.
bool Within(double value, double low, double high) {
    return value >= low && value <= high;
}

bool IdOk(const std::string& id) {
    if (id.size() > 64) {
        return false;
    }
    bool blank = true;
    for (unsigned char c : id) {
        // Any byte of a multi-byte UTF-8 sequence is above 126, so a non-ASCII character
        // fails here and the byte count is the character count of every passing id.
        if (c < 32 || c > 126) {
            return false;
        }
        blank = blank && c == ' ';
    }
    // An empty id never enters the loop, so it is refused along with one made of spaces only.
    return !blank;
}

int32_t Dots(double mm, int32_t dpi) {
    const double dots = std::round(mm * dpi / 25.4);
    // Tested while still a double, since converting a value beyond the int32_t range is undefined.
    // 108 mm at 203 dpi gives 863.1, so 863 dots; the largest valid height, 1000 mm at 600 dpi,
    // gives 23622.
    if (!std::isfinite(dots) || dots < INT32_MIN || dots > INT32_MAX) {
        return 0;
    }
    return static_cast<int32_t>(dots);
}

}  // namespace

void DaduzPrinterProfile::Validate(const DaduzPrinterProfile& p) {
    if (!IdOk(p.Id)) {
        Fail("id");
    }
    if (p.Revision <= 0) {
        Fail("revision");
    }
    if (p.Dpi != 203 && p.Dpi != 300 && p.Dpi != 600) {
        Fail("dpi");
    }
    if (!Within(p.DaduzWidthMm, 10, 220) || !Within(p.DaduzHeightMm, 5, 1000)) {
        Fail("size");
    }
    if (!Within(p.GapMm, 0, 25.4) || !Within(p.GapOffsetMm, 0, 25.4)) {
        Fail("gap");
    }
    if ((p.Media == MediaSensing::Continuous || p.Media == MediaSensing::PrinterSetting) &&
        (p.GapMm != 0 || p.GapOffsetMm != 0)) {
        Fail("gap");
    }
    if (p.Density < 0 || p.Density > 15) {
        Fail("density");
    }
    if (p.SpeedIps < 1 || p.SpeedIps > 12) {
        Fail("speed");
    }
    if (p.Direction != 0 && p.Direction != 1) {
        Fail("direction");
    }
    if (p.ShiftXDots < 0 || p.ShiftXDots > 400 || p.ShiftYDots < 0 || p.ShiftYDots > 400) {
        Fail("shift");
    }
}

int32_t DaduzPrinterProfile::WidthDots() const {
    return Dots(DaduzWidthMm, Dpi);
}

int32_t DaduzPrinterProfile::HeightDots() const {
    return Dots(DaduzHeightMm, Dpi);
}

}  // namespace daduz
