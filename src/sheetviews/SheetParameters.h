#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

class Composition;

// The sheet parameter rows' rules: margins and gaps typed in the user's unit and kept in
// millimetres in the active sheet's template, each change one undo step with the grid
// centred again when the template asks for it.
class SheetParameters {
  public:
    static constexpr double kMaxMM = 100;

    // The typed text as a number: a decimal comma or point, a sign and an exponent are
    // allowed, white space around it; none for anything else (group separators, "NaN",
    // "Infinity", a number out of double's range).
    static std::optional<double> Parse(std::string_view text);
    // "0.####" with a decimal comma; -0 shows as "0".
    static std::string Text(double value);
    // The unit's caption: "см", "дюйм", else "мм".
    static std::string UnitCaption(std::string_view units);

    enum class Verdict { Redraw, Nothing, Change };
    struct Commit {
        Verdict Kind = Verdict::Redraw;
        double MM = 0;  // for Change
    };
    // What committing `text` does to a value stored as `storedMM`, with `mmPerUnit`
    // millimetres per displayed unit: not a number or outside 0–100 mm shows the stored
    // value again, the same value within 1e-9 does nothing.
    static Commit Decide(std::string_view text, double storedMM, double mmPerUnit);

    // One edit of the active sheet's template; centred afterwards when it centres
    // automatically, validated whole. The template's own message when it breaks a rule;
    // the composition is then unchanged.
    static void Change(Composition& composition, const std::function<void(JsonValue&)>& edit);
    // The stored millimetres of a template key; 0 when absent.
    static double Stored(const Composition& composition, std::string_view key);
    // The template the resets copy from: the library record's "sheet" with the current
    // template's id, else the current template itself.
    static JsonValue Baseline(const std::vector<JsonValue>& library, const JsonValue& current);
    static const std::vector<std::string>& MarginKeys();
    static const std::vector<std::string>& GapKeys();
};

}  // namespace daduz
