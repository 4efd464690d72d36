#pragma once

#include <cstdint>
#include <vector>

#include "print/jobs/DaduzPrinterBinding.h"

namespace daduz {

// Where the dispatcher hands an approved raw job.
class IDaduzPrinterTransport {
  public:
    virtual ~IDaduzPrinterTransport() = default;
    // Returns once the bytes were handed to the binding's queue; raises what kept them from
    // it (a TimeoutError when the hand-over may still be going on).
    virtual void Submit(const DaduzPrinterBinding& binding, const std::vector<uint8_t>& bytes) = 0;
};

}  // namespace daduz
