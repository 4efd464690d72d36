#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// A colour as label documents keep it: four channels from 0 to 1.
struct Rgba {
    double R = 0, G = 0, B = 0, A = 1;
    bool operator==(const Rgba&) const = default;
};

// Colour codes, percentages and the rules of the colour popup that need no window.
class ColorCodes {
  public:
    static constexpr size_t kMaxSaved = 20;
    static constexpr const char* kCodeError =
        "Код цвета: # и 6 знаков, цифры и буквы A–F. Например: #2E7AF2";

    // A colour value's channels, each clamped to [0, 1]; a missing or non-numeric channel
    // reads 0 (alpha 1), a value that is not an object reads opaque black.
    static Rgba Read(const JsonValue& value);
    // {"r", "g", "b", "a"} in that order, channels unrounded.
    static JsonValue Value(const Rgba& color);

    // "#" and RRGGBB in upper case, then AA when alpha is below 1; halves round to even.
    static std::string Code(const Rgba& color);
    // Blanks around and leading "#" ignored; exactly 6 or 8 hexadecimal digits, else none.
    static std::optional<Rgba> Parse(std::string_view text);
    // round(x × 100), halves to even, then " %".
    static std::string Percent(double x);

    // Whether "Сохранить цвет" may add the colour: a readable store, fewer than 20 colours,
    // the colour not saved yet (compared by code).
    static bool CanSave(bool storeProblem, const std::vector<Rgba>& saved, const Rgba& color);

    // Where the popup of w × h device pixels goes beside an anchor at (ax, ay) of width aw,
    // within the working area [left, right) × [top, bottom), at scaling s: left of the
    // anchor, or right of it when there is no room, 40 px above its top, kept in the area.
    struct Area {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    static std::pair<int, int> PlaceBeside(double width, double height, double s, int ax, int ay,
                                           double anchorWidth, const Area& area);
    // The window's new top so that it ends within the area (its top when it already does).
    static int KeepOnScreen(int top, double height, double s, const Area& area);
};

}  // namespace daduz
