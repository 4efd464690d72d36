#pragma once

#include <optional>
#include <string>

#include "core/storage/SafeFiles.h"

namespace daduz {

// One window copy per data root: an exclusive flock(2) on "runtime/profile/instance.lock",
// held by a close-on-exec descriptor until the process ends (the system releases it after a
// crash too). Others only probe it with a shared lock, which never keeps the holder out for
// longer than the probe.
class InstanceLock {
  public:
    static constexpr const char* kFile = "runtime/profile/instance.lock";
    // The argument of a copy started only to serve a print client's request: when another
    // copy holds the lock by the time it looks, that one serves, and this one ends without
    // a word (clients started at once each start one; the extra copies stayed behind their
    // "already open" message, unseen where there is no screen).
    static constexpr const char* kServeArgument = "--serve-print";

    // True when this process holds the lock now (also when it took it before); false when
    // another process holds it. SYMLINK_REFUSED, access and other I/O failures pass on,
    // also a lock that stays taken while nobody holds it exclusively.
    static bool Take();
    static bool Held();

    // Whether another process holds the lock file at `path` exclusively. A missing file,
    // a refused open and any other failure answer false.
    static bool HeldByAnother(const std::string& path);

    // The lock at `path` as a descriptor of its own, or none when another holds it.
    static std::optional<UniqueFd> TakeAt(const std::string& path);

    // For tests only: give the lock back.
    static void ReleaseForTesting();
};

}  // namespace daduz
