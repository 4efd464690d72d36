/*
 * Gives the documents host its trace writer and validator, then has abandoned staging removed from
 * private storage.
 */
#include "core/DocumentsConfiguration.h"

#include "core/CompleteValues.h"
#include "core/DocumentsHost.h"
#include "core/PrivateStorage.h"
#include "core/UiMeasurement.h"

namespace daduz {

void DocumentsConfiguration::Configure() {
    DocumentsHost::Configure(&UiMeasurement::Write, &CompleteValues::Validate);
    PrivateStorage::RemoveAbandonedStaging();
}

}  // namespace daduz
