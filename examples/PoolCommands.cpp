// daduz-codes pool identity FILE                 install this device's workspace identity
// daduz-codes pool sync [--changes]              one pass: reports, interrupted jobs, upload
// daduz-codes pool prepare --gtin G --count N [--literal CODE]…
//                                                take codes for a job into the store
// daduz-codes pool printed                       the workspace's printed codes of the
//                                                organisation
// daduz-codes pool remove-file ID [--confirmed]  remove a loaded code file, also from the pool
// daduz-codes pool drain                         bring every pool code home, leave the pool
// daduz-codes pool sign-out                      hand back what this device holds (5 s),
//                                                then withdraw its identity
// Each takes --server FOLDER: a folder holding a maker-server.json and its trust file;
// without it the program's Resources say where the service is. Codes are never printed.
#include "PoolCommands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/support/MakerServerSettings.h"
#include "codes/HonestCodeRules.h"
#include "codes/HonestFiles.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/base/TextForms.h"
#include "core/json/JsonWriter.h"
#include "marking/HonestPool.h"

using namespace daduz;

namespace {

void Out(const std::string& line) { std::printf("%s\n", line.c_str()); }

// Thrown as an InvalidDataError by PoolCommand once ConfigurePool answers false.
constexpr const char* kNotConfigured =
    "Сервер рабочего пространства не настроен (maker-server.json): общий пул кодов не используется";

// What Split makes of the arguments after the operation. Options holds names without their dashes,
// and the last value wins for a repeated name; --literal may come several times, so its values go
// to Literals in the order written.
struct PoolArgs {
    std::vector<std::string> Plain;
    std::map<std::string, std::string> Options;
    std::vector<std::string> Literals;
    bool Changes = false;
    bool Confirmed = false;
};

// Starts at argv[3], past the tool, "pool" and the operation. `--gtin G --count 5 --literal A
// --literal B` gives Options {gtin: G, count: 5} and Literals {A, B}. The result is empty only
// when an option that needs a value is the last argument.
std::optional<PoolArgs> Split(int argc, char** argv) {
    PoolArgs args;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--changes") {
            args.Changes = true;
        } else if (a == "--confirmed") {
            args.Confirmed = true;
        } else if (a.starts_with("--")) {
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            // The next argument is the value whatever it looks like, and ++i keeps the loop from
            // reading it again.
            const std::string value = argv[++i];
            if (a == "--literal") {
                // A shell argument can hardly carry the 0x1D separator, so it is typed as <GS> and
                // put back here, before the literal is parsed or sent.
                args.Literals.push_back(TextForms::ReplaceAll(value, "<GS>", "\x1D"));
            } else {
                args.Options[a.substr(2)] = value;
            }
        } else {
            args.Plain.push_back(a);
        }
    }
    return args;
}

std::optional<std::string> Option(const PoolArgs& args, const std::string& name) {
    const auto it = args.Options.find(name);
    return it == args.Options.end() ? std::nullopt : std::optional(it->second);
}

// Takes 1 to 100000 and throws for the rest, so the narrowing cast loses nothing.
int32_t Count(const std::string& text) {
    size_t used = 0;
    long long n = -1;
    try {
        n = std::stoll(text, &used);
    } catch (const std::logic_error&) {
        // std::logic_error covers both failures of stoll: text with no number and a number out of
        // range. Zero makes the check below refuse them.
        used = 0;
    }
    // stoll stops at the first character that is no digit: "12x" gives 12 with used 2 against a
    // size of 3, and is refused instead of being taken as 12.
    if (used == 0 || used != text.size() || n < 1 || n > 100'000) {
        throw InvalidDataError("Неверное число кодов: " + text);
    }
    return static_cast<int32_t>(n);
}

// No snapshot, no such member and a member that is not an array all count as 0, so Status can
// print a line outside pool mode too.
size_t ListSize(const std::optional<JsonValue>& pool, const char* key) {
    const JsonValue* list = pool ? pool->Find(key) : nullptr;
    return list != nullptr && list->IsArray() ? list->Size() : 0;
}

// Called after sync, drain and sign-out have done their work, so the numbers tell what is still
// left to send or settle.
void Status(const HonestCodeStore& store) {
    const std::optional<JsonValue> pool = store.PoolSnapshot();
    Out(std::string(store.Pooled() ? "пул включён" : "пул выключен") + "; неотправленных отчётов " +
        std::to_string(ListSize(pool, "unsent")) + ", заданий " +
        std::to_string(ListSize(pool, "pending")) + ", к выгрузке " +
        std::to_string(store.PoolEntries(false).size()));
}

// The reference points into the caller's vector, which has to stay alive while the file is used.
// An unknown id throws, so there is no empty result to check.
const HonestFile& FileById(const std::vector<HonestFile>& files, const std::string& id) {
    for (const HonestFile& file : files) {
        if (file.Id == id) {
            return file;
        }
    }
    throw InvalidDataError("Файл кодов не найден: " + id);
}

}  // namespace

