/*
 * Reads one print request file strictly into an AutoPrintRequest and decides whether it is still
 * timely enough to serve. Take claims the file, hands the claimed path to Read, and compares the
 * time in the request with its own clock only when Read succeeded. Inside Read each broken rule is
 * thrown as Refused and leaves as a Refusal value, so the checks can stop at any depth. Text goes
 * the other way and writes the fields under the same keys that Read accepts.
 */
#include "print/automation/AutoPrintRequest.h"

#include <algorithm>
#include <limits>

#include "core/base/Errors.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "print/automation/AutoPrintFiles.h"

namespace daduz {

namespace {

// Matched exactly, so "Copies" is an unknown key. A new field needs an entry here, a step in Read
// and a Set in Text.
constexpr std::string_view kKeys[] = {"daduz", "data", "printer", "copies", "jobId", "at"};

// Thrown and caught within Read. It has no base class, so the inner handlers for PraloError and
// IoError let it through to the outer one.
struct Refused {
    std::string message;
};

// Adds the common prefix and the closing full stop, so callers pass only the bare reason.
[[noreturn]] void Refuse(const std::string& why) {
    throw Refused{"Неверный запрос печати: " + why + "."};
}

// An absent key, a null and an explicit "" all come back as "". Read therefore tests the required
// fields for emptiness afterwards instead of here.
std::string Member(const JsonValue& root, std::string_view key) {
    const JsonValue* value = root.Find(key);
    if (value == nullptr || value->IsNull()) {
        return "";
    }
    if (!value->IsString()) {
        Refuse("значение «" + std::string(key) + "» не строка");
    }
    // "\u0000" is valid JSON, but a path or a printer name ends at it for the system: the
    // file opened or the printer used would be another than the one written.
    if (value->AsString().find('\0') != std::string::npos) {
        Refuse("значение «" + std::string(key) + "» содержит нулевой символ");
    }
    return value->AsString();
}

// Empty text has no code points to clear the flag, so it counts as blank too.
bool Blank(std::string_view text) {
    bool blank = true;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { blank = blank && TextScan::IsWhiteSpace(c); });
    return blank;
}

}  // namespace

std::variant<AutoPrintRequest, AutoPrintRequest::Refusal> AutoPrintRequest::Read(
    const std::string& path) {
    try {
        std::optional<std::string> bytes;
        try {
            // Makes a callback that builds the exception only when it is called. The inner lambda
            // keeps a bare pointer, which stays valid because the arguments are string literals.
            const auto refused = [](const char* why) {
                return [why] {
                    return std::make_exception_ptr(
                        Refused{std::string("Неверный запрос печати: ") + why + "."});
                };
            };
            bytes = Paths::ReadBounded(
                path, AutoPrintFiles::kMaxFileBytes, refused("файл больше 64 КиБ"),
                refused("файл изменился при чтении"), refused("на месте запроса папка"), false);
        } catch (const PraloError& e) {
            if (e.Code() == "SYMLINK_REFUSED") {
                Refuse("запрос — символическая ссылка");
            }
            // Other error codes are not the request's fault to report: they leave Read, and Take
            // as well, as exceptions.
            throw;
        } catch (const IoError& e) {
            // A FIFO, a device or a folder in the request's place, or a read failure.
            Refuse(std::string("файл не прочитан (") + e.what() + ")");
        }
        JsonValue root;
        try {
            root = StrictJson::ParseObject(
                *bytes, AutoPrintFiles::kMaxFileBytes,
                {[] {
                     return std::make_exception_ptr(
                         Refused{"Неверный запрос печати: файл больше 64 КиБ."});
                 },
                 [](const std::string& key) {
                     return std::make_exception_ptr(
                         Refused{"Неверный запрос печати: ключ «" + key + "» повторяется."});
                 },
                 [] {
                     // An array or a bare value holds no request at all.
                     return std::make_exception_ptr(Refused{std::string(AutoPrintRequest::kNotObject)});
                 }});
        } catch (const JsonFormatError&) {
            Refuse("файл не в формате JSON");
        }
        // A misspelt key is refused rather than skipped: with {"copys": 5} ignored, the request
        // would quietly print the default single copy.
        for (const auto& [key, value] : root.Members()) {
            if (std::find(std::begin(kKeys), std::end(kKeys), *key) == std::end(kKeys)) {
                Refuse("неизвестный ключ «" + *key + "»");
            }
        }
        AutoPrintRequest request;
        request.Daduz = Member(root, "daduz");
        request.Data = Member(root, "data");
        request.Printer = Member(root, "printer");
        // A null counts as absent and leaves the default of 1.
        if (const JsonValue* copies = root.Find("copies"); copies != nullptr && !copies->IsNull()) {
            // Whole decimal numbers only: "1e3" or 2.0 are not a count of copies.
            const std::string_view text = copies->IsNumber() ? copies->NumberText() : "";
            const auto n = copies->IsNumber() ? copies->ToInt64() : std::nullopt;
            // The empty n is ruled out before it is dereferenced. 0 and 1001 are refused, 1 and
            // 1000 pass, so the narrowing cast below loses nothing.
            if (!n || text.find_first_not_of("0123456789") != std::string_view::npos || *n < 1 ||
                *n > kMaxCopies) {
                Refuse("число копий должно быть от 1 до 1000");
            }
            request.Copies = static_cast<int32_t>(*n);
        }
        const std::string name = SafeFiles::Name(path);
        // "a1.request.json" gives "a1"; a name without a dot is used whole, since find then
        // returns npos.
        request.JobId = name.substr(0, name.find('.'));
        // An explicit "" is refused here and does not fall back to the file name; only an absent
        // or null "jobId" does.
        if (const JsonValue* id = root.Find("jobId"); id != nullptr && !id->IsNull()) {
            request.JobId = Member(root, "jobId");
            // The limit counts UTF-16 units, so a character outside the Basic Multilingual Plane
            // uses two of the 256.
            if (Blank(request.JobId) || Utf8::Utf16Length(request.JobId) > kMaxJobId) {
                Refuse("номер задания должен быть непустым и не длиннее 256 символов");
            }
        }
        // A null "at" skips this block and is refused just below as missing.
        if (const JsonValue* at = root.Find("at"); at != nullptr && !at->IsNull()) {
            request.At = at->IsNumber() ? at->ToInt64() : std::nullopt;
            if (!request.At) {
                Refuse("неверное время «at»");
            }
        }
        // Without its time a request cannot be told from a stale one.
        if (!request.At) {
            Refuse("нет времени запроса «at»");
        }
        // The serving copy's working folder is not the client's: a relative path would name
        // another file than the one the client checked.
        for (const auto& [path, what] : {std::pair{&request.Daduz, "файлу этикетки"},
                                         std::pair{&request.Data, "файлу данных"}}) {
            // Here path points to a field of the request and hides the function's parameter.
            // Emptiness is tested first because front() needs at least one character.
            if (path->empty()) {
                Refuse(std::string("нет пути к ") + what);
            }
            if (path->front() != '/') {
                Refuse(std::string("путь к ") + what + " не полный: «" + *path + "»");
            }
        }
        // A request must name its printer: without one, which printer would get the labels
        // is the serving copy's guess.
        if (Blank(request.Printer)) {
            Refuse("нет имени принтера");
        }
        return request;
    } catch (const Refused& refused) {
        return Refusal{refused.message};
    }
}

