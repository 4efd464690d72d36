#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/storage/DocumentsHost.h"

namespace daduz {

// One record of the interface trace: named members in order, the first being "kind".
struct UiTraceRecord {
    using Value = std::variant<std::string, double, int64_t, bool>;
    std::vector<std::pair<std::string, Value>> Members;

    UiTraceRecord& Put(std::string name, Value value) {
        Members.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    UiTraceRecord& Set(std::string name, std::string text) { return Put(std::move(name), std::move(text)); }
    UiTraceRecord& Set(std::string name, std::string_view text) {
        return Put(std::move(name), std::string(text));
    }
    UiTraceRecord& Set(std::string name, const char* text) {
        return Put(std::move(name), std::string(text));
    }
    UiTraceRecord& Set(std::string name, bool flag) { return Put(std::move(name), flag); }
    UiTraceRecord& Set(std::string name, int whole) {
        return Put(std::move(name), static_cast<int64_t>(whole));
    }
    UiTraceRecord& Set(std::string name, int64_t whole) { return Put(std::move(name), whole); }
    UiTraceRecord& Set(std::string name, double number) { return Put(std::move(name), number); }
    // The member's value, or null.
    const Value* Find(std::string_view name) const;
    std::string Text(std::string_view name) const;
};

// The optional interface trace. This program keeps none: handing a record over stores,
// writes and shows nothing and never fails. Tests may watch the records in-process.
class UiMeasurement {
  public:
    static void Write(const DiagnosticRecord& record) noexcept;
    static void Write(const UiTraceRecord& record) noexcept;

    // Milliseconds between two monotonic nanosecond stamps, in floating point (no 64-bit
    // product to overflow).
    static double Milliseconds(int64_t start, int64_t end) noexcept;

    // A test's watcher of the records in this process; none uninstalls. Never a file or a
    // setting.
    using Observer = std::function<void(const UiTraceRecord&)>;
    static void ObserveForTesting(Observer observer);
};

}  // namespace daduz