// The order matters: the service is configured first, then the default pool is dropped so that the
// next one is made over that service, and then it is given to the numbering. With no address in
// the settings the service is cleared and false is returned.
bool ConfigurePool(const std::optional<std::string>& folder) {
    MakerServerSettings settings;
    if (folder) {
        const std::filesystem::path where = std::filesystem::absolute(*folder);
        // Reading one byte past the limit lets a file that is too large be told from one of
        // exactly kMaxBytes. The folder goes along with the bytes to Parse.
        settings = MakerServerSettings::Parse(
            FileBytes::ReadAll(where / MakerServerSettings::kFile, MakerServerSettings::kMaxBytes + 1),
            where);
    } else {
        settings = MakerServerSettings::Load(ProgramFolder::Resources());
    }
    if (settings.Api.empty()) {
        WorkspaceClient::Configure(std::nullopt);
        return false;
    }
    WorkspaceClient::Configure(WorkspaceService{settings.Api, settings.Trust});
    HonestPool::ResetDefaultForTesting();  // made again over the service just set
    HonestPool::UseAsNumberingPool();
    return true;
}

// -1 means "not mine": the tool's Run then offers the same arguments to its other command
// handlers. Refusals are thrown; 1 is returned when the pool could not do what was asked or wants
// a confirmation.
int PoolCommand(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "pool") {
        return -1;
    }
    const std::string operation = argv[2];
    // Other pool operations, such as station or status, must leave with -1 before any service is
    // configured, since another handler answers them.
    static const char* const kOwn[] = {"identity", "sync",  "prepare", "printed",
                                       "remove-file", "drain", "sign-out"};
    if (std::find(std::begin(kOwn), std::end(kOwn), operation) == std::end(kOwn)) {
        return -1;
    }
    const std::optional<PoolArgs> args = Split(argc, argv);
    if (!args) {
        return -1;
    }
    // Handled before ConfigurePool, so an identity can be installed on a device where no service
    // is set up yet.
    if (operation == "identity" && args->Plain.size() == 1) {
        const auto identity =
            WorkspaceIdentity::Install(std::filesystem::absolute(args->Plain[0]).string());
        Out("удостоверение установлено: рабочее пространство " + identity.Workspace);
        return 0;
    }
    if (!ConfigurePool(Option(*args, "server"))) {
        throw InvalidDataError(kNotConfigured);
    }
    // Asked for only after ConfigurePool, which resets the default pool. The shared pointer is
    // kept to the end because store is a reference obtained from the pool.
    const std::shared_ptr<HonestPool> pool = HonestPool::Default();
    const HonestCodeStore& store = pool->Store();
    if (operation == "sync" && args->Plain.empty()) {
        pool->Synchronize(args->Changes, {});
        Status(store);
        return 0;
    }
    if (operation == "prepare" && args->Plain.empty() && Option(*args, "gtin") &&
        Option(*args, "count")) {
        // All literals are checked before Prepare, so a mistyped one refuses the command before
        // any job is started.
        for (const std::string& literal : args->Literals) {
            if (!HonestCodeRules::Parse(literal, false)) {
                throw InvalidDataError("Не код маркировки: --literal " + literal);
            }
        }
        // One product line with its count, plus the codes written out as literals. The results are
        // checked in turn: a shortage first, then an empty job id (the pool was not reached), then
        // a refusal of the literals, whose message needs the job id.
        const HonestPool::JobResult result = pool->Prepare(
            {{*Option(*args, "gtin"), false, Count(*Option(*args, "count"))}}, args->Literals, {},
            "");
        if (result.Short) {
            Out("в пуле не хватает кодов: " + JsonWriter::Compact(*result.Short));
            return 1;
        }
        if (result.Job.empty()) {
            Out("пул недоступен: коды не получены");
            return 1;
        }
        if (result.Refused) {
            Out("пул отказал в кодах, написанных на этикетке; задание " + result.Job + " забыто");
            return 1;
        }
        Out("задание пула " + result.Job + ": коды получены");
        return 0;
    }
    if (operation == "printed" && args->Plain.empty()) {
        const std::vector<HonestPool::PrintedCode> printed = pool->Printed({});
        // Counts this station's share while the lines are printed: three codes, two of them with
        // OwnStation set, end in a total of 3 and an own count of 2.
        size_t own = 0;
        for (const HonestPool::PrintedCode& code : printed) {
            own += code.OwnStation ? 1 : 0;
            Out(code.Key + " " + code.Gtin + " «" + code.Computer + "» " +
                (code.OwnStation ? "эта станция" : "другая станция") +
                (code.Job.empty() ? "" : " " + code.Job));
        }
        Out("напечатано в пуле: " + std::to_string(printed.size()) + ", этой станцией: " +
            std::to_string(own));
        return 0;
    }
    if (operation == "remove-file" && args->Plain.size() == 1) {
        // Held in a local because FileById returns a reference into it.
        const std::vector<HonestFile> files = HonestFiles::WithEarlier(store);
        const HonestFile& file = FileById(files, args->Plain[0]);
        // False means that the removal needs the user's consent. Nothing is asked interactively:
        // the command ends with 1 and is to be run again with --confirmed.
        if (!pool->RemoveFile(file, args->Confirmed, {})) {
            Out("нужно подтверждение: повторите с --confirmed");
            return 1;
        }
        Out("файл удалён: " + file.Id);
        return 0;
    }
    if (operation == "drain" && args->Plain.empty()) {
        pool->Drain({});
        Status(store);
        return 0;
    }
    if (operation == "sign-out" && args->Plain.empty()) {
        // The hand-back comes before the withdrawal: after it, this device has no identity left to
        // act under in the workspace.
        HonestPool::BeforeSignOut();
        WorkspaceIdentity::Withdraw();
        Status(store);
        Out("удостоверение отозвано: устройство вышло из рабочего пространства");
        return 0;
    }
    // Reached by a known operation with the wrong arguments, such as `drain` with a stray word.
    // The service is already configured by then; without one, the same command ends in
    // kNotConfigured instead.
    return -1;
}
