#pragma once

#include <functional>
#include <string>

#include "core/json/Json.h"

namespace daduz {

// A warning of the storage code: kind "private-publication-warning" or
// "private-temp-retained", the file concerned and the failure's message.
struct DiagnosticRecord {
    std::string kind;
    std::string path;
    std::string error;
    bool operator==(const DiagnosticRecord&) const = default;
};

// What the main program installs, once, for the storage code to call.
class DocumentsHost {
  public:
    using DiagnosticWriter = std::function<void(const DiagnosticRecord&)>;
    using DocumentValidator = std::function<void(const JsonValue&)>;

    // std::invalid_argument naming the missing one; std::logic_error on a second call.
    static void Configure(DiagnosticWriter diagnosticWriter, DocumentValidator validateDocument);
    // Does nothing before configuration.
    static void Write(const DiagnosticRecord& record);
    // std::logic_error before configuration; the validator's failures pass on.
    static void ValidateDocument(const JsonValue& document);
    static bool Configured();

    // For tests only.
    static void ResetForTesting();
};

}  // namespace daduz
