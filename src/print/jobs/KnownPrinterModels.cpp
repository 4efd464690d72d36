/*
 * Finds settings for a printer queue in a small table of known models, and falls back on what the
 * queue's description reports, then on fixed defaults. MaxSpeed, Kind and DefaultProfile each ask
 * Match first, so a table row outranks the driver. The table is constant and nothing else is
 * remembered between calls.
 */
#include "print/jobs/KnownPrinterModels.h"

#include <array>

namespace daduz {

namespace {

const std::array<KnownPrinterModel, 2>& Table() {
    static const std::array<KnownPrinterModel, 2> rows = {{
        {"Xprinter XP-420B", PrinterKind::Daduz, PrinterLanguage::Tspl, 203, 108, 6, 8, 1,
         "owner's unit, USB; paper tests 2026-11-07: direct raster at density 6 too thin, 8 "
         "chosen; speed 6 does not fade; maximum 152 mm/s (6 ips) per the maker's data sheet",
         6},
        {"HP LaserJet Professional P1102", PrinterKind::Office, std::nullopt, 600, 203, 0, 0, 0,
         "owner's A4 printer; system driver only", 0},
    }};
    // Static storage, so the span Rows hands out stays valid while the program runs.
    return rows;
}

// The model codes are ASCII, and no non-ASCII letter upper-cases to X, P or B, so an
// ASCII upper-casing finds exactly what the invariant culture's would.
std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

std::span<const KnownPrinterModel> KnownPrinterModels::Rows() {
    return Table();
}

std::optional<KnownPrinterModel> KnownPrinterModels::Match(const PrinterDescription& d) {
    const std::string names = UpperAscii(d.MakeModel + " " + d.DisplayName);
    const auto has = [&](std::string_view code) { return names.find(code) != std::string::npos; };
    if (has("XP-420B") || has("XP 420B")) {
        return Table()[0];
    }
    if (has("P1102")) {
        return Table()[1];
    }
    return std::nullopt;
}

int32_t KnownPrinterModels::MaxSpeed(const PrinterDescription& d) {
    const auto m = Match(d);
    // A row without a known limit has 0 here and gets 12, the highest speed Validate accepts.
    return m && m->MaxSpeed > 0 ? m->MaxSpeed : 12;
}

PrinterKind KnownPrinterModels::Kind(const PrinterDescription& d) {
    if (const auto m = Match(d)) {
        return m->Kind;
    }
    // Reached only without a matching row. The driver language decides before the page size, so a
    // queue with both a language and an A4 default page is still Daduz.
    if (d.DriverLanguage()) {
        return PrinterKind::Daduz;
    }
    if (d.DefaultPageSize == "A4" || d.DefaultPageSize == "Letter") {
        return PrinterKind::Office;
    }
    return PrinterKind::Unknown;
}

DaduzPrinterProfile KnownPrinterModels::DefaultProfile(const PrinterDescription& d, double widthMm,
                                                       double heightMm) {
    const auto m = Match(d);
    DaduzPrinterProfile p;
    p.Id = Id(d.Queue);
    p.Revision = 1;
    if (m && m->Language) {
        p.Language = *m->Language;
    } else if (const auto driver = d.DriverLanguage()) {
        p.Language = *driver;
    } else {
        p.Language = PrinterLanguage::Tspl;
    }
    // Without a row, a reported resolution that Validate would refuse, such as 180, becomes 203
    // instead of an error.
    if (m) {
        p.Dpi = m->Dpi;
    } else if (d.Dpi && (*d.Dpi == 203 || *d.Dpi == 300 || *d.Dpi == 600)) {
        p.Dpi = *d.Dpi;
    } else {
        p.Dpi = 203;
    }
    if (m) {
        p.Density = m->Density;
        // The office row has speed 0, below Validate's minimum of 1, so it becomes 4.
        p.SpeedIps = m->Speed <= 0 ? 4 : m->Speed;
        p.Direction = m->Direction;
    } else {
        p.Density = 8;
        p.SpeedIps = 4;
        p.Direction = 0;
    }
    p.DaduzWidthMm = widthMm;
    p.DaduzHeightMm = heightMm;
    p.Media = MediaSensing::PrinterSetting;
    p.GapMm = 0;
    p.GapOffsetMm = 0;
    p.ShiftXDots = 0;
    p.ShiftYDots = 0;
    p.TsplBitmapOneIsBlack = false;
    DaduzPrinterProfile::Validate(p);
    return p;
}

std::string KnownPrinterModels::Id(std::string_view queue) {
    std::string id;
    // Works on bytes: both UTF-8 bytes of "ü" are above 126 and dropped, so "Büro-1" becomes
    // "Bro-1". Stopping at 64 keeps the id within IdOk's limit.
    for (unsigned char c : queue) {
        if (c >= 32 && c <= 126) {
            id += static_cast<char>(c);
            if (id.size() == 64) {
                break;
            }
        }
    }
    return id.empty() ? "printer" : id;
}

}  // namespace daduz
