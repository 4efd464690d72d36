/*
 * Raises the cancellation error and recognises it again in a stored exception, by rethrowing that
 * exception and letting the catch clauses sort it by type.
 */
#include "render/pdf/PdfCancelled.h"

#include "core/base/Task.h"

namespace daduz {

PdfCancelled::PdfCancelled() : std::runtime_error("Операция отменена.") {}

void PdfCancelled::ThrowIfRequested(const std::stop_token& token) {
    if (token.stop_requested()) {
        throw PdfCancelled();
    }
}

// `failure` must hold an exception: std::rethrow_exception has no defined behaviour for a null
// pointer.
bool PdfCancelled::Stopped(const std::exception_ptr& failure) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const PdfCancelled&) {
        return true;
    } catch (const OperationCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace daduz
