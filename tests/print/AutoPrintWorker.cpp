// A second process for the automation tests.
//
//   standin MODE [MS] Stands in for a running copy of the program: holds the instance lock,
//                     says "ready", and serves runtime/profile/automation every MS (20) ms until
//                     killed. MODE: serve (prints: one line per request into prints.log,
//                     result 0), never (takes nothing), take (takes, never answers),
//                     code:N (answers N), raw:TEXT (writes TEXT as the result file),
//                     big (a result over 64 KiB), folder (a folder in the result's place).
//   bound JOB TOTAL BATCH LOG
//                     Runs a bound job of TOTAL labels in batches of BATCH, "printing" each
//                     label as one line "label N" appended (and flushed to disk) to LOG,
//                     says "batch N" after each confirmed batch and the final result's
//                     Through and Code at the end.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <variant>

#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "core/storage/InstanceLock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "print/automation/AutoPrintFiles.h"
#include "print/automation/AutoPrintRequest.h"

namespace daduz {
namespace {

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void Append(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
        ::fsync(fd) != 0) {
        throw std::runtime_error("cannot append to " + path);
    }
    ::close(fd);
}

int StandIn(const std::string& mode, int pollMs) {
    SafeFiles::CreateFolders(Paths::At("runtime/profile"), 0700);
    auto lock = InstanceLock::TakeAt(Paths::At(InstanceLock::kFile));
    if (!lock) {
        throw std::runtime_error("another copy holds the instance lock");
    }
    const std::string folder = Paths::At(AutoPrintFiles::kFolder);
    SafeFiles::CreateFolders(folder, 0700);
    Line("ready");
    while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
        if (mode == "never") {
            continue;
        }
        const UniqueFd dir = SafeFiles::OpenFolder(folder);
        for (const std::string& name : SafeFiles::List(dir.Get(), folder)) {
            const std::string path = SafeFiles::Join(folder, name);
            const bool untaken = name.size() > 13 && name.ends_with(".request.json");
            if (!untaken) {
                continue;
            }
            const auto taken = AutoPrintRequest::Take(path, std::chrono::system_clock::now());
            if (!taken || mode == "take") {
                continue;
            }
            const std::string result = AutoPrintFiles::ResultPathOf(taken->Path);
            const auto& request = taken->Request;
            // Gone before the answer: a test that ends at the answer leaves nothing taken.
            ::unlinkat(dir.Get(), SafeFiles::Name(taken->Path).c_str(), 0);
            if (const auto* refused = std::get_if<AutoPrintRequest::Refusal>(&request)) {
                AutoPrintFiles::WriteResult(result, AutoPrintRequest::kRefused, refused->Message,
                                            0);
            } else if (mode == "serve") {
                const auto& r = std::get<AutoPrintRequest>(request);
                Append(SafeFiles::Join(folder, "prints.log"),
                       r.JobId + " " + std::to_string(r.Copies) + " " + r.Printer + "\n");
                AutoPrintFiles::WriteResult(
                    result, 0, "Отправлено на печать: " + std::to_string(r.Copies) + ".", r.Copies);
            } else if (mode.rfind("code:", 0) == 0) {
                AutoPrintFiles::WriteResult(result, std::stoi(mode.substr(5)),
                                            "код " + mode.substr(5), 0);
            } else if (mode.rfind("raw:", 0) == 0) {
                Paths::Atomic(result, mode.substr(4), 1 << 20);
            } else if (mode == "folder") {
                SafeFiles::CreateFolders(result, 0700);
            } else if (mode == "big") {
                Paths::Atomic(result,
                              "{\"code\":0,\"message\":\"" + std::string(70'000, 'x') + "\"}",
                              1 << 20);
            }
        }
    }
}

Task<AutoPrintResult> Labels(int32_t start, int32_t total, int32_t batch, std::string log,
                             AutoPrintFiles::Progress attempt, AutoPrintFiles::Progress confirm) {
    for (int32_t sent = 0; start + sent < total;) {
        const int32_t n = std::min(batch, total - start - sent);
        attempt(sent + n);
        std::string lines;
        for (int32_t i = 1; i <= n; ++i) {
            lines += "label " + std::to_string(start + sent + i) + "\n";
        }
        Append(log, lines);
        sent += n;
        confirm(sent);
        Line("batch " + std::to_string(start + sent));
    }
    co_return AutoPrintResult(0, "Отправлено на печать: " + std::to_string(total - start) + ".",
                              total - start, false);
}

int Bound(const std::string& job, int32_t total, int32_t batch, const std::string& log) {
    WorkQueue queue;
    const std::string key = AutoPrintFiles::Key("input of " + job);
    const AutoPrintResult result = RunToEnd(
        queue,
        AutoPrintFiles::RunBoundJob(
            job, key, std::nullopt, total, std::nullopt,
            [&](int32_t start, AutoPrintFiles::Progress attempt, AutoPrintFiles::Progress confirm) {
                return Labels(start, total, batch, log, std::move(attempt), std::move(confirm));
            }));
    Line("through " + std::to_string(result.Through()) + " code " + std::to_string(result.Code()) +
         (result.Uncertain() ? " uncertain" : ""));
    return 0;
}

int Run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "standin" && (argc == 3 || argc == 4)) {
        return StandIn(argv[2], argc == 4 ? std::stoi(argv[3]) : 20);
    }
    if (command == "bound" && argc == 6) {
        return Bound(argv[2], std::stoi(argv[3]), std::stoi(argv[4]), argv[5]);
    }
    std::fprintf(stderr, "usage: see the top of AutoPrintWorker.cpp\n");
    return 2;
}

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    try {
        return daduz::Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
