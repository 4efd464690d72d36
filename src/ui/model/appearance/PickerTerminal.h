#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace daduz {

// How a pick run ended: the run's token, the reason and the monotonic time of the end in
// nanoseconds.
class PickerTerminal {
  public:
    // Every reason a run can end with: the picker's own steps, the appearance system's
    // theme switch, discard and save, and the rest of the program.
    static constexpr std::array<std::string_view, 17> kReasons = {"selected",
                                                                  "missing-target",
                                                                  "mismatched-release",
                                                                  "missing-release",
                                                                  "accessibility-target",
                                                                  "theme-change",
                                                                  "discard",
                                                                  "saved",
                                                                  "escape",
                                                                  "explicit-cancel",
                                                                  "native-panel",
                                                                  "density-choice",
                                                                  "owner-closing",
                                                                  "owner-hidden",
                                                                  "window-destroyed",
                                                                  "window-screen-fit",
                                                                  "app-deactivated"};
    static bool KnownReason(std::string_view reason);

    PickerTerminal(uint64_t Token, std::string Reason, int64_t Tick);

    uint64_t Token() const { return Token_; }
    const std::string& Reason() const { return Reason_; }
    int64_t Tick() const { return Tick_; }

    friend bool operator==(const PickerTerminal&, const PickerTerminal&) = default;
    size_t Hash() const;
    // "PickerTerminal { Token = 3, Reason = selected, Tick = 750000000 }".
    std::string ToString() const;

  private:
    uint64_t Token_;
    std::string Reason_;
    int64_t Tick_;
};

}  // namespace daduz
