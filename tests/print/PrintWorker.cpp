// Helper process of the print tests. Commands (one per run):
//   update <settings file> <queue> <rounds>   store the queue's profile <rounds> times,
//                                             printing each stored revision on a line
//   replace <settings file> <queue>           store the queue's profile over a file that
//                                             may be damaged, printing the revision
#include <cstdio>
#include <exception>
#include <string>

#include "print/runs/PrinterSettingsStore.h"

using namespace daduz;

namespace {

DaduzPrinterProfile Profile() {
    DaduzPrinterProfile p;
    p.Id = "worker";
    p.DaduzWidthMm = 58;
    p.DaduzHeightMm = 40;
    return p;
}

int Run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "update" && argc == 5) {
        const PrinterSettingsStore store(argv[2]);
        const int rounds = std::stoi(argv[4]);
        for (int i = 0; i < rounds; ++i) {
            const DaduzPrinterProfile stored = store.Update(argv[3], Profile());
            std::printf("%d\n", stored.Revision);
            std::fflush(stdout);
        }
        return 0;
    }
    if (command == "replace" && argc == 4) {
        const DaduzPrinterProfile stored =
            PrinterSettingsStore(argv[2]).UpdateOverDamaged(argv[3], Profile());
        std::printf("%d\n", stored.Revision);
        return 0;
    }
    std::fprintf(stderr, "unknown command\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
