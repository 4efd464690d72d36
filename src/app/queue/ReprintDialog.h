#pragma once

#include <cstdint>
#include <string>

#include "core/base/Task.h"
#include "queue/QueueReprintRules.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// The dialog "Повторить печать" of a sent queue entry without marking codes: all of its
// labels again, or only the first few, counted on a stepper. Interface thread only.
class ReprintDialog {
  public:
    static constexpr const char* kId = "print-reprint";
    static constexpr const char* kTitle = "Повторить печать";
    static constexpr int32_t kWidth = 460;
    static constexpr int32_t kHeight = 240;
    static constexpr double kContentWidth = 380;

    // Not chosen when cancelled or closed; `upperLimit` 0 caps the stepper at the pieces.
    static Task<ReprintAnswer> Ask(UiBuilder& builder, UiWindow& owner, std::string name,
                                   int64_t pieces, int64_t upperLimit);
};

}  // namespace daduz
