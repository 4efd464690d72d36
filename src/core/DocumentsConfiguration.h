#pragma once

#include "core/DocumentsHost.h"

namespace daduz {

// The main program's one-time set-up of the storage host: the interface trace as the
// diagnostic writer and the complete document validation as the validator.
class DocumentsConfiguration {
public:
    static void Configure(DocumentsHost::DocumentValidator validateDocument);
};

}  // namespace daduz
