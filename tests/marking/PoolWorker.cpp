// Helper process of the pool's crash test: pool work in a loop over the default store of
// its data root (HOME and XDG_DATA_HOME from the test), until it is killed. Commands:
//   prepare <api> <ca> <identity>          take jobs of 10 codes; print 4 of each, release 3
//   sync <api> <ca> <identity>             passes with the change feed
//   upload <api> <ca> <identity> <first>   load 30 new codes (numbered from <first>) a pass
//   drain <api> <ca> <identity>            drain the pool, then let a pass give it back
// It prints "ready" once its pool is made, then one line per round.
#include <cstdio>
#include <string>

#include "codes/HonestFiles.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/Task.h"
#include "marking/HonestPool.h"

using namespace daduz;

namespace {

class FileIdentity final : public WorkspaceIdentity {
  public:
    explicit FileIdentity(const std::string& path)
        : identity_(Parse(FileBytes::ReadAll(path, kMaxBytes))) {}
    std::optional<Identity> Get() override { return identity_; }

  private:
    Identity identity_;
};

void Line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Code(int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "P%012d", n);
    return std::string("0104600000000008") + "21" + serial + "\x1D" + "93dGVz";
}

// One round; the service's refusals and the store's are part of the game.
template <class F>
void Round(const std::string& name, F&& work) {
    try {
        work();
        Line(name);
    } catch (const IoError& e) {
        Line(name + " failed: " + e.what());
    } catch (const InvalidDataError& e) {
        Line(name + " failed: " + e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        return 2;
    }
    const std::string command = argv[1];
    FileIdentity identity(argv[4]);
    const HonestCodeStore store;
    HonestPool pool(store, std::make_shared<WorkspaceClient>(
                               store, WorkspaceClient::Options{WorkspaceService{argv[2], argv[3]},
                                                               &identity, {}}));
    Line("ready");
    int next = argc > 5 ? std::stoi(argv[5]) : 0;
    for (int round = 0;; ++round) {
        if (command == "prepare") {
            Round("prepared", [&] {
                const auto result = pool.Prepare({{"04600000000008", false, 10}}, {}, {}, "");
                if (result.Job.empty()) {
                    return;
                }
                std::vector<std::string> taken = store.FreeCodes("04600000000008", false);
                taken.resize(std::min<size_t>(taken.size(), 7));
                const std::string job = "print-" + std::to_string(round);
                if (!store.Move(taken, "free", "reserved", job)) {
                    return;
                }
                const size_t printed = std::min<size_t>(taken.size(), 4);
                store.Move({taken.begin(), taken.begin() + static_cast<std::ptrdiff_t>(printed)},
                           "reserved", "printed", job);
                store.Move({taken.begin() + static_cast<std::ptrdiff_t>(printed), taken.end()},
                           "reserved", "free", job);
            });
        } else if (command == "sync") {
            Round("synchronized", [&] { pool.Synchronize(true, {}); });
        } else if (command == "upload") {
            Round("uploaded", [&] {
                std::vector<std::string> lines;
                for (int i = 0; i < 30; ++i) lines.push_back(Code(next + i));
                const std::string name = "codes-" + std::to_string(next) + ".txt";
                store.Import(name, lines, HonestFiles::Source(name, store.Organisation(), "/tmp/" + name));
                next += 30;
                pool.Synchronize(false, {});
            });
        } else if (command == "drain") {
            Round("drained", [&] { pool.Drain({}); });
            Round("given back", [&] { pool.Synchronize(false, {}); });
        } else {
            return 2;
        }
    }
}
