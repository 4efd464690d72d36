#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codes/ReprintDaduz.h"

namespace daduz {

// Where printed labels are remembered for reprint: the marking-code store.
class ReprintRecorder {
  public:
    virtual ~ReprintRecorder() = default;
    virtual void Remember(const std::string& jobId, const std::string& title,
                          const std::string& printer, int32_t total,
                          const std::vector<ReprintDaduz>& labels,
                          const std::optional<std::string>& owner) = 0;
};

}  // namespace daduz
