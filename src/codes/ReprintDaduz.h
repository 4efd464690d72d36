#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/culture/DateTimeOffset.h"
#include "core/json/Json.h"

namespace daduz {

// The record of one printed label, from which it can be printed again exactly.
struct ReprintDaduz {
    int32_t Position = 0;                      // 1-based label number within its job
    std::string Doc;                           // snapshot key of the label's document
    std::map<std::string, int64_t> Numbers;    // counter field id -> number on the label
    std::map<std::string, std::string> Codes;  // marking-code field id -> code on the label
    DateTimeOffset At;                         // when it was recorded
    std::optional<JsonValue> Sheet;            // sheet options; none for label printers
    int32_t Cell = 0;
    std::optional<std::string> Placement;
    std::optional<std::string> Shipment;

    bool operator==(const ReprintDaduz&) const = default;
};

}  // namespace daduz
