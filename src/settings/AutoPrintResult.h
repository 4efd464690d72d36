#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "settings/HostJsonShape.h"

namespace daduz {

// The outcome of one automatic print. The first four members are the
// print's answer, the other four are set when the record is built.
class AutoPrintResult {
  public:
    AutoPrintResult(int32_t Code, std::optional<std::string> Message, int32_t Labels = 0,
                    bool Interrupted = false, std::optional<std::string> Input = {},
                    std::optional<std::string> RequestedInput = {}, int32_t Through = 0,
                    bool Uncertain = false);

    int32_t Code() const { return Code_; }
    const std::optional<std::string>& Message() const { return Message_; }
    int32_t Labels() const { return Labels_; }
    bool Interrupted() const { return Interrupted_; }
    const std::optional<std::string>& Input() const { return Input_; }
    const std::optional<std::string>& RequestedInput() const { return RequestedInput_; }
    int32_t Through() const { return Through_; }
    bool Uncertain() const { return Uncertain_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const AutoPrintResult& a, const AutoPrintResult& b);
    size_t Hash() const;
    // "AutoPrintResult { member = value, ... }".
    std::string ToString() const;

  private:
    int32_t Code_;
    std::optional<std::string> Message_;
    int32_t Labels_;
    bool Interrupted_;
    std::optional<std::string> Input_;
    std::optional<std::string> RequestedInput_;
    int32_t Through_;
    bool Uncertain_;
};

template <>
struct HostJsonShape<AutoPrintResult> {
    static const HostJsonRecordEntry<AutoPrintResult>& Entry();
};

}  // namespace daduz
