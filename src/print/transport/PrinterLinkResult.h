#pragma once

#include <cstdint>
#include <string>

namespace daduz {

enum class PrinterLinkState : int32_t { Ready, NotConnected, NoAnswer, Stopped, Unknown };

// Whether a printer can be reached: a word or two for a list column and the sentence for
// the details.
struct PrinterLinkResult {
    PrinterLinkState State = PrinterLinkState::Unknown;
    std::string Short;
    std::string Text;

    bool operator==(const PrinterLinkResult&) const = default;
};

}  // namespace daduz
