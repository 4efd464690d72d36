// Helper process of the codes tests. Commands (one per run):
//   hold <lock> <ms>              take the lock, print "held", keep it for ms, exit
//   probe <lock>                  print 1 when HeldElsewhere, else 0
//   number <store> <id> <rounds>  take <rounds> numbers by read + compare-and-swap, one a line
//   rewrite <store> <id>          set the counter to 1, 2, 3 ... printing each after its write
//   export <store> <id> <job> <target> <publish|stage>
//                                 reserve 5 numbers for an export, stage its file, optionally
//                                 publish it, print "ready", then wait to be killed
//   codes-export <label.json> <target> <none|partial|stage|publish> <labels>
//                                 number the label <labels> times with the default stores,
//                                 reserve the export, write none, half or all of its staging
//                                 file, optionally publish it, print "ready", wait to be killed
//   codes-maintain <moment>       with the clock fixed at the moment, read the default store
//                                 (which applies retention), print "done", wait to be killed
//   codes-reserve <marker> <gtin> [<hold-off>]
//                                 reserve runs of 250 codes of the default code store under
//                                 jobs "print-" + marker (8 hex digits) + ..., record an
//                                 attempt and settle it, in a loop until killed; while the
//                                 file <hold-off> exists, no further turn of the lock is taken
//   codes-import <file> [<hold-off>]
//                                 import the code file into the default store in a loop,
//                                 held off the same way
//   codes-refresh <id> <source>   refresh a loaded code file from its source in a loop,
//                                 printing "refreshed" after the first
//   pool-events <station> <marker> <n>
//                                 add n events "<marker>-<i>" to the pool's unsent queue,
//                                 one edit each, print "done", then wait to be killed
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "codes/CrossProcessLock.h"
#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "codes/FileDigest.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "core/base/Guid.h"
#include "core/culture/PrintClock.h"
#include "core/json/Json.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"

using namespace daduz;

