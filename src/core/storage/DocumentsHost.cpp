/*
 * Keeps one process-wide pair of callbacks behind a mutex, installed together and handed out as
 * shared snapshots. Writing a diagnostic and validating a document each take a snapshot first,
 * then call it with the lock free.
 */
#include "core/storage/DocumentsHost.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace daduz {

namespace {

struct Installed {
    DocumentsHost::DiagnosticWriter writer;
    DocumentsHost::DocumentValidator validator;
};

std::mutex& HostLock() {
    static std::mutex lock;
    return lock;
}

// Written once under the lock; readers take a shared copy of the pointer.
std::shared_ptr<const Installed>& Current() {
    static std::shared_ptr<const Installed> installed;
    return installed;
}

std::shared_ptr<const Installed> Snapshot() {
    // The guard covers only the pointer copy: a callback run under this non-recursive mutex would
    // deadlock on calling back into the host.
    std::lock_guard<std::mutex> guard(HostLock());
    return Current();
}

}  // namespace

void DocumentsHost::Configure(DiagnosticWriter diagnosticWriter,
                              DocumentValidator validateDocument) {
    if (!diagnosticWriter)
        throw std::invalid_argument("diagnosticWriter");
    if (!validateDocument)
        throw std::invalid_argument("validateDocument");
    std::lock_guard<std::mutex> guard(HostLock());
    if (Current())
        throw std::logic_error("Documents host is already configured");
    Current() = std::make_shared<const Installed>(
        Installed{std::move(diagnosticWriter), std::move(validateDocument)});
}

void DocumentsHost::Write(const DiagnosticRecord& record) {
    // The local copy keeps the callbacks alive through the call, even if the host is reset
    // meanwhile.
    if (auto installed = Snapshot())
        installed->writer(record);
}

void DocumentsHost::ValidateDocument(const JsonValue& document) {
    auto installed = Snapshot();
    // A dropped warning is tolerable, but a silently skipped check would let an unvalidated
    // document pass as valid.
    if (!installed)
        throw std::logic_error("Documents host is not configured");
    installed->validator(document);
}

bool DocumentsHost::Configured() {
    return Snapshot() != nullptr;
}

void DocumentsHost::ResetForTesting() {
    std::lock_guard<std::mutex> guard(HostLock());
    Current().reset();
}

}  // namespace daduz
