/*
 * Turns the instance record into one line of JSON and back. Parsing treats its input as
 * unreliable: size, syntax, kind and range are checked in turn, and a failure at one of them
 * yields no record instead of an exception.
 */
#include "app/shell/InstanceRecord.h"

#include <fmt/format.h>

#include <limits>

#include "core/json/JsonReader.h"

namespace daduz {

namespace {

// False for a member of the wrong kind or out of range.
bool ReadInteger(const JsonValue& root, std::string_view key, int64_t low, int64_t high,
                 int64_t& out) {
    const JsonValue* value = root.Find(key);
    if (!value) {
        // Absence counts as success with 0, so "{}" parses to a record with both members 0.
        out = 0;
        return true;
    }
    if (!value->IsNumber()) {
        return false;
    }
    const auto number = value->ToInt64();
    if (!number || *number < low || *number > high) {
        return false;
    }
    out = *number;
    return true;
}

}  // namespace

std::string InstanceRecord::Text() const {
    return fmt::format("{{\"pid\":{},\"started\":{}}}", Pid, Started);
}

std::optional<InstanceRecord> InstanceRecord::Parse(std::string_view bytes) {
    // Checked before parsing, so an oversized input costs no parsing work.
    if (bytes.size() > kLimit) {
        return std::nullopt;
    }
    try {
        const JsonValue root = JsonReader::Parse(bytes);
        if (!root.IsObject()) {
            return std::nullopt;
        }
        int64_t pid = 0;
        int64_t started = 0;
        // The range makes the later narrowing cast lossless: a pid of 2147483648 is one too many
        // and rejects the whole record.
        if (!ReadInteger(root, "pid", std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max(), pid) ||
            !ReadInteger(root, "started", std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max(), started)) {
            return std::nullopt;
        }
        return InstanceRecord{static_cast<int32_t>(pid), started};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace daduz
