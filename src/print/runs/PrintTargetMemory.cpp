/*
 * Keeps printer choices as string members of the "chosen" object in a JSON file, keyed by label
 * size. Reading yields a snapshot, and lookups work on that snapshot without touching the disk
 * again. Storing takes two locks, reads the file afresh, changes one entry and writes the whole
 * document back. Lookups and stores must use the same key text, which is why sizes are formatted
 * by hand here.
 */
#include "print/runs/PrintTargetMemory.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <new>

#include "codes/CrossProcessLock.h"
#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/FaultLog.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

JsonValue Fresh() {
    // Read accepts a file only when "labels" and "sizes" are both objects, so a new document needs
    // them from the start; without them the next Read would ignore what Store had just written.
    // "chosen" is added by the first Store.
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set("labels", JsonValue::MakeObject());
    root.Set("sizes", JsonValue::MakeObject());
    return root;
}

// One side of a size key: rounded to tenths with halves to even (as 10 × value rounded,
// then divided), not rounded from 1e16 on, in the invariant culture's shortest round-trip
// form: exponent form ("1E+16", "1E-05") below 1e-5 and from 1e15 on.
std::string Side(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    if (std::fabs(value) < 1e16) {
        // In the default rounding mode 58.25 becomes 582.5, then 582, giving 58.2, while 58.75
        // gives 58.8.
        value = std::nearbyint(value * 10) / 10;
    }
    // Zero is handled apart because rounding can produce it with a sign: -0.04 becomes "-0".
    if (value == 0) {
        return std::signbit(value) ? "-0" : "0";
    }
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double, at
    // most 24 characters here. 58.2 comes out as "5.82e+01", which the steps below split into
    // digits "582" and exponent 1.
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, end);  // "d.ddde±x"
    const size_t e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    std::string digits = text.substr(0, e);
    const bool negative = digits.front() == '-';
    if (negative) {
        digits.erase(0, 1);
    }
    if (digits.size() > 1) {
        digits.erase(1, 1);  // the point
    }
    std::string out = negative ? "-" : "";
    if (exponent >= 15 || exponent < -5) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        const int magnitude = std::abs(exponent);
        out += std::string(exponent < 0 ? "E-" : "E+") + (magnitude < 10 ? "0" : "") +
               std::to_string(magnitude);
        return out;
    }
    if (exponent < 0) {
        return out + "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
    // Too few digits to reach the point, so zeros fill the gap: 100 has digits "1" and exponent 2,
    // and gets two zeros. Otherwise the point goes after exponent + 1 digits, turning "582" with
    // exponent 1 into "58.2".
    if (digits.size() <= size_t(exponent) + 1) {
        return out + digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
    }
    return out + digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
}

std::mutex& InProcess() {
    static std::mutex lock;
    return lock;
}

}  // namespace

PrintTargetMemory PrintTargetMemory::Read() {
    try {
        const StrictJson::Errors errors{
            [] { return std::make_exception_ptr(IoError("too large")); },
            [](const std::string&) { return std::make_exception_ptr(IoError("duplicate")); },
            [] { return std::make_exception_ptr(IoError("not an object")); }};
        // The bound is one less than kReadLimit, so a file of exactly 262,144 bytes is already too
        // large.
        const std::optional<std::string> bytes = Paths::ReadBounded(
            Paths::At(kFile), kReadLimit - 1, errors.tooLarge, errors.tooLarge, nullptr, true);
        if (bytes) {
            JsonValue root = StrictJson::ParseObject(*bytes, kReadLimit - 1, errors);
            const JsonValue* labels = root.Find("labels");
            const JsonValue* sizes = root.Find("sizes");
            if (labels != nullptr && labels->IsObject() && sizes != nullptr && sizes->IsObject()) {
                return PrintTargetMemory(std::move(root));
            }
        }
    } catch (const std::bad_alloc&) {
        // Must come before the general handler. If running out of memory read as an empty file,
        // Store would go on to overwrite good data.
        throw;
    } catch (const std::exception&) {
        // Unreadable, damaged, linked or oversized: as if there were none.
    }
    return PrintTargetMemory(Fresh());
}

std::string PrintTargetMemory::SizeKey(double widthMm, double heightMm) {
    return Side(widthMm) + "x" + Side(heightMm);
}

std::optional<std::string> PrintTargetMemory::Size(const PrintTargetMemory& memory, bool onSheets,
                                                   double widthMm, double heightMm) {
    const JsonValue* chosen = memory.root_.Find("chosen");
    if (chosen == nullptr || !chosen->IsObject()) {
        return std::nullopt;
    }
    // A4 sheets have their own entry for the same size, such as "210x297@a4" beside "210x297".
    const std::string key = SizeKey(widthMm, heightMm) + (onSheets ? kSheets : "");
    const JsonValue* value = chosen->Find(key);
    if (value == nullptr || !value->IsString()) {
        return std::nullopt;
    }
    return value->AsString();
}

std::vector<std::pair<std::string, std::string>> PrintTargetMemory::All(
    const PrintTargetMemory& memory) {
    std::vector<std::pair<std::string, std::string>> all;
    const JsonValue* chosen = memory.root_.Find("chosen");
    if (chosen == nullptr || !chosen->IsObject()) {
        return all;
    }
    for (const auto& [key, value] : chosen->Members()) {
        if (value.IsString() && !value.AsString().empty()) {
            all.emplace_back(*key, value.AsString());
        }
    }
    return all;
}

void PrintTargetMemory::Store(const std::string& key, const std::optional<std::string>& queue) {
    try {
        const std::string path = Paths::At(kFile);
        // The mutex orders threads of this process, and the lock file orders processes. Both are
        // held from the read to the write; otherwise two stores could start from the same content
        // and the later write would lose the earlier choice.
        std::lock_guard<std::mutex> local(InProcess());
        const CrossProcessLock::Release file = CrossProcessLock::Take(
            path + ".lock", "Выбор принтера сейчас запоминает другая копия Daduz Dorvane.");
        JsonValue root = Read().root_;
        JsonValue* chosen = root.Find("chosen");
        if (chosen == nullptr || !chosen->IsObject()) {
            // Set gives back the member inside root, so the change below lands in the document
            // being written.
            chosen = &root.Set("chosen", JsonValue::MakeObject());
        }
        if (queue) {
            chosen->Set(key, JsonValue::String(*queue));
        } else {
            chosen->Remove(key);
        }
        SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
        Paths::Atomic(path, JsonWriter::Compact(root), kWriteLimit);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // Nothing is stored; the choice is asked again next time. The failure is recorded.
        FaultLog::Remember(std::current_exception());
    }
}

}  // namespace daduz
