#include "marking/OneHolderLock.h"

#include "core/base/Task.h"

namespace daduz {

OneHolderLock::Hold::Hold(OneHolderLock& lock, std::stop_token cancellation) : lock_(lock) {
    std::unique_lock guard(lock_.mutex_);
    if (!lock_.free_.wait(guard, cancellation, [&] { return !lock_.held_; })) {
        throw OperationCancelled();
    }
    lock_.held_ = true;
}

OneHolderLock::Hold::~Hold() {
    {
        std::lock_guard guard(lock_.mutex_);
        lock_.held_ = false;
    }
    lock_.free_.notify_one();
}

}  // namespace daduz
