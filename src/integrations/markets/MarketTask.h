#pragma once

#include <utility>

#include "core/base/Task.h"

namespace daduz {

// A connector's blocking form run on the worker pool with the call's own arguments: the
// requests of one operation follow each other on one worker, so the answers are read
// there and never on the caller's (interface) thread.
template <class C, class R, class... Params, class... Args>
Task<R> OnPool(C* connector, R (C::*now)(Params...), Args... args) {
    return Background([connector, now, ... args = std::move(args)]() mutable {
        return (connector->*now)(args...);
    });
}

}  // namespace daduz
