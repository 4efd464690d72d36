#include "core/base/HeapMemory.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdint>
#include <string>

namespace daduz {

namespace {

using MallCtl = int (*)(const char*, void*, size_t*, void*, size_t);

// jemalloc's control call when the executable linked it, found at run time so that one
// build of this library serves both allocators.
MallCtl Jemalloc() {
    static const MallCtl found = reinterpret_cast<MallCtl>(::dlsym(RTLD_DEFAULT, "mallctl"));
    return found;
}

// jemalloc's name for every arena at once (MALLCTL_ARENAS_ALL).
constexpr const char* kPurgeAll = "arena.4096.purge";

}  // namespace

void HeapMemory::Trim() noexcept {
    if (const MallCtl control = Jemalloc()) {
        control("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
        control(kPurgeAll, nullptr, nullptr, nullptr, 0);
        return;
    }
    ::malloc_trim(0);
}

void HeapMemory::TrimThread() noexcept {
    if (const MallCtl control = Jemalloc()) {
        control("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
        unsigned arena = 0;
        size_t length = sizeof arena;
        if (control("thread.arena", &arena, &length, nullptr, 0) == 0) {
            const std::string purge = "arena." + std::to_string(arena) + ".purge";
            control(purge.c_str(), nullptr, nullptr, nullptr, 0);
        }
        return;
    }
    ::malloc_trim(0);
}

size_t HeapMemory::InUse() {
    if (const MallCtl control = Jemalloc()) {
        // The statistics are a snapshot, taken again at each new epoch.
        control("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
        uint64_t epoch = 1;
        size_t length = sizeof(epoch);
        control("epoch", &epoch, &length, &epoch, length);
        size_t allocated = 0;
        length = sizeof(allocated);
        return control("stats.allocated", &allocated, &length, nullptr, 0) == 0 ? allocated : 0;
    }
    return mallinfo2().uordblks;
}

}  // namespace daduz
