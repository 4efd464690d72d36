// The marking-code store from the command line. Prints keys, counts and messages, never a
// whole code text: codes are worth stealing.
//
//   daduz-codes rules <text>                  judge a text ("<GS>" stands for the separator)
//   daduz-codes import <file> [--owner INN] [--test]
//   daduz-codes products | files | reprints | orphans
//   daduz-codes reserve --gtin G --count N [--job ID]
//   daduz-codes release|printed --job ID [--count N]
//   daduz-codes attempt --job ID N            record the attempt of a print under way
//   daduz-codes finish --job ID N             settle it: labels 1..N printed, the rest free
//   daduz-codes read-picture | read-pdf | refresh | pool   see CodeReadingCommands.cpp
//   daduz-codes pool identity | sync | prepare | printed | remove-file | drain | sign-out
//                                             see PoolCommands.cpp
//   daduz-codes export-label | print-label | recover | maintain   see NumberedOutputCommands.cpp
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ProgramOpen.h"
#include "StandardOutput.h"
#include "core/culture/R.h"
#include "CodeReadingCommands.h"
#include "NumberedOutputCommands.h"
#include "PoolCommands.h"
#include "codes/HonestCodeRules.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "codes/HonestPdfCodes.h"
#include "codes/PrintJobStore.h"
#include "codes/WorkspaceFailure.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateStorage.h"

using namespace daduz;

namespace {

void Out(const std::string& line) { std::printf("%s\n", line.c_str()); }

int Usage() {
    std::fprintf(stderr,
                 "usage: daduz-codes rules <text> | import <file> [--owner INN] [--test] | "
                 "products | files | reserve --gtin G --count N [--job ID] | "
                 "release|printed --job ID [--count N] | attempt --job ID N | "
                 "finish --job ID N | orphans | reprints | read-picture <png|jpg> | "
                 "read-pdf <file> | refresh --file ID <source> | "
                 "pool station <machine> [--renew]|fallback|status|digest <salt> <text> | "
                 "pool identity <file> | pool sync [--changes] | "
                 "pool prepare --gtin G --count N [--literal CODE]... | pool printed | "
                 "pool remove-file ID [--confirmed] | pool drain | pool sign-out "
                 "(pool commands take --server FOLDER) | "
                 "export-label <label.qx> <out.pdf|png|jpg|svg> [--count N] | "
                 "print-label <label.qx> --queue Q --count N | recover | maintain\n");
    return 2;
}

struct Args {
    std::vector<std::string> Plain;
    std::map<std::string, std::string> Options;
    bool Test = false;
};

std::optional<Args> Split(int argc, char** argv) {
    Args args;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--test") {
            args.Test = true;
        } else if (a.starts_with("--")) {
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            args.Options[a.substr(2)] = argv[++i];
        } else {
            args.Plain.push_back(a);
        }
    }
    return args;
}

int32_t Count(const std::string& text) {
    int64_t n = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < 0 || n > 10'000'000) {
        throw InvalidDataError("Неверное число: " + text);
    }
    return static_cast<int32_t>(n);
}


// The codes a job holds, in store order.
std::vector<std::string> HeldBy(const HonestCodeStore& store, const std::string& job, int32_t limit) {
    std::vector<std::string> codes;
    auto data = store.Read(false);
    for (const auto& p : data->Products) {
        for (const auto& e : p.Entries()) {
            if (e.State == HonestCodeState::Reserved && data->Text(e.Job) == job &&
                static_cast<int32_t>(codes.size()) < limit) {
                codes.push_back(e.Code);
            }
        }
    }
    return codes;
}

// Free codes taken from the pool for this computer's jobs, per product; none outside pool mode.
std::map<std::string, int32_t> HeldForPoolJobs(const HonestCodeStore& store) {
    std::map<std::string, int32_t> held;
    store.WithLock([&] {
        const auto data = store.Read(false);
        if (!data->Pooled()) {
            return;
        }
        for (const auto& p : data->Products) {
            for (const auto& e : p.Entries()) {
                if (!e.Removed && e.State == HonestCodeState::Free &&
                    e.Pool == HonestPoolMark::Taken) {
                    ++held[p.Gtin];
                }
            }
        }
    });
    return held;
}

