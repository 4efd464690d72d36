#pragma once

#include "app/support/SupportReport.h"

class QWidget;

namespace daduz {

// The system save panel the support report is written through, over `parent`.
class SavePanel {
  public:
    static SupportReport::SavePanel Over(QWidget* parent);
};

}  // namespace daduz
