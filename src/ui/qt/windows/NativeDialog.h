#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"

class QWidget;

namespace daduz {

// The system file panels, over `parent`; run them through the builder's NativeDialog so
// the window behind them ignores clicks meanwhile.
class NativeDialog {
  public:
    // The chosen file; none when cancelled, an empty text for a file without a local path.
    // `extension` has no dot ("txt").
    static Task<std::optional<std::string>> Save(QWidget* parent, std::string title,
                                                 std::string suggestedName,
                                                 std::string extension);
    // The chosen files in order, an empty text for one without a local path; none chosen
    // when cancelled. `endings` carry their dot (".pdf").
    static Task<std::vector<std::string>> Open(QWidget* parent, std::string title,
                                               std::string filterName,
                                               std::vector<std::string> endings);
};

}  // namespace daduz
