#include "print/automation/AutoPrintCommand.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/ProcessLaunch.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/culture/R.h"
#include "core/json/JsonReader.h"
#include "core/json/StrictJson.h"
#include "core/storage/InstanceLock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "print/automation/AutoPrintFiles.h"
#include "print/automation/AutoPrintRequest.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

constexpr std::string_view kExample =
    "\nПример: DaduzDorvane print --daduz \"Товар 58x40.qx\" --data \"заказ.csv\" --printer "
    "\"Xprinter XP-365B\" [--copies 2]";
constexpr std::string_view kOptions[] = {"--daduz", "--data", "--printer", "--copies", "--job-id"};

volatile std::sig_atomic_t caught = 0;

extern "C" void OnSignal(int signal) {
    if (caught == 0) {
        caught = signal;
    }
}

void CatchClientSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        ::sigaction(signal, &action, nullptr);
    }
}

// Ends the run with a code and a text.
struct Outcome {
    int code;
    std::string text;
};

constexpr std::string_view kWithdrawn = "Задание снято и напечатано не будет.";
constexpr std::string_view kMayPrintLater =
    "Задание ещё может быть напечатано: повторяйте команду только с тем же --job-id, тогда оно "
    "не напечатается дважды.";

// Whether another request of the job waits in the folder, taken or not: a copy serves it
// (a taken one left by a copy that ended is resumed by the next) and prints the job.
bool OtherRequestOfJob(const std::string& folder, const std::string& own,
                       const std::string& jobId) {
    std::vector<std::string> names;
    try {
        const UniqueFd dir = SafeFiles::OpenFolder(folder);
        names = SafeFiles::List(dir.Get(), folder);
    } catch (const std::exception&) {
        return true;  // unknown: said as the careful case
    }
    const std::string taken =
        std::string(AutoPrintFiles::kRequestEnd) + std::string(AutoPrintFiles::kTakenEnd);
    for (const std::string& name : names) {
        const auto endsWith = [&](std::string_view end) {
            return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
        };
        const std::string path = SafeFiles::Join(folder, name);
        if ((!endsWith(AutoPrintFiles::kRequestEnd) && !endsWith(taken)) || path == own)
            continue;
        try {
            const auto read = AutoPrintRequest::Read(path);
            if (const auto* other = std::get_if<AutoPrintRequest>(&read);
                other != nullptr && other->JobId == jobId)
                return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

[[noreturn]] void BadCommand(std::string_view option) {
    throw Outcome{1, "Неверная команда: «" + std::string(option) + "»." + std::string(kExample)};
}

bool Blank(std::string_view text) {
    bool blank = true;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { blank = blank && TextScan::IsWhiteSpace(c); });
    return blank;
}

std::optional<int> Copies(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos || text.size() - first > 4) {
        return std::nullopt;
    }
    const int n = std::stoi(std::string(text.substr(first)));
    return n >= 1 && n <= AutoPrintCommand::kMaxCopies ? std::optional(n) : std::nullopt;
}

std::string Absolute(const std::string& path, const std::string& folder) {
    const std::filesystem::path p(path);
    return (p.is_absolute() ? p : std::filesystem::path(folder) / p).lexically_normal().string();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool Present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool HasC1Control(std::string_view text) {
    bool found = false;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { found = found || (c >= 0x80 && c < 0xA0); });
    return found;
}

int64_t UtcMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void WriteLine(int code, std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    const int fd = code == 0 ? 1 : 2;
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // nowhere left to tell it
        }
        done += static_cast<size_t>(n);
    }
}

