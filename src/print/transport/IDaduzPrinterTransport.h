#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "print/jobs/DaduzPrinterBinding.h"

namespace daduz {

// Where the dispatcher hands an approved raw job.
class IDaduzPrinterTransport {
  public:
    // A job's bytes, shared with a hand-over that outlives Submit's wait.
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    virtual ~IDaduzPrinterTransport() = default;
    // Returns once the bytes were handed to the binding's queue; raises what kept them from
    // it (a TimeoutError when the hand-over may still be going on).
    virtual void Submit(const DaduzPrinterBinding& binding, Bytes bytes) = 0;
    // The same with a copy of the bytes.
    void Submit(const DaduzPrinterBinding& binding, const std::vector<uint8_t>& bytes) {
        Submit(binding, std::make_shared<const std::vector<uint8_t>>(bytes));
    }
};

}  // namespace daduz
