/*
 * Makes a new transport per call, while lingering deliveries go to the process-wide store of
 * LingeringSends, whichever transport they came from.
 */
#include "print/transport/DaduzPrinterTransports.h"

#include "print/transport/LingeringSends.h"

namespace daduz {

std::shared_ptr<CupsRawTransport> DaduzPrinterTransports::Create() {
    return std::make_shared<CupsRawTransport>();
}

void DaduzPrinterTransports::Linger(const std::string& queue, const SendTask& send) {
    LingeringSends::Add(queue, send);
}

std::optional<SendTask> DaduzPrinterTransports::TakeLingering(const std::string& queue) {
    return LingeringSends::Take(queue);
}

}  // namespace daduz
