/*
 * Turns a scene into a 1-bit raster and a raster into the bytes of one TSPL or ZPL job. Raster
 * checks the scene, draws it and passes the pixels to FromPicture, which collects the tints,
 * thresholds the picture and crops it through FitToProfile. Tspl and ZplRaster take a finished
 * raster, so they validate the profile again and check the size before writing a byte. The methods
 * are static and keep nothing between calls; all results travel through arguments and return
 * values.
 */
#include "print/jobs/DaduzPrinterJob.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/base/Errors.h"
#include "render/draw/DibRaster.h"

namespace daduz {

namespace {

// 72 points to an inch divided by 25.4 mm.
constexpr double kPointsPerMm = 2.834645669291339;

[[noreturn]] void Fail(const char* code, const char* detail) {
    throw PraloError(code, detail);
}

void Append(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Throws rather than wrapping round: a wrapped size would give a buffer too small for the bytes
// written into it.
size_t CheckedAdd(size_t a, size_t b) {
    size_t r;
    if (__builtin_add_overflow(a, b, &r)) {
        Fail("RASTER_CAP", "");
    }
    return r;
}

size_t CheckedMul(size_t a, size_t b) {
    size_t r;
    if (__builtin_mul_overflow(a, b, &r)) {
        Fail("RASTER_CAP", "");
    }
    return r;
}

// A raster smaller than the label passes, but one dot too many is refused. The two-dot tolerance
// belongs to FitToProfile, which has to run first.
void CheckFits(const DaduzPrinterProfile& profile, const MonoRaster& raster) {
    if (raster.Width() > profile.WidthDots() || raster.Height() > profile.HeightDots()) {
        Fail("RASTER_CAP", "image larger than label");
    }
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool Blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The eight digits after "#", blanks allowed around them, as the colour's 32 bits.
uint32_t ParseHexColour(std::string_view digits) {
    while (!digits.empty() && Blank(digits.front())) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && Blank(digits.back())) {
        digits.remove_suffix(1);
    }
    if (digits.empty()) {
        throw InvalidDataError("Некорректный цвет контура сцены");
    }
    uint32_t value = 0;
    for (char c : digits) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else {
            throw InvalidDataError("Некорректный цвет контура сцены");
        }
        // The shift binds tighter than the "or", so each digit enters as the low four bits. Tints
        // passes at most eight digits, so none is pushed out of the 32 bits.
        value = value << 4 | uint32_t(v);
    }
    return value;
}

bool TintedKind(std::string_view kind) {
    return kind == "rectangle" || kind == "oval" || kind == "daduzFill" || kind == "paper";
}

}  // namespace

// Works on decimal digits as text. For 1.2345 the digits are "12345" and zeros, the whole part is
// "1", and the fraction's fourth digit 5 rounds "1234" up to "1235", giving "1.235".
std::string DaduzPrinterJob::N(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("millimetre value is not finite");
    }
    // The invariant custom format first takes 15 significant digits, then rounds them
    // half away from zero to the pattern's three decimals.
    const std::string sci = fmt::format("{:.14e}", std::fabs(value));
    const size_t e = sci.find('e');
    const std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
    // 58 is 5.8e+01, so point is 2 and the whole part "58". 0.05 is 5e-02, so point is -1 and one
    // zero goes before the digits, giving the fraction "05".
    const int point = std::atoi(sci.c_str() + e + 1) + 1;  // digits before the decimal point
    std::string whole;
    std::string fraction;
    if (point > 0) {
        whole = digits.substr(0, std::min<size_t>(size_t(point), digits.size()));
        whole.resize(size_t(point), '0');
        fraction = size_t(point) < digits.size() ? digits.substr(size_t(point)) : "";
    } else {
        whole = "0";
        fraction = std::string(size_t(-point), '0') + digits;
    }
    // Decided before the resize, which cuts off the digit it looks at.
    const bool up = fraction.size() > 3 && fraction[3] >= '5';
    fraction.resize(3, '0');
    std::string all = whole + fraction;
    if (up) {
        size_t i = all.size();
        // Carries through trailing nines: 9.9996 becomes "9999", then "0000", and the inserted 1
        // makes "10000", which splits into "10" and "000" and prints as "10".
        while (i > 0 && all[i - 1] == '9') {
            all[--i] = '0';
        }
        if (i == 0) {
            all.insert(all.begin(), '1');
        } else {
            ++all[i - 1];
        }
    }
    whole = all.substr(0, all.size() - 3);
    fraction = all.substr(all.size() - 3);
    // Keeps at least one digit: for "0" the search returns npos and the limit of size minus one
    // applies.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    // The sign is dropped when rounding leaves nothing, so -0.0001 prints as "0".
    std::string out = std::signbit(value) && (whole != "0" || !fraction.empty()) ? "-" : "";
    out += whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

TintSet DaduzPrinterJob::Tints(const Scene& scene) {
    TintSet tints;
    for (const ScenePath& p : scene.Paths()) {
        // Only unstroked fills with "#" and eight more characters are considered. Other colours
        // are skipped without an error, and Color is tested before it is read.
        if (p.StrokeWidth != 0 || !p.Color || p.Color->size() != 9 || (*p.Color)[0] != '#' ||
            !TintedKind(p.Kind)) {
            continue;
        }
        const uint32_t argb = ParseHexColour(std::string_view(*p.Color).substr(1));
        const double alpha = double(argb >> 24) / 255.0;
        const auto over = [&](int shift) {
            const double c = double(argb >> shift & 0xFF);
            // Blends the channel over white: "#80000000" has alpha 128/255, so each channel
            // becomes 127 and the tint is 0x7F7F7F.
            return int32_t(std::nearbyint(c * alpha + 255 * (1 - alpha)));
        };
        const int32_t r = over(16), g = over(8), b = over(0);
        // The weights add up to 1000, so the luminance stays within 0 to 255.
        const int32_t luminance = (299 * r + 587 * g + 114 * b) / 1000;
        if (luminance >= 16 && luminance <= 244) {
            tints.insert(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
    }
    return tints;
}

// A 58 mm profile takes a scene 165 pt wide, which is 58.21 mm, and refuses one of 167 pt, which
// is 58.91 mm.
void DaduzPrinterJob::CheckScene(const Scene& scene, const DaduzPrinterProfile& profile) {
    DaduzPrinterProfile::Validate(profile);
    // Written so that a NaN page size fails too.
    if (!(std::fabs(scene.WidthPt() / kPointsPerMm - profile.DaduzWidthMm) <= 0.5) ||
        !(std::fabs(scene.HeightPt() / kPointsPerMm - profile.DaduzHeightMm) <= 0.5)) {
        Fail("PRINTER_PROFILE", "daduz size differs from the profile");
    }
}

MonoRaster DaduzPrinterJob::FromPicture(const Scene& scene, const DaduzPrinterProfile& profile,
                                        std::span<const uint8_t> pixels, int32_t width,
                                        int32_t height, int32_t stride) {
    // The tints come from the scene, not the pixels, so the picture must have been drawn from this
    // same scene.
    const TintSet tints = Tints(scene);
    return FitToProfile(MonoRaster::FromBgra(pixels, width, height, stride, 128, &tints), profile);
}

MonoRaster DaduzPrinterJob::FitToProfile(const MonoRaster& raster,
                                         const DaduzPrinterProfile& profile) {
    const int32_t w = std::min(profile.WidthDots(), raster.Width());
    const int32_t h = std::min(profile.HeightDots(), raster.Height());
    // Checked before cropping, so a larger excess is reported and not silently cut off. On a
    // 464-dot profile a width of 466 is cropped to 464 and 467 throws; a smaller raster keeps its
    // size.
    if (raster.Width() - w > 2 || raster.Height() - h > 2) {
        Fail("RASTER_CAP", "daduz raster larger than the profile");
    }
    return raster.Crop(w, h);
}

MonoRaster DaduzPrinterJob::Raster(const Scene& scene, const DaduzPrinterProfile& profile) {
    CheckScene(scene, profile);
    const auto dib = DibRaster::Bgra(scene, false, profile.Dpi, profile.Dpi);
    return FromPicture(scene, profile, *dib.Bytes, dib.Width, dib.Height, dib.Stride);
}

void DaduzPrinterJob::Setup(const DaduzPrinterProfile& p, const LineWriter& line) {
    line("SIZE " + N(p.DaduzWidthMm) + " mm," + N(p.DaduzHeightMm) + " mm");
    // A black mark uses the same two gap fields as a gap. PrinterSetting writes no media line,
    // which leaves the printer's own setting in force.
    switch (p.Media) {
        case MediaSensing::Gap:
            line("GAP " + N(p.GapMm) + " mm," + N(p.GapOffsetMm) + " mm");
            break;
        case MediaSensing::BlackMark:
            line("BLINE " + N(p.GapMm) + " mm," + N(p.GapOffsetMm) + " mm");
            break;
        case MediaSensing::Continuous:
            line("GAP 0,0");
            break;
        case MediaSensing::PrinterSetting:
            break;
    }
    line(fmt::format("DIRECTION {}", p.Direction));
    line(fmt::format("REFERENCE {},{}", p.ShiftXDots, p.ShiftYDots));
    line(fmt::format("DENSITY {}", p.Density));
    line(fmt::format("SPEED {}", p.SpeedIps));
}

std::vector<uint8_t> DaduzPrinterJob::Tspl(const DaduzPrinterProfile& profile,
                                           const MonoRaster& raster, int32_t copies, bool setup) {
    DaduzPrinterProfile::Validate(profile);
    if (profile.Language != PrinterLanguage::Tspl) {
        Fail("PRINTER_PROFILE", "language");
    }
    if (copies < 1 || copies > 9999) {
        Fail("PRINT_COPIES", "");
    }
    CheckFits(profile, raster);
    const std::span<const uint8_t> bits = raster.Bits();
    std::vector<uint8_t> out;
    // The extra 256 bytes are room for the command text, not a limit; the vector can still grow.
    out.reserve(CheckedAdd(bits.size(), 256));
    const auto line = [&](std::string_view text) {
        Append(out, text);
        Append(out, "\r\n");
    };
    if (setup) {
        Setup(profile, line);
    }
    line("CLS");
    // No line end here: the raster bytes must follow the last comma directly. The width is given
    // in bytes, the height in dots.
    Append(out, fmt::format("BITMAP 0,0,{},{},0,", raster.BytesPerRow(), raster.Height()));
    if (profile.TsplBitmapOneIsBlack) {
        out.insert(out.end(), bits.begin(), bits.end());
    } else {
        // By default the printer reads a 0 bit as black.
        const size_t start = out.size();
        out.resize(start + bits.size());
        // Taken after the resize, which may move the buffer.
        uint8_t* to = out.data() + start;
        size_t i = 0;
        // Eight bytes a step: a label's raster is tens of kilobytes for every label.
        for (; i + 8 <= bits.size(); i += 8) {
            // Copying through a local word avoids any alignment demand on either buffer, and
            // inverting all bits gives the same bytes in either byte order.
            uint64_t word;
            std::memcpy(&word, bits.data() + i, 8);
            word = ~word;
            std::memcpy(to + i, &word, 8);
        }
        // The up to seven bytes left over.
        for (; i < bits.size(); ++i) {
            to[i] = static_cast<uint8_t>(~bits[i]);
        }
    }
    Append(out, "\r\n");
    line(fmt::format("PRINT 1,{}", copies));
    return out;
}

std::vector<uint8_t> DaduzPrinterJob::ZplRaster(const DaduzPrinterProfile& p,
                                                const MonoRaster& raster, int32_t copies) {
    DaduzPrinterProfile::Validate(p);
    if (p.Language != PrinterLanguage::Zpl) {
        Fail("PRINTER_PROFILE", "language");
    }
    if (copies < 1 || copies > 99999999) {
        Fail("PRINT_COPIES", "");
    }
    CheckFits(p, raster);
    const size_t row = size_t(raster.BytesPerRow());
    const size_t rows = size_t(raster.Height());
    const size_t total = CheckedMul(row, rows);
    // Two hexadecimal digits a byte and a line end before each row.
    const size_t body = CheckedAdd(CheckedMul(total, 2), CheckedMul(rows, 2));
    std::vector<uint8_t> out;
    out.reserve(CheckedAdd(body, 512));
    Append(out, "^XA\r\n");
    // PrinterSetting again sends no media command.
    switch (p.Media) {
        case MediaSensing::Gap:
            Append(out, "^MNY\r\n");
            break;
        case MediaSensing::BlackMark:
            Append(out, "^MNM\r\n");
            break;
        case MediaSensing::Continuous:
            Append(out, "^MNN\r\n");
            break;
        case MediaSensing::PrinterSetting:
            break;
    }
    // The label size comes from the profile, so a smaller raster does not shrink the label.
    Append(out, fmt::format("^PW{}\r\n^LL{}\r\n", p.WidthDots(), p.HeightDots()));
    Append(out, fmt::format("^LH{},{}\r\n", p.ShiftXDots, p.ShiftYDots));
    // The density is doubled and padded to two digits: 3 gives "~SD06", 8 gives "~SD16", and 15 or
    // more gives "~SD30".
    Append(out, fmt::format("~SD{:02}\r\n", std::clamp(p.Density * 2, 0, 30)));
    Append(out, fmt::format("^PR{}\r\n", p.SpeedIps));
    Append(out, p.Direction == 1 ? "^POI\r\n" : "^PON\r\n");
    // The counts are raster bytes, not hexadecimal digits or line ends: 58 bytes by 320 rows gives
    // "^GFA,18560,18560,58,".
    Append(out, fmt::format("^FO0,0^GFA,{},{},{},", total, total, row));
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint8_t* bits = raster.Bits().data();
    const size_t start = out.size();
    // The loop below fills exactly this space. For 58 bytes by 320 rows that is 37,120 digits and
    // 640 line-end bytes, 37,760 in all.
    out.resize(start + body);
    uint8_t* dst = out.data() + start;
    for (size_t y = 0; y < rows; ++y) {
        *dst++ = '\r';
        *dst++ = '\n';
        const uint8_t* src = bits + y * row;
        // High half first, so 0xA5 becomes "A5". The bits are not inverted, because in ZPL a 1 is
        // a black dot.
        for (size_t i = 0; i < row; ++i) {
            *dst++ = static_cast<uint8_t>(kHex[src[i] >> 4]);
            *dst++ = static_cast<uint8_t>(kHex[src[i] & 0xF]);
        }
    }
    Append(out, fmt::format("^FS\r\n^PQ{}\r\n^XZ\r\n", copies));
    return out;
}

}  // namespace daduz
