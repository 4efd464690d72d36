#pragma once

#include <memory>
#include <optional>
#include <string>

#include "print/transport/CupsRawTransport.h"
#include "print/transport/SendTask.h"

namespace daduz {

// Makes transports, and remembers per queue a delivery that outlived its wait, so the next
// run on that queue can wait for it before sending.
class DaduzPrinterTransports {
  public:
    static std::shared_ptr<CupsRawTransport> Create();
    // Kept with an unfinished earlier delivery of the queue as one that ends when both have.
    static void Linger(const std::string& queue, const SendTask& send);
    // The queue's unfinished lingering delivery, or none; forgotten either way.
    static std::optional<SendTask> TakeLingering(const std::string& queue);
};

}  // namespace daduz
