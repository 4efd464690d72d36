#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The decisions of the program's text field that need no toolkit: the numeric stepper's
// step (parse, step size, rounding, Russian display text) and the field's heights for the
// window's density. Sizes are logical pixels; an unset size is NaN.
class FieldRules {
  public:
    // The text with "," read as "." as an invariant floating-point number (white space
    // around it, a sign and an exponent allowed); none for empty or unparsable text.
    static std::optional<double> ParseNumber(std::string_view text);

    // The step: the function's answer when given, else the fixed step, else 0.1 for the
    // ids ending "lineWidthMM", "barcodeBarWidthMM" or "kerningPt", else 1.
    static double StepSize(std::string_view prefix, std::optional<double> fixed,
                           const std::function<double()>& function);

    // The stepped text, or none when the step changes nothing: the text is no number, or
    // the result is not finite (stepping 1e308 up must not write "∞" into the field).
    // Below 1e16 the value is rounded to 6 places (ties to even), then written "0.######"
    // with a decimal comma.
    static std::optional<std::string> Step(std::string_view text, double step, int direction);

    struct HeightInputs {
        std::string_view Id;
        std::string_view Role;
        bool Compact = false;
        bool HasStepper = false;
        double MinHeightOverride = NAN;
        double InitialMinHeight = 0;
        double InitialHeight = NAN;
        double FontSize = 13;
    };
    struct Heights {
        double MinHeight = 0;
        double Height = NAN;  // NaN: automatic
        bool operator==(const Heights& o) const {
            return MinHeight == o.MinHeight &&
                   (Height == o.Height || (std::isnan(Height) && std::isnan(o.Height)));
        }
    };
    static Heights HeightsFor(const HeightInputs& in);

    // The numeric field's size set: normal or large.
    struct NumericSize {
        double MinHeight, Height, Width, StepperWidth, StepperIcon;
    };
    static NumericSize Numeric(bool large) {
        return large ? NumericSize{30, 30, 96, 24, 11} : NumericSize{28, 28, 112, 22, 9};
    }
};

}  // namespace daduz