namespace {

JsonValue Counter(const std::string& id) {
    JsonValue field = JsonValue::MakeObject();
    field.Set("id", JsonValue::String(id));
    field.Set("kind", JsonValue::String("counter"));
    field.Set("start", JsonValue::Integer(1));
    return field;
}

void Line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void WaitForKill() {
    while (true) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// Waits while the file `holdOff` (none when empty) exists: a test that must take its turn of a
// lock the workers hand round holds them off first, since a polled lock has no queue and a
// loaded machine may pass its turn on for minutes.
void HoldOff(const std::string& holdOff) {
    while (!holdOff.empty() && std::filesystem::exists(holdOff)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int Run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold" && argc == 4) {
        auto held = CrossProcessLock::Take(argv[2], "busy");
        Line("held");
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(argv[3])));
        return 0;
    }
    if (command == "probe" && argc == 3) {
        Line(CrossProcessLock::HeldElsewhere(argv[2]) ? "1" : "0");
        return 0;
    }
    if (command == "number" && argc == 5) {
        const FieldCounterStore store(argv[2]);
        const JsonValue field = Counter(argv[3]);
        const long rounds = std::stol(argv[4]);
        for (long i = 0; i < rounds; ++i) {
            while (true) {
                const int64_t seen = store.Next(field);
                if (store.Exchange({{field, seen, seen + 1}}, true, std::nullopt, std::nullopt)) {
                    Line(std::to_string(seen));
                    break;
                }
            }
        }
        return 0;
    }
    if (command == "rewrite" && argc == 4) {
        const FieldCounterStore store(argv[2]);
        for (int64_t n = 1;; ++n) {
            store.Set({{argv[3], n}});
            Line(std::to_string(n));
        }
    }
    if (command == "export" && argc == 7) {
        const FieldCounterStore store(argv[2]);
        const JsonValue field = Counter(argv[3]);
        const std::string job = argv[4];
        const std::filesystem::path target = argv[5];
        const std::string bytes = "exported labels for " + job + "\n";
        const auto stage = target.parent_path() / Paths::NewStagingName();
        std::ofstream(stage, std::ios::binary) << bytes;
        const auto digest = *FileDigest::Sha256(stage.string(), 1 << 20);
        store.WithOutputLock(job, [&] {
            const int64_t first = store.Next(field);
            if (!store.Exchange(
                    {{field, first, first + 5}}, true, job,
                    FieldCounterStore::Output{target.string(), stage.string(), digest, false})) {
                throw std::runtime_error("counter moved");
            }
            if (std::strcmp(argv[6], "publish") == 0) {
                std::filesystem::rename(stage, target);
            }
        });
        Line("ready");
        WaitForKill();
    }
    if (command == "codes-export" && argc == 6) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const JsonValue label = JsonReader::Parse(text);
        const std::filesystem::path target = argv[3];
        const std::string mode = argv[4];
        FieldNumbering run(FieldCounterStore::Default(), HonestCodeStore());
        std::string bytes;
        for (int i = std::stoi(argv[5]); i > 0; --i) {
            bytes += JsonWriter::Compact(run.Number(label).value_or(label)) + "\n";
        }
        const std::string stagingName = Paths::NewStagingName();
        const auto stage = target.parent_path() / stagingName;
        run.WithExportLock([&] {
            run.ReserveExport(target.string(), stage.string(), bytes);
            if (mode != "none") {
                std::ofstream(stage, std::ios::binary)
                    << (mode == "partial" ? bytes.substr(0, bytes.size() / 2) : bytes);
            }
            if (mode == "publish") {
                std::filesystem::rename(stage, target);
            }
            return 0;
        });
        Line("ready");
        WaitForKill();
    }
    if (command == "codes-maintain" && argc == 3) {
        PrintClock::FixForTesting(PrintMoment::Parse(argv[2]));
        HonestCodeStore().MaintainRetention();
        Line("done");
        WaitForKill();
    }
    if (command == "codes-reserve" && (argc == 4 || argc == 5)) {
        const HonestCodeStore store;
        const std::string marker = argv[2];
        const std::string gtin = argv[3];
        const std::string holdOff = argc == 5 ? argv[4] : "";
        unsigned seed = static_cast<unsigned>(::getpid());
        // Between two holds of the lock, long enough for the other copies' polls.
        const auto pause = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(60 + rand_r(&seed) % 60));
            HoldOff(holdOff);
        };
        while (true) {
            HoldOff(holdOff);
            const std::string job = "print-" + marker + Guid::New().Hex().substr(8);
            const bool moved = store.WithLock([&] {
                auto free = store.FreeCodes(gtin, false);
                if (free.size() < 250) {
                    return false;
                }
                free.resize(250);
                ReprintJob pending;
                pending.Id = job;
                pending.Title = "worker";
                pending.At = DateTimeOffset::Now();
                pending.Total = 250;
                for (int i = 0; i < 250; ++i) {
                    ReprintDaduz label;
                    label.Position = i + 1;
                    label.At = pending.At;
                    label.Codes["mark"] = free[static_cast<size_t>(i)];
                    pending.Labels.push_back(std::move(label));
                }
                return store.Move(free, "free", "reserved", job, std::nullopt, std::nullopt,
                                  std::nullopt, pending);
            });
            if (!moved) {
                pause();
                continue;
            }
            pause();
            const int attempt = static_cast<int>(rand_r(&seed) % 251);
            store.Attempt(job, attempt);
            pause();
            store.FinishAttempt(job, attempt);
            pause();
        }
    }
    if (command == "pool-events" && argc == 5) {
        const HonestCodeStore store;
        const std::string station = argv[2];
        const std::string marker = argv[3];
        const int count = std::atoi(argv[4]);
        for (int i = 0; i < count; ++i) {
            store.PoolEdit(station, [&](JsonValue& pool) {
                JsonValue* unsent = pool.Find("unsent");
                JsonValue event = JsonValue::MakeObject();
                event.Set("id", JsonValue::String(marker + "-" + std::to_string(i)));
                event.Set("type", JsonValue::String("return"));
                unsent->Push(std::move(event));
            });
        }
        Line("done");
        WaitForKill();
    }
    if (command == "codes-refresh" && argc == 4) {
        const HonestCodeStore store;
        bool said = false;
        while (true) {
            HonestFiles::RefreshFrom(argv[2], argv[3], store);
            if (!said) {
                Line("refreshed");
                said = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    if (command == "codes-import" && (argc == 3 || argc == 4)) {
        const HonestCodeStore store;
        const auto lines = HonestCodeStore::ReadCodeFile(argv[2]);
        const std::string holdOff = argc == 4 ? argv[3] : "";
        while (true) {
            HoldOff(holdOff);
            store.Import("import.txt", lines);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    std::fprintf(stderr, "usage: see the top of CodesWorker.cpp\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
