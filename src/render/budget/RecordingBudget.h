#pragma once

#include <cstdint>
#include <vector>

#include "render/budget/ITextBudget.h"

namespace daduz {

// Passes every charge on to an inner budget and keeps a list of them, so that a cached
// result can replay the same charges later. A charge of 0 or more is a reservation; a
// negative charge c is a path of ~c points.
class RecordingBudget : public ITextBudget {
  public:
    explicit RecordingBudget(ITextBudget& inner) : inner_(inner) {}
    // Wrapping another recording budget nests it; it is never copied.
    explicit RecordingBudget(RecordingBudget& inner) : inner_(inner) {}
    RecordingBudget(const RecordingBudget&) = delete;
    RecordingBudget& operator=(const RecordingBudget&) = delete;
    void Reserve(int64_t units) override;
    void Path(PathPoints points) override;
    void ReplayPath(int32_t points) override;
    const std::vector<int64_t>& Charges() const { return charges_; }

  private:
    ITextBudget& inner_;
    std::vector<int64_t> charges_;
};

}  // namespace daduz
