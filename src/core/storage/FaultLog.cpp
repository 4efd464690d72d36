#include "core/storage/FaultLog.h"

#include <chrono>
#include <mutex>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/culture/PrintClock.h"
#include "core/culture/RussianCulture.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr const char* kFile = "runtime/profile/faults.log";
// The longest text of kMaxCharacters characters in UTF-8, and room for the new record.
constexpr size_t kReadLimit = 4 * FaultLog::kMaxCharacters;

std::mutex& FaultLock() {
    static std::mutex lock;
    return lock;
}

thread_local bool writing = false;

// A log grown past what this program writes was not written by it: it starts over.
struct Oversized {};

std::exception_ptr Refused() {
    return std::make_exception_ptr(InvalidDataError("faults.log"));
}
std::exception_ptr TooLarge() {
    return std::make_exception_ptr(Oversized{});
}

}  // namespace

std::string FaultLog::Stamp() {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return RussianCulture::Format(PrintClock::LocalAt(now), "yyyy-MM-dd HH:mm:ss");
}

std::string FaultLog::Line(const DiagnosticRecord& record) {
    return Stamp() + " " + record.kind + " " + record.path + ": " + record.error;
}

std::string FaultLog::Tail(std::string_view text) {
    // From the end, whole code points only; ill-formed bytes count as one unit each.
    size_t units = 0;
    size_t start = text.size();
    while (start > 0) {
        size_t begin = start - 1;
        while (begin > 0 && start - begin < 4 &&
               (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) {
            --begin;
        }
        char32_t c;
        const size_t length = Utf8::Decode(text, begin, c);
        if (length != start - begin) {
            begin = start - 1;  // not one well-formed character: one byte
        }
        const size_t cost = length == start - begin && c >= 0x10000 ? 2 : 1;
        if (units + cost > kMaxCharacters) {
            break;
        }
        units += cost;
        start = begin;
    }
    return std::string(text.substr(start));
}

void FaultLog::Append(std::string_view record) {
    if (writing) {
        return;
    }
    std::lock_guard<std::mutex> guard(FaultLock());
    writing = true;
    try {
        const std::string path = Paths::At(kFile);
        SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
        std::string text;
        try {
            text =
                Paths::ReadBounded(path, kReadLimit, TooLarge, Refused, Refused, true).value_or("");
        } catch (const Oversized&) {
        }
        text.append(record);
        text.push_back('\n');
        text = Tail(text);
        Paths::Atomic(path, text, kReadLimit);
    } catch (const IoError&) {
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (...) {
        writing = false;
        throw;
    }
    writing = false;
}

}  // namespace daduz
