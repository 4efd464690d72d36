#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// "runtime/profile/instance.json": the process id and start of the copy that holds the
// instance lock, {"pid":…,"started":…} in compact JSON, at most 1,024 bytes.
struct InstanceRecord {
    static constexpr size_t kLimit = 1024;
    static constexpr const char* kFile = "runtime/profile/instance.json";

    int32_t Pid = 0;
    // 100-nanosecond units since 0001-01-01T00:00:00Z.
    int64_t Started = 0;

    std::string Text() const;
    // None for more than 1,024 bytes, text that is not a JSON object, or members of the
    // wrong kind or range; a missing member reads as 0.
    static std::optional<InstanceRecord> Parse(std::string_view bytes);

    bool operator==(const InstanceRecord&) const = default;
};

}  // namespace daduz
