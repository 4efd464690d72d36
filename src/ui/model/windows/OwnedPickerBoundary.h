#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

class InterfaceStyles;
class UiClock;
class UiTimers;

// The element picker's press bookkeeping: which pointer press started a pick, so that the
// matching release (possibly in another window) reaches the picker once; presses older
// than a second are forgotten and at most two are held. Interface thread only.
class OwnedPickerBoundary {
  public:
    static constexpr int64_t kOriginLifeMs = 1000;

    struct Origin {
        uint64_t Token = 0;
        uint64_t Epoch = 0;
        int32_t Pointer = 0;
        int32_t Button = 0;  // 1 left, 2 right, 3 middle, 0 other
        std::string Window;
        int64_t At = 0;
        uint64_t Timestamp = 0;  // 0: unknown
        bool operator==(const Origin&) const = default;
    };

    OwnedPickerBoundary(InterfaceStyles& styles, UiClock& clock, UiTimers& timers);
    ~OwnedPickerBoundary();
    OwnedPickerBoundary(const OwnedPickerBoundary&) = delete;
    OwnedPickerBoundary& operator=(const OwnedPickerBoundary&) = delete;

    void Press(int32_t pointer, int32_t button, std::string_view window,
               const std::vector<std::string>& candidates, uint64_t timestamp);
    bool PressAndSelect(int32_t pointer, int32_t button, std::string_view window,
                        const std::vector<std::string>& candidates, uint64_t timestamp);
    bool Release(int32_t pointer, std::string_view window,
                 const std::vector<std::string>& candidates, int32_t button, uint64_t timestamp);
    bool HasOrigin(int32_t pointer);
    bool ConsumesRelease(int32_t pointer, std::string_view window);
    void Drain();

    const std::vector<Origin>& Origins() const { return origins_; }

  private:
    InterfaceStyles& styles_;
    UiClock& clock_;
    UiTimers& timers_;
    std::vector<Origin> origins_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
