// A second process for the export tests: exports numbered files in a loop until killed.
//
//   loop FOLDER BYTES   Each round numbers a label with one counter through the program's
//                       counter store and publishes "number N" padded to BYTES bytes as
//                       FOLDER/export-<pid>-<round>.txt; says "done N" after each file
//                       and "taken N" when another worker took the numbers first.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "export/DaduzFileExport.h"

int main(int argc, char** argv) {
    using namespace daduz;
    try {
        if (argc != 4 || std::string(argv[1]) != "loop") {
            std::fprintf(stderr, "usage: see the top of ExportWorker.cpp\n");
            return 2;
        }
        const std::string folder = argv[2];
        const size_t size = std::stoul(argv[3]);
        const JsonValue label = JsonReader::Parse(
            R"({"elements":[{"id":"t","kind":"text","text":"{Номер}"}],"variables":[)"
            R"({"id":"0a1b2c3d-0000-4000-8000-00000000000a","name":"Номер","kind":"counter",)"
            R"("start":1,"step":1,"digits":6}]})");
        for (long round = 0;; ++round) {
            FieldNumbering numbering(FieldCounterStore::Default());
            const JsonValue numbered = *numbering.Number(label);
            const std::string text = (*numbered.Find("elements"))[0].Find("text")->AsString();
            std::string bytes = "number " + text + "\n";
            bytes.resize(std::max(size, bytes.size()), ' ');
            const std::string target = folder + "/export-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(round) + ".txt";
            try {
                const int written = DaduzFileExport::WritePrepared(
                    numbering, Paths::Selection::Make(target, true), bytes);
                std::printf("done %d %s\n", written, text.c_str());
            } catch (const InvalidDataError& error) {
                if (error.what() != "Номера счётчика заняты другой печатью. Повторите печать") {
                    throw;
                }
                // Another worker took these numbers first: number the next label afresh.
                std::printf("taken %s\n", text.c_str());
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
