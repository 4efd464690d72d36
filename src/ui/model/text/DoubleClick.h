#pragma once

#include <cstdint>
#include <optional>

namespace daduz {

// Recognises a double click of the left button across controls rebuilt between the two
// presses: one memory of the last unpaired press, shared by every control that uses it
// (the toolkit layer keeps one for the process).
class DoubleClick {
  public:
    static constexpr int64_t kIntervalMs = 500;
    static constexpr double kDistance = 5;

    // One pointer press as the toolkit reports it.
    struct Press {
        int64_t At = 0;  // the interaction clock, milliseconds
        // The position in the coordinates of its top-level window; (0, 0) without one.
        double X = 0;
        double Y = 0;
        const void* Window = nullptr;
        int ClickCount = 1;
        bool LeftButton = true;
        bool Modifiers = false;
    };

    enum class Outcome { Ignored, First, Double };

    // A press with a modifier held, or without the left button, is ignored and leaves the
    // memory alone. A press is a double click when the toolkit counts 2 or more clicks, or
    // when the remembered press was in the same window less than 500 ms before and less
    // than 5 units away on each axis; a double click clears the memory, any other press
    // becomes the remembered one. The caller posts the action of a double click.
    Outcome Take(const Press& press);

  private:
    struct Remembered {
        int64_t At;
        double X;
        double Y;
        const void* Window;
    };
    std::optional<Remembered> last_;
};

}  // namespace daduz