std::optional<AutoPrintRequest::Taken> AutoPrintRequest::Take(
    const std::string& path, std::chrono::system_clock::time_point now) {
    const auto taken = AutoPrintFiles::TakeRequest(path);
    if (!taken) {
        return std::nullopt;
    }
    // From here on only the taken path is used, so a default JobId also comes from that file's
    // name.
    Taken out{*taken, Read(*taken)};
    const auto* request = std::get_if<AutoPrintRequest>(&out.Request);
    // A refused request has no time to check, so it goes back to the caller with its message and
    // is not set aside.
    if (request == nullptr) {
        return out;
    }
    // Milliseconds since the system clock's epoch, the same unit as At.
    const int64_t nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const int64_t slack = std::chrono::milliseconds(kClockSlack).count();
    const int64_t wait = std::chrono::milliseconds(kTakeWait).count();
    // "at" may be any 64-bit number: the bounds are compared without overflow, and the
    // distance for the log saturates.
    const auto seconds = [](int64_t later, int64_t earlier) {
        int64_t difference = 0;
        // With "at" at the lowest 64-bit value the subtraction overflows and the largest value is
        // reported instead. The division then drops any part of a second.
        if (__builtin_sub_overflow(later, earlier, &difference)) {
            difference = std::numeric_limits<int64_t>::max();
        }
        return std::to_string(difference / 1000);
    };
    std::string reason;
    // Read guarantees At is set. With nowMs at 1,000,000, times from 875,000 to 1,005,000 are
    // served, both ends included: 120 s of wait and 5 s of slack back, 5 s of slack ahead.
    if (*request->At > nowMs + slack) {
        reason = "запрос датирован будущим временем: на " + seconds(*request->At, nowMs) +
                 " с позже часов программы";
    } else if (*request->At < nowMs - wait - slack) {
        reason = "запрос устарел: записан " + seconds(nowMs, *request->At) +
                 " с назад, а клиент ждёт его приёма не дольше " +
                 std::to_string(kTakeWait.count()) + " с";
    }
    if (reason.empty()) {
        return out;
    }
    AutoPrintFiles::SetAsideRequest(*taken, reason, now);
    return std::nullopt;
}

std::string AutoPrintRequest::Text() const {
    JsonValue root = JsonValue::MakeObject();
    root.Set("daduz", JsonValue::String(Daduz));
    root.Set("data", JsonValue::String(Data));
    root.Set("printer", JsonValue::String(Printer));
    root.Set("copies", JsonValue::Integer(Copies));
    root.Set("jobId", JsonValue::String(JobId));
    // Text written without a time is refused when read back, as Read requires "at".
    if (At) {
        root.Set("at", JsonValue::Integer(*At));
    }
    return JsonWriter::Compact(root);
}

}  // namespace daduz
