#include "core/storage/DocumentsConfiguration.h"

#include "core/document/CompleteValues.h"
#include "core/storage/DocumentPublication.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/UiMeasurement.h"

namespace daduz {

void DocumentsConfiguration::Configure() {
    DocumentsHost::Configure(&UiMeasurement::Write, &CompleteValues::Validate);
    PrivateStorage::RemoveAbandonedStaging();
    DocumentPublication::RemoveAbandonedStaging();
}

}  // namespace daduz
