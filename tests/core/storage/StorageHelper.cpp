// Holds a lock or stalls a write in a process of its own, for the storage tests.
// Prints "ready" (or the failure's message) and waits until its standard input closes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/ProcessLaunch.h"
#include "core/storage/DocumentPublication.h"
#include "core/storage/DocumentTarget.h"
#include "core/storage/FaultLog.h"
#include "core/storage/FileLock.h"
#include "core/storage/InstanceLock.h"
#include "core/storage/Paths.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/SafeFiles.h"

using namespace daduz;

namespace {

void Say(const std::string& text) {
    const std::string line = text + "\n";
    if (::write(1, line.data(), line.size()) < 0)
        _exit(3);
}

void WaitForClose() {
    char c;
    while (::read(0, &c, 1) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const std::string path = argv[2];
    try {
        if (mode == "lock") {
            UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
            FileLock lock =
                FileLock::Take(dir.Get(), SafeFiles::Name(path), path, O_RDWR, 0600, false);
            Say("ready");
            WaitForClose();
        } else if (mode == "lease") {
            const auto selection = Paths::Selection::Make(path, true);
            auto lease = DocumentPublication::Acquire(selection);
            Say("ready");
            WaitForClose();
        } else if (mode == "stall-atomic") {
            // Writes part of the new content, then waits to be killed mid-write.
            Paths::Atomic(path,
                          [](StagingStream& stream) {
                              stream.Write("{\"partial\":");
                              stream.Flush();
                              Say("ready");
                              WaitForClose();
                          },
                          {}, {}, {});
        } else if (mode == "stall-at" && argc == 6) {
            // stall-at <path> <step> <atomic|save> <content>: stops at the named step of an
            // atomic write or a label save, to be killed there.
            const std::string step = argv[3];
            const std::string kind = argv[4];
            const std::string content = argv[5];
            PersistenceProbe::SetListenerForTesting([&](std::string_view at, std::string_view) {
                if (at == step) {
                    Say("ready");
                    WaitForClose();
                }
            });
            if (kind == "atomic") {
                Paths::Atomic(path, content, content.size(), {}, [](const std::string&) {}, {});
            } else {
                const auto selection = Paths::Selection::Make(path, true);
                DocumentPublication::Publish(selection, DocumentTarget::Capture(selection), content,
                                             [] {});
            }
        } else if (mode == "instance-lock") {
            auto lock = InstanceLock::TakeAt(path);
            Say(lock ? "ready" : "busy");
            WaitForClose();
        } else if (mode == "instance-lock-child" && argc == 4) {
            // Takes the lock, starts a long-lived child and says the child's id.
            auto lock = InstanceLock::TakeAt(path);
            const pid_t child = ProcessLaunch::Start("/bin/sleep", {argv[3]}, true);
            Say(lock ? std::to_string(child) : "busy");
            WaitForClose();
        } else if (mode == "probe-loop") {
            // Probes the instance lock without pause until told to stop.
            Say("ready");
            const int flags = ::fcntl(0, F_GETFL);
            ::fcntl(0, F_SETFL, flags | O_NONBLOCK);
            char c;
            while (::read(0, &c, 1) < 0 && errno == EAGAIN) {
                InstanceLock::HeldByAnother(path);
            }
        } else if (mode == "faults" && argc == 4) {
            // faults <go file> <tag>: once the go file exists, records 100 faults named by
            // the tag.
            Say("ready");
            while (::access(path.c_str(), F_OK) != 0) {
                ::usleep(1000);
            }
            for (int i = 0; i < 100; ++i) {
                FaultLog::Remember(std::string(argv[3]) + "-" + std::to_string(i));
            }
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        Say(std::string("failed: ") + e.what());
        WaitForClose();
        return 1;
    }
    return 0;
}
