#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/culture/PrintMoment.h"

namespace daduz {

// A local date and time with its UTC offset to 100 ns, as records of print jobs, reprints
// and exports store it: "2025-01-31T14:05:09.1234567+03:00".
struct DateTimeOffset {
    PrintMoment Moment;    // whole seconds and the offset
    int32_t Fraction = 0;  // 100-ns units within the second, 0 to 9,999,999

    // The invariant forms PrintMoment::Parse reads, with up to seven fractional digits kept.
    static std::optional<DateTimeOffset> Parse(std::string_view text);
    // Local time now (PrintClock's moment when a test fixed it).
    static DateTimeOffset Now();

    // Always seven fractional digits and the offset as ±hh:mm.
    std::string Text() const;
    // 100-ns units since 0001-01-01T00:00:00 UTC: the order of two moments.
    int64_t UtcTicks() const;

    bool operator==(const DateTimeOffset&) const = default;
};

}  // namespace daduz