Outcome Client(const std::vector<std::string>& args, const AutoPrintCommand::Environment& env) {
    std::optional<std::string> daduz, data, printer, jobId;
    int copies = 1;
    for (size_t i = 1; i < args.size(); i += 2) {
        const std::string& option = args[i];
        const bool last = i + 1 >= args.size();
        const std::string value = last ? "" : args[i + 1];
        if (std::find(std::begin(kOptions), std::end(kOptions), option) == std::end(kOptions)) {
            BadCommand(option);
        }
        // The request is JSON text: bytes that are no UTF-8 would arrive replaced, naming
        // another file or printer than the one checked here.
        if (!Utf8::IsValid(value)) {
            throw Outcome{1, "Неверная команда: «" + option + "» — значение не в кодировке UTF-8." +
                                 std::string(kExample)};
        }
        if (option == "--copies") {
            const auto n = Copies(value);
            if (!n) {
                BadCommand(option);
            }
            copies = *n;
        } else if (option == "--job-id") {
            if (Blank(value) || Utf8::Utf16Length(value) > AutoPrintCommand::kMaxJobId) {
                BadCommand(option);
            }
            jobId = value;
        } else {
            // A name, a file or a printer left without its value names nothing.
            if (last) {
                BadCommand(option);
            }
            (option == "--daduz" ? daduz : option == "--data" ? data : printer) = value;
        }
    }
    if (!daduz || !data || !printer) {
        throw Outcome{1, "Не хватает частей команды." + std::string(kExample)};
    }
    const std::string folder = env.WorkingFolder();
    const std::string label = Absolute(*daduz, folder);
    const std::string table = Absolute(*data, folder);
    if (!FileExists(label)) {
        throw Outcome{2, "Нет файла этикетки «" + label + "». Проверьте путь."};
    }
    if (!FileExists(table)) {
        throw Outcome{2, "Нет файла данных «" + table + "». Проверьте путь."};
    }

    env.CatchSignals();
    Paths::Root();
    const std::string automation = Paths::At(AutoPrintFiles::kFolder);
    Paths::NoLinks(automation);
    SafeFiles::CreateFolders(automation, 0700);
    const std::string id = env.NewRequestId();
    AutoPrintRequest request;
    request.Daduz = label;
    request.Data = table;
    request.Printer = *printer;
    request.Copies = copies;
    request.JobId = jobId.value_or(id);
    request.At = UtcMilliseconds();
    const std::string requestPath = AutoPrintFiles::RequestPath(automation, id);
    const std::string resultPath = AutoPrintFiles::ResultPathOf(requestPath);
    try {
        Paths::Atomic(requestPath, request.Text(), AutoPrintFiles::kMaxFileBytes);
    } catch (const PraloError& e) {
        if (e.Code() != "OUTPUT_LIMIT") {
            throw;
        }
        throw Outcome{1, "Неверная команда: части команды длиннее 64 КиБ." + std::string(kExample)};
    }
    // A signal caught while the request was written ends the run before a program starts.
    const auto endIfInterrupted = [&] {
        if (const int signal = env.Interrupted(); signal != 0) {
            // Only a copy's take can have moved the request away.
            if (AutoPrintFiles::WithdrawRequest(requestPath)) {
                throw Outcome{128 + signal, "Команда прервана, задание снято."};
            }
            throw Outcome{128 + signal,
                          "Команда прервана, но Daduz Dorvane уже приняла задание: результат "
                          "печати смотрите в программе."};
        }
    };
    endIfInterrupted();
    // A copy that holds the instance lock may be ending (killed or quitting) and never take
    // the request, or end after taking it (a taken request is resumed by the next copy):
    // until the answer comes, a copy is started each time the lock is found free after it
    // was held, and once at first when none runs.
    bool started = false;
    int starts = 0;
    const auto startIfNone = [&] {
        if (env.Running()) {
            started = false;
            return;
        }
        // A copy that cannot stay up is not started again and again.
        if (started || starts >= AutoPrintCommand::kMaxStarts)
            return;
        started = true;
        ++starts;
        try {
            env.StartProgram();
        } catch (...) {
            // Reported as not done, so it must never print later; unless a copy that started
            // meanwhile took it, and its result is ours to wait for.
            if (AutoPrintFiles::WithdrawRequest(requestPath)) {
                throw;
            }
        }
    };
    startIfNone();
    const auto mayStillPrint = [&] {
        return OtherRequestOfJob(automation, requestPath, request.JobId);
    };

    const auto begin = env.Now();
    while (true) {
        endIfInterrupted();
        const auto waited = env.Now() - begin;
        if (waited > AutoPrintCommand::kResultLimit) {
            throw Outcome{4, "Печать не закончилась за 30 минут. Проверьте программу и принтер. " +
                                 std::string(kMayPrintLater)};
        }
        if (Present(resultPath)) {
            break;
        }
        const bool untaken = Present(requestPath);
        if (waited > AutoPrintCommand::kTakeLimit && untaken &&
            AutoPrintFiles::WithdrawRequest(requestPath)) {
            // Withdrawn, this request never prints; an earlier one of the same job that a
            // copy took (and the next copy resumes) still may.
            throw Outcome{4,
                          "Daduz Dorvane не приняла задание. Откройте программу и проверьте, что "
                          "она не ждёт ответа. " +
                              std::string(mayStillPrint() ? kMayPrintLater : kWithdrawn)};
        }
        startIfNone();
        env.Sleep(AutoPrintCommand::kPoll);
    }

    // An answer the client cannot use ends with 3, whatever is wrong with it, and says so
    // in Russian; the same cap as every other automation file, and a file over it stays.
    const auto unusable = [](std::string_view why) {
        return Outcome{3, "Результат печати непригоден: " + std::string(why) + "."};
    };
    const auto refused = [unusable](std::string_view why) {
        return [why, unusable] { return std::make_exception_ptr(unusable(why)); };
    };
    const auto bytes = Paths::ReadBounded(resultPath, AutoPrintFiles::kMaxFileBytes,
                                          refused("файл результата больше 64 КиБ"),
                                          refused("файл результата изменился при чтении"),
                                          refused("на месте файла результата папка"), false);
    JsonValue result;
    try {
        result = JsonReader::Parse(*bytes);
    } catch (const JsonFormatError&) {
        throw unusable("файл результата не в формате JSON");
    }
    const UniqueFd dir = SafeFiles::OpenFolder(automation);
    if (::unlinkat(dir.Get(), SafeFiles::Name(resultPath).c_str(), 0) != 0 && errno != ENOENT) {
        SafeFiles::Fail(errno, "Не удалось удалить файл результата", resultPath);
    }
    if (!result.IsObject()) {
        return unusable("результат не объект JSON");
    }
    // Two readers of the file must never see two answers.
    if (const auto key = StrictJson::FirstDuplicateKey(result)) {
        return unusable("ключ «" + *key + "» повторяется");
    }
    std::string message;
    if (const JsonValue* text = result.Find("message"); text != nullptr && !text->IsNull()) {
        if (!text->IsString()) {
            return unusable("сообщение не строка");
        }
        message = text->AsString();
    }
    // The message goes to a terminal or a script as it is: a NUL, an escape sequence or a
    // carriage return would change what they show or read.
    if (std::any_of(message.begin(), message.end(),
                    [](char c) {
                        const auto u = static_cast<unsigned char>(c);
                        return (u < 0x20 && c != '\n' && c != '\t') || u == 0x7F;
                    }) ||
        HasC1Control(message)) {
        return unusable("в сообщении управляющие символы");
    }
    const JsonValue* code = result.Find("code");
    if (code == nullptr) {
        if (message.empty())
            return unusable("в результате нет ни кода, ни сообщения");
        return {3, message};
    }
    const auto n = code->IsNumber() ? code->ToInt64() : std::nullopt;
    if (!n) {
        return unusable("код не целое число");
    }
    // An exit status keeps only 0 to 255: a code past it could read as success.
    if (*n < 0 || *n > 255) {
        Outcome out = unusable("код " + std::to_string(*n) + " вне 0–255");
        out.text += message.empty() ? "" : " " + message;
        return out;
    }
    return {static_cast<int>(*n), message};
}

}  // namespace

