#include "core/storage/UiMeasurement.h"

namespace daduz {

void UiMeasurement::Write(const DiagnosticRecord&) noexcept {}

}  // namespace daduz
