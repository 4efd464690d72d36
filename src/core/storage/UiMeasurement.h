#pragma once

#include "core/storage/DocumentsHost.h"

namespace daduz {

// The optional interface trace. This program keeps none, so records go nowhere.
class UiMeasurement {
  public:
    static void Write(const DiagnosticRecord& record) noexcept;
};

}  // namespace daduz
