// The update service of the program in a process of its own, run from a copied program
// folder: update-peer WORK BASE KEY TRUST MODE [tamper], MODE "on-exit" or "restart".
// It checks, downloads, waits for Ready, sets the install flag and ends through AfterExit,
// printing the status numbers it went through.
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app/updates/ProgramUpdates.h"
#include "core/base/ProgramFolder.h"

using namespace daduz;

int main(int argc, char** argv) {
    if (argc < 6)
        return 2;
    WorkQueue queue;
    ProgramUpdates::Environment env;
    env.ui = &queue;
    env.work = argv[1];
    env.updateSource = argv[2];
    env.key = Ed25519Verifier::ParseKey(argv[3]);
    env.trustFile = argv[4];
    env.installedVersion = "1.0.1128";
    env.programRoot = ProgramFolder::Path().string();
    env.installer = env.programRoot + "/" + ProgramUpdates::kInstaller;
    ProgramUpdates::Configure(env);
    const std::string mode = argv[5];
    int reports = 0;
    ProgramUpdates::AddChanged([&] {
        if (ProgramUpdates::Status() == UpdateStatus::Downloading)
            ++reports;
    });
    const int found = RunToEnd(queue, ProgramUpdates::Check());
    std::printf("check %d\n", found);
    if (found != 1)
        return 1;
    ProgramUpdates::Download();
    queue.RunUntil([] { return ProgramUpdates::Status() != UpdateStatus::Downloading; });
    std::printf("status %d progress %d\n", static_cast<int>(ProgramUpdates::Status()), reports);
    if (ProgramUpdates::Status() != UpdateStatus::Ready)
        return 1;
    if (argc > 6 && std::string(argv[6]) == "tamper") {
        std::fstream file(ProgramUpdates::Pending()->File, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100);
        file.put('\x7f');
    }
    if (mode == "restart")
        ProgramUpdates::SetRelaunchAfterInstall(true);
    else
        ProgramUpdates::SetInstallOnExit(true);
    ProgramUpdates::AfterExit();
    std::fflush(stdout);
    return 0;
}
