#pragma once

#include <optional>
#include <string>

#include "print/transport/SendTask.h"

namespace daduz {

// The process's deliveries that outlived their wait, one per queue.
class LingeringSends {
  public:
    // Kept with an unfinished earlier delivery of the queue as one that ends when both have.
    static void Add(const std::string& queue, const SendTask& send);
    // The queue's unfinished delivery, or none; forgotten either way.
    static std::optional<SendTask> Take(const std::string& queue);
};

}  // namespace daduz
