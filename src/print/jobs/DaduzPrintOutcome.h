#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace daduz {

// The names are what the print journal stores.
enum class DaduzPrintState : int32_t {
    Prepared,
    Submitted,        // handed to the queue
    DeliveryUnknown,  // the hand-over failed or timed out: the labels may or may not print
    Refused,          // not sent
};

std::string_view Name(DaduzPrintState state);

// What came of one attempt to send a raw job.
struct DaduzPrintOutcome {
    DaduzPrintState State = DaduzPrintState::Prepared;
    std::string Detail;

    DaduzPrintOutcome WithDetail(std::string detail) const { return {State, std::move(detail)}; }

    bool operator==(const DaduzPrintOutcome&) const = default;
};

}  // namespace daduz
