#pragma once

#include <string>
#include <vector>

#include "app/support/SupportReport.h"
#include "core/base/Task.h"

class QWidget;

namespace daduz {

// The system file panels of the support windows, over `parent`.
class SavePanel {
  public:
    // The save panel the support report is written through.
    static SupportReport::SavePanel Over(QWidget* parent);
    // The open panel for attachments: the chosen files in order, an empty text for one
    // without a local path; none chosen when cancelled.
    static Task<std::vector<std::string>> Open(QWidget* parent, std::string title,
                                               std::string filterName,
                                               std::vector<std::string> endings);
};

}  // namespace daduz
