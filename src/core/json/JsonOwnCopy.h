#pragma once

#include <cstddef>

#include "core/json/Json.h"

namespace daduz {

// A copy of `tree` that shares only strings longer than `sharedFrom` with it, keys
// included. Threads that copy one tree at once each change the counts of its strings, and
// those cache lines then pass from core to core on every copy (nine times slower on 15
// cores): an own copy a thread, made once, lets that thread's copies touch only its own.
JsonValue JsonOwnCopy(const JsonValue& tree, size_t sharedFrom = 256);

}  // namespace daduz
