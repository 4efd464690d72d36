// What the printing side reads from the system: PPD text, device addresses and the USB
// inventory. The input is a PPD; up to its first NUL it is also a device address, and the
// rest an inventory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "print/transport/CupsRawTransport.h"
#include "print/transport/PrinterCatalog.h"
#include "print/transport/PrinterLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)daduz::PrinterCatalog::Cups::PpdFacts(text);
    (void)daduz::PrinterCatalog::Cups::Integer(text.substr(0, 64));
    const size_t nul = text.find('\0');
    const std::string_view uri = text.substr(0, nul);
    const std::string_view inventory =
        nul == std::string_view::npos ? std::string_view{} : text.substr(nul + 1);
    (void)daduz::PrinterLink::UsbPresent(uri, inventory);
    (void)daduz::PrinterLink::Endpoint(uri);
    (void)daduz::CupsRawTransport::SocketAddress(uri);
    return 0;
}