AutoPrintCommand::Environment AutoPrintCommand::Environment::System() {
    Environment env;
    env.Now = [] { return std::chrono::steady_clock::now(); };
    env.Sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    env.Running = [] { return AutoPrintCommand::Running(); };
    env.StartProgram = [] { AutoPrintCommand::StartOwnProgram(); };
    env.WorkingFolder = [] {
        std::error_code error;
        const auto folder = std::filesystem::current_path(error);
        if (error) {
            throw IoError("Не удалось узнать рабочую папку (" + SystemErrors::Text(error.value()) + ")");
        }
        return folder.string();
    };
    env.Write = WriteLine;
    env.NewRequestId = [] { return Guid::New().Hex(); };
    env.CatchSignals = CatchClientSignals;
    env.Interrupted = [] { return static_cast<int>(caught); };
    return env;
}

bool AutoPrintCommand::Requested(const std::vector<std::string>& args) {
    return !args.empty() && args[0] == "print";
}

int AutoPrintCommand::Run(const std::vector<std::string>& args) {
    return Run(args, Environment::System());
}

int AutoPrintCommand::Run(const std::vector<std::string>& args, const Environment& env) {
    Outcome outcome{1, ""};
    try {
        outcome = Client(args, env);
    } catch (const Outcome& ended) {
        outcome = ended;
    } catch (const IoError& e) {
        outcome = {1, std::string("Команда не выполнена: ") + e.what()};
    } catch (const JsonFormatError& e) {
        outcome = {1, std::string("Команда не выполнена: ") + e.what()};
    } catch (const InvalidDataError& e) {
        outcome = {1, std::string("Команда не выполнена: ") + e.what()};
    } catch (const PraloError& e) {
        outcome = {1, "Команда не выполнена: " + R::Line(e)};
    } catch (const std::logic_error& e) {
        outcome = {1, std::string("Команда не выполнена: ") + e.what()};
    }
    env.Write(outcome.code, outcome.text);
    return outcome.code;
}

bool AutoPrintCommand::Running() {
    return InstanceLock::HeldByAnother(Paths::At(InstanceLock::kFile));
}

int AutoPrintCommand::Say(int code, std::string_view text) {
    WriteLine(code, text);
    return code;
}

void AutoPrintCommand::StartOwnProgram() {
    const auto self = ProcessLaunch::SelfExecutable();
    if (!self) {
        throw IoError("путь программы");
    }
    // The client's caller reads its output until it ends: the copy it starts must not hold
    // those streams for as long as the window stays open.
    ProcessLaunch::StartDetached(*self, {InstanceLock::kServeArgument});
}

}  // namespace daduz
