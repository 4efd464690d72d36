/*
 * Works out from a print queue's device address and driver filter line how the printer is attached
 * and which label language it takes, matching lower-cased text against lower-case literals.
 */
#include "print/jobs/PrinterDescription.h"

#include <algorithm>
#include <string_view>

namespace daduz {

namespace {

char Lower(char c) {
    // Bytes outside A to Z, UTF-8 ones included, pass through unchanged whatever the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

}  // namespace

PrinterConnection PrinterDescription::Connection() const {
    const std::string uri = LowerAscii(DeviceUri);
    const auto starts = [&](std::string_view prefix) { return uri.starts_with(prefix); };
    if (starts("usb:")) {
        return PrinterConnection::Usb;
    }
    // "ipp" covers ipps: too.
    if (starts("socket:") || starts("ipp") || starts("lpd:") || starts("dnssd:")) {
        return PrinterConnection::Network;
    }
    return PrinterConnection::Other;
}

std::optional<PrinterLanguage> PrinterDescription::DriverLanguage() const {
    if (!DriverFilter) {
        return ModelLanguage;
    }
    const std::string filter = LowerAscii(*DriverFilter);
    // Looked for first, so a filter line holding both names gives Tspl.
    if (filter.find("tspl") != std::string::npos) {
        return PrinterLanguage::Tspl;
    }
    if (filter.find("zpl") != std::string::npos) {
        return PrinterLanguage::Zpl;
    }
    // A filter naming neither language gives none; ModelLanguage is not consulted here.
    return std::nullopt;
}

}  // namespace daduz
