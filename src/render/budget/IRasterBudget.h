#pragma once

#include <cstdint>

namespace daduz {

// What decoding and transforming pictures charge for the memory they stage. A failed
// charge throws (OPERATION_STAGING_CAP from the standard budget); what was charged before
// stays charged.
class IRasterBudget {
  public:
    virtual ~IRasterBudget() = default;
    virtual void Reserve(int64_t bytes) = 0;
};

}  // namespace daduz
