#pragma once

#include <cstdint>

namespace daduz {

// The kernel's sched_attr (include/uapi/linux/sched/types.h), for sched_getattr and
// sched_setattr: glibc has no wrapper for them, and the kernel's header clashes with
// glibc's <sched.h>.
struct SchedAttr {
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;  // for the time-shared classes: the thread's own turn, in ns
    uint64_t sched_deadline;
    uint64_t sched_period;
    uint32_t sched_util_min;
    uint32_t sched_util_max;
};

constexpr uint64_t kSchedResetOnFork = 0x01;  // SCHED_FLAG_RESET_ON_FORK

}  // namespace daduz
