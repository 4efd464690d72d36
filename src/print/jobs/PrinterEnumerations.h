#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace daduz {

// The member names are what settings files and reports store: never rename them.
enum class PrinterLanguage : int32_t { Tspl, Zpl };

enum class MediaSensing : int32_t {
    Gap,             // labels separated by gaps
    BlackMark,       // a black mark on the liner
    Continuous,      // continuous tape without gaps
    PrinterSetting,  // as configured in the printer: no media command is sent
};

enum class PrinterConnection : int32_t { Usb, Network, Other };

enum class PrinterKind : int32_t {
    Daduz,   // label printer
    Office,  // sheet printer
    Unknown,
};

std::string_view Name(PrinterLanguage value);
std::string_view Name(MediaSensing value);
std::string_view Name(PrinterConnection value);
std::string_view Name(PrinterKind value);

// The member of that exact name (case-sensitive); none for any other text.
std::optional<PrinterLanguage> PrinterLanguageNamed(std::string_view name);
std::optional<MediaSensing> MediaSensingNamed(std::string_view name);

}  // namespace daduz
