#include "core/DocumentsConfiguration.h"

#include "core/UiMeasurement.h"

namespace daduz {

void DocumentsConfiguration::Configure(DocumentsHost::DocumentValidator validateDocument) {
    DocumentsHost::Configure(&UiMeasurement::Write, std::move(validateDocument));
}

}  // namespace daduz