int Run(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    if (const int pooled = PoolCommand(argc, argv); pooled >= 0) {
        return pooled;
    }
    if (const int reading = CodeReadingCommand(argc, argv); reading >= 0) {
        return reading;
    }
    if (const int output = NumberedOutputCommand(argc, argv); output >= 0) {
        return output;
    }
    const std::string command = argv[1];
    const auto args = Split(argc, argv);
    if (!args) {
        return Usage();
    }
    const auto option = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = args->Options.find(name);
        return it == args->Options.end() ? std::nullopt : std::optional(it->second);
    };
    HonestCodeStore store;
    if (command == "rules" && args->Plain.size() == 1) {
        const std::string text = TextForms::ReplaceAll(args->Plain[0], "<GS>", "\x1D");
        const auto result = HonestCodeRules::Parse(text, false);
        if (!result) {
            Out("нет: " + *result.Problem);
            return 1;
        }
        Out("код маркировки: " + result.Value->Key() +
            (HonestCodeRules::IsPack(result.Value->Text) ? " (код пачки)" : ""));
        return 0;
    }
    if (command == "import" && args->Plain.size() == 1) {
        const std::string path = std::filesystem::absolute(args->Plain[0]).string();
        const std::string name = std::filesystem::path(path).filename().string();
        HonestFile file =
            HonestFiles::Source(name, option("owner").value_or(store.Organisation()), path);
        // A PDF of codes is read page by page, as the codes window reads it, never as text.
        std::vector<std::string> lines;
        if (HonestPdfCodes::IsPdf(path)) {
            const HonestPdfCodes::Contents pdf =
                HonestPdfCodes::Read(Paths::Selection::Make(path, false)).get();
            lines = pdf.Lines;
            file.Pages = std::map<std::string, std::vector<int32_t>>(pdf.Pages.begin(), pdf.Pages.end());
            file.PageCount = pdf.PageCount;
        } else {
            lines = HonestCodeStore::ReadCodeFile(path);
        }
        const HonestImport result = store.Import(name, lines, file, {}, {}, nullptr, args->Test);
        Out("Загружено " + std::to_string(result.AcceptedTotal()) + " из файла «" + TextForms::PlainLine(name, std::string::npos) + "»");
        if (result.Repeated > 0) {
            Out("уже были: " + std::to_string(result.Repeated) + ", из них напечатаны: " +
                std::to_string(result.Printed));
        }
        if (!result.Errors.empty()) {
            Out(result.SkippedLines());
        }
        // Every line refused: nothing was loaded, and a script must not read that as done.
        if (result.AcceptedTotal() == 0 && result.Repeated == 0 && !result.Errors.empty()) {
            std::fprintf(stderr, "Коды не загружены: ни одна строка файла не подошла.\n");
            return 1;
        }
        return 0;
    }
    if (command == "products" && args->Plain.empty()) {
        for (const HonestProduct& p : store.Products()) {
            Out(p.Gtin + " " + p.Name + ": загружено " + std::to_string(p.Loaded) +
                ", свободно " + std::to_string(p.Free) + ", в резерве " +
                std::to_string(p.Reserved) + ", напечатано " + std::to_string(p.Printed));
        }
        // In pool mode the lines above are the pool's; the codes taken from it for this
        // computer's jobs are here.
        for (const auto& [gtin, held] : HeldForPoolJobs(store)) {
            Out(gtin + " здесь для заданий пула: " + std::to_string(held));
        }
        return 0;
    }
    if (command == "files" && args->Plain.empty()) {
        for (const HonestFile& f : HonestFiles::WithEarlier(store)) {
            Out(f.Id + " «" + TextForms::PlainLine(f.Name, std::string::npos) + "» " + f.Owner() + ": кодов " + std::to_string(f.Total()));
        }
        return 0;
    }
    if (command == "reserve" && args->Plain.empty() && option("gtin") && option("count")) {
        const std::string gtin = *option("gtin");
        const int32_t count = Count(*option("count"));
        // A reservation of nothing would stand as a print job under way with no label.
        if (count < 1) {
            throw InvalidDataError("Число кодов для резерва должно быть от 1 до 10000000");
        }
        const std::string job = option("job").value_or("print-" + Guid::New().Hex());
        // Taken and moved in one step, as a print run does.
        const bool moved = store.WithLock([&] {
            // One job id names one print: a second reservation under it would be settled
            // together with the first.
            if (store.Read(false)->FindPending(job)) {
                throw InvalidDataError("Задание «" + job + "» уже есть: укажите другой --job");
            }
            auto free = store.FreeCodes(gtin, false);
            if (static_cast<int32_t>(free.size()) < count) {
                throw InvalidDataError("Для товара " + gtin + " нужно " + std::to_string(count) +
                                       " кодов маркировки, доступно " +
                                       std::to_string(free.size()) + ".");
            }
            free.resize(static_cast<size_t>(count));
            ReprintJob pending;
            pending.Id = job;
            pending.Title = "daduz-codes";
            pending.At = DateTimeOffset::Now();
            pending.Total = count;
            for (int32_t i = 0; i < count; ++i) {
                ReprintDaduz label;
                label.Position = i + 1;
                label.At = pending.At;
                label.Codes["code"] = free[static_cast<size_t>(i)];
                pending.Labels.push_back(std::move(label));
            }
            return store.Move(free, "free", "reserved", job, std::nullopt, std::nullopt,
                              std::nullopt, pending);
        });
        if (!moved) {
            throw InvalidDataError("Данные изменились. Повторите действие");
        }
        Out("в резерве " + std::to_string(count) + ": " + job);
        return 0;
    }
    if ((command == "release" || command == "printed") && args->Plain.empty() && option("job")) {
        const std::string job = *option("job");
        const int32_t limit = option("count") ? Count(*option("count")) : INT32_MAX;
        const int32_t moved = store.WithLock([&] {
            // Codes of a job that went to the printer may have printed: only its finish
            // settles them, never a plain release.
            if (command == "release") {
                // The snapshot is held while its record is read.
                const auto data = store.Read(false);
                const ReprintJob* pending = data->FindPending(job);
                if (pending && pending->Attempted) {
                    throw InvalidDataError("Задание «" + job +
                                           "» уже отправлялось на принтер: завершите его командой finish");
                }
            }
            const auto codes = HeldBy(store, job, limit);
            if (!store.Move(codes, "reserved", command == "release" ? "free" : "printed", job)) {
                throw InvalidDataError("Данные изменились. Повторите действие");
            }
            return static_cast<int32_t>(codes.size());
        });
        Out((command == "release" ? "возвращено " : "напечатано ") + std::to_string(moved));
        return 0;
    }
    if ((command == "attempt" || command == "finish") && args->Plain.size() == 1 &&
        option("job")) {
        const int32_t n = Count(args->Plain[0]);
        if (command == "attempt") {
            store.Attempt(*option("job"), n);
            Out("попытка " + std::to_string(n) + ": " + *option("job"));
        } else {
            // A job the store does not hold settles nothing: said so, not "завершено". Asked
            // and settled under one hold of the lock, so no other copy settles it between.
            store.WithLock([&] {
                if (!store.Read(false)->FindPending(*option("job"))) {
                    throw InvalidDataError("Нет незавершённого задания «" + *option("job") + "»");
                }
                store.FinishAttempt(*option("job"), n);
            });
            Out("завершено: " + *option("job"));
        }
        return 0;
    }
    if (command == "orphans" && args->Plain.empty()) {
        // Every job's reservation counts as left behind but that of a run printing right
        // now in another copy (it holds its job's lock) and that of a job the program's next
        // start offers to resume: their codes are in use.
        const PrintJobStore jobs = PrintJobStore::Default();
        const PrintJobStore::Loaded loaded = jobs.Offer();
        if (!loaded.Problems.empty()) {
            // A job file that cannot be read may be a job to resume: nothing is settled.
            throw InvalidDataError("папка заданий печати: " + loaded.Problems.front());
        }
        std::set<std::string, std::less<>> offered;
        for (const PrintJob& job : loaded.Jobs)
            offered.insert(job.Id);
        Out("оставленных кодов: " + std::to_string(store.Orphans([&](const std::string& id) {
                return offered.contains(id) || jobs.RunHeldElsewhere(id);
            })));
        return 0;
    }
    if (command == "reprints" && args->Plain.empty()) {
        for (const ReprintJob& job : store.Reprints()) {
            Out(job.Id + " «" + job.Title + "»: этикеток " + std::to_string(job.Labels.size()) +
                " из " + std::to_string(job.Total));
        }
        return 0;
    }
    return Usage();
}

}  // namespace

int ToolMain(int argc, char** argv) {
    // Staging files a killed run left in the data folder (each can be a whole copy of a
    // store); a live writer's are locked and stay.
    daduz::PrivateStorage::RemoveAbandonedStaging();
    try {
        return Run(argc, argv);
    } catch (const WorkspaceFailure& failure) {
        std::fprintf(stderr, "%s (%s)\n", failure.what(), failure.Code().c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", examples::RefusalLine(error).c_str());
        return 1;
    }
}

int main(int argc, char** argv) { return daduz::examples::Flushed(ToolMain(argc, argv)); }
