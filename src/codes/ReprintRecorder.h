#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codes/ReprintDaduz.h"

namespace daduz {

// Where printed labels are remembered for reprint: the marking-code store.
class ReprintRecorder {
  public:
    virtual ~ReprintRecorder() = default;
    // Runs `step` under the recorder's lock, so that a snapshot saved for a record and the
    // record itself are one step for every other copy of the program.
    virtual void RunLocked(const std::function<void()>& step) { step(); }
    virtual void Remember(const std::string& jobId, const std::string& title,
                          const std::string& printer, int32_t total,
                          const std::vector<ReprintDaduz>& labels,
                          const std::optional<std::string>& owner) = 0;
};

}  // namespace daduz
