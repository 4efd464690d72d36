/*
 * Passes trace records to a single process-wide watcher and drops them when none is installed.
 * Diagnostic records are first turned into the named-member form, so a watcher sees one type.
 */
#include "core/storage/UiMeasurement.h"

namespace daduz {

namespace {

UiMeasurement::Observer& Watcher() {
    static UiMeasurement::Observer observer;
    return observer;
}

}  // namespace

const UiTraceRecord::Value* UiTraceRecord::Find(std::string_view name) const {
    // The first match wins: a name put twice keeps both entries, but the later one is not found.
    for (const auto& [member, value] : Members)
        if (member == name)
            return &value;
    return nullptr;
}

std::string UiTraceRecord::Text(std::string_view name) const {
    const Value* value = Find(name);
    if (!value)
        return {};
    if (const auto* text = std::get_if<std::string>(value))
        return *text;
    if (const auto* flag = std::get_if<bool>(value))
        return *flag ? "true" : "false";
    if (const auto* whole = std::get_if<int64_t>(value))
        return std::to_string(*whole);
    // Doubles get six decimals, so 2.5 becomes "2.500000".
    return std::to_string(std::get<double>(*value));
}

void UiMeasurement::Write(const DiagnosticRecord& record) noexcept {
    if (!Watcher())
        return;
    try {
        // The copy is built inside the try too, because allocating it may throw and this method is
        // noexcept.
        UiTraceRecord copy;
        copy.Set("kind", record.kind).Set("path", record.path).Set("error", record.error);
        Watcher()(copy);
    } catch (...) {
    }
}

void UiMeasurement::Write(const UiTraceRecord& record) noexcept {
    if (!Watcher())
        return;
    try {
        Watcher()(record);
    } catch (...) {
    }
}

double UiMeasurement::Milliseconds(int64_t start, int64_t end) noexcept {
    // Both stamps are widened before the subtraction, so it cannot overflow; 1,000,000 to
    // 3,500,000 gives 2.5.
    return static_cast<double>(static_cast<long double>(end) - static_cast<long double>(start)) /
           1e6;
}

void UiMeasurement::ObserveForTesting(Observer observer) {
    Watcher() = std::move(observer);
}

}  // namespace daduz
