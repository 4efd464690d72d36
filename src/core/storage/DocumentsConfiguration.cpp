#include "core/storage/DocumentsConfiguration.h"

#include <chrono>

#include "core/document/CompleteValues.h"
#include "core/storage/DocumentPublication.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/FaultLog.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/UiMeasurement.h"

namespace daduz {

void DocumentsConfiguration::Configure() {
    // The interface trace keeps nothing, so the storage warnings (a folder that could not
    // be flushed after a move, a staging file that could not be removed) also go to the
    // fault log, where support finds them.
    DocumentsHost::Configure(
        [](const DiagnosticRecord& record) {
            UiMeasurement::Write(record);
            try {
                FaultLog::Remember(FaultLog::Record(std::chrono::system_clock::now(), record.kind,
                                                    record.path + ": " + record.error));
            } catch (...) {
                // A warning must never fail the write it reports on.
            }
        },
        &CompleteValues::Validate);
    PrivateStorage::RemoveAbandonedStaging();
    DocumentPublication::RemoveAbandonedStaging();
}

}  // namespace daduz
