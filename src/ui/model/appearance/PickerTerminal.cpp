/*
 * Records how a pick run ended as a plain value, with an exact lookup of the reason, a hash and a
 * diagnostic text.
 */
#include "ui/model/appearance/PickerTerminal.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace daduz {

bool PickerTerminal::KnownReason(std::string_view reason) {
    return std::find(kReasons.begin(), kReasons.end(), reason) != kReasons.end();
}

// Takes the reason as given; a caller that needs a listed one asks KnownReason itself.
PickerTerminal::PickerTerminal(uint64_t Token, std::string Reason, int64_t Tick)
    : Token_(Token), Reason_(std::move(Reason)), Tick_(Tick) {}

size_t PickerTerminal::Hash() const {
    size_t seed = std::hash<uint64_t>{}(Token_);
    // Mixes in the same fields that equality compares.
    seed ^= std::hash<std::string>{}(Reason_) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    seed ^= std::hash<int64_t>{}(Tick_) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    return seed;
}

std::string PickerTerminal::ToString() const {
    return fmt::format("PickerTerminal {{ Token = {}, Reason = {}, Tick = {} }}", Token_, Reason_,
                       Tick_);
}

}  // namespace daduz
