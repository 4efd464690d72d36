#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace daduz {

// The texts of the error report window that follow from its state alone.
class ErrorReportTexts {
  public:
    // The opening line after `count` faults, when the open work was `saved` or not.
    static std::string FaultText(int32_t count, bool saved);
    // PRETTY_NAME of os-release ("Debian GNU/Linux 12 (bookworm)"); "Linux" without one.
    static std::string SystemName();
    // The same from an os-release text.
    static std::string PrettyName(std::string_view osRelease);
    // The report as saved: with the comment below it when there is one.
    static std::string Outgoing(std::string_view report, std::string_view comment);
};

}  // namespace daduz
