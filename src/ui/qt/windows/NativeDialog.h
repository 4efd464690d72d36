#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"

class QWidget;

namespace daduz {

class UiBuilder;

// The toolkit's stand-in for the system's file panel, opened without a nested loop and
// awaited through its signals; buttons and default keys of our windows rest meanwhile.
class NativeDialog {
  public:
    // One existing file; none when the panel closed without a choice.
    static Task<std::optional<std::string>> OpenFile(UiBuilder& builder, QWidget* owner,
                                                     std::string title, std::string filterName,
                                                     std::vector<std::string> patterns);
};

}  // namespace daduz
