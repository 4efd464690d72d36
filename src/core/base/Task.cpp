/*
 * Finds the exception's type by rethrowing it, so `failure` must not be null; FinalAwaiter tests
 * that first.
 */
#include "core/base/Task.h"

namespace daduz::task_detail {

bool IsCancellation(const std::exception_ptr& failure) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace daduz::task_detail
