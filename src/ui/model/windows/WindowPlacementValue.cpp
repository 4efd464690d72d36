/*
 * Checks stored window geometry and computes where a window may go on a screen. Validate works in
 * stages, store shape, then entry shape, then numbers, and each stage relies on the one before it.
 * Fit and Centre share Clamp, which holds a frame inside the working area. The functions keep no
 * state, and broken rules come out as exceptions.
 */
#include "ui/model/windows/WindowPlacementValue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "core/base/Errors.h"

namespace daduz {

namespace {

constexpr const char* kBadStore = "Неверное хранилище положения окон";
constexpr const char* kBadWindow = "Неверное окно в настройках положения";
constexpr const char* kBadNumbers = "Недопустимые размеры или координаты окна";
constexpr const char* kNoScreen = "Экран недоступен";

// Takes the names by value and strikes each one off as it is met. With equal counts, a repeated or
// unknown name fails its erase, so success means each name occurs exactly once.
bool HasExactly(const JsonValue& object, std::set<std::string> names) {
    if (!object.IsObject() || object.Size() != names.size())
        return false;
    for (const auto& [name, value] : object.Members()) {
        if (names.erase(*name) != 1)
            return false;
    }
    return true;
}

double Finite(const JsonValue& value) {
    const std::optional<double> number = value.IsNumber() ? value.ToDouble() : std::nullopt;
    if (!number || !std::isfinite(*number))
        throw InvalidDataError(kBadNumbers);
    return *number;
}

// Both limits are allowed: 1,000,000 passes and 1,000,001 is refused, as is a number with no
// 64-bit integer form.
void Coordinate(const JsonValue& value) {
    const std::optional<int64_t> number = value.IsNumber() ? value.ToInt64() : std::nullopt;
    if (!number || *number < -1'000'000 || *number > 1'000'000)
        throw InvalidDataError(kBadNumbers);
}

int32_t Pixels(double value) {
    // Rounds up so the frame is never counted smaller than it is: 800.2 takes 801 pixels. The
    // negated test below also refuses NaN, which fails both comparisons.
    const double up = std::ceil(value);
    if (!(up >= std::numeric_limits<int32_t>::min() && up <= std::numeric_limits<int32_t>::max()))
        throw std::overflow_error("window frame past 32-bit pixels");
    return static_cast<int32_t>(up);
}

int32_t Clamp(int64_t at, int32_t start, int32_t extent, int64_t frame) {
    // The furthest start that still shows the whole frame, in 64 bits so the sum cannot overflow.
    // On an area from 0, 1920 wide, an 800 frame gives 1120, so 1500 becomes 1120. A 2000 frame
    // gives -80; taking the larger of that and start pins it to 0 and keeps the bounds in the
    // order std::clamp requires.
    const int64_t far = static_cast<int64_t>(start) + extent - frame;
    return static_cast<int32_t>(std::clamp<int64_t>(at, start, std::max<int64_t>(start, far)));
}

}  // namespace

bool WindowPlacementValue::Kept(std::string_view windowId) {
    return std::find(kKeptWindows.begin(), kKeptWindows.end(), windowId) != kKeptWindows.end();
}

void WindowPlacementValue::Validate(const JsonValue& root) {
    // HasExactly comes first, so the Find calls after it have a member to return.
    if (!HasExactly(root, {"version", "windows"}) || !root.Find("version")->IsNumber() ||
        root.Find("version")->ToInt64() != 1) {
        throw InvalidDataError(kBadStore);
    }
    const JsonValue& windows = *root.Find("windows");
    if (!windows.IsObject() || windows.Size() > kKeptWindows.size())
        throw InvalidDataError(kBadStore);
    // Every entry's id and member names are checked before any number, so the next loop can
    // dereference its Find results, and a bad window is reported ahead of bad numbers.
    for (const auto& [id, entry] : windows.Members()) {
        if (!Kept(*id) || !HasExactly(entry, {"width", "height", "x", "y", "scaling"}))
            throw InvalidDataError(kBadWindow);
    }
    for (const auto& [id, entry] : windows.Members()) {
        const double width = Finite(*entry.Find("width"));
        const double height = Finite(*entry.Find("height"));
        const double scaling = Finite(*entry.Find("scaling"));
        if (width < 128 || width > 10'000 || height < 96 || height > 10'000 || !(scaling > 0) ||
            scaling > 16) {
            throw InvalidDataError(kBadNumbers);
        }
        Coordinate(*entry.Find("x"));
        Coordinate(*entry.Find("y"));
    }
}

WindowPlacement WindowPlacementValue::Fit(const WindowPlacement& placement, const ScreenArea& area,
                                          double scaling, double minWidth, double minHeight,
                                          double extraWidth, double extraHeight) {
    for (double v : {placement.Width, placement.Height, scaling, minWidth, minHeight, extraWidth,
                     extraHeight}) {
        if (!std::isfinite(v))
            throw InvalidDataError(kNoScreen);
    }
    if (!(scaling > 0) || area.Width <= 0 || area.Height <= 0)
        throw InvalidDataError(kNoScreen);
    // A negative extra would make the room larger than the area itself, so it counts as 0.
    extraWidth = std::max(extraWidth, 0.0);
    extraHeight = std::max(extraHeight, 0.0);
    // The working area is in the window's own units already; dividing it by the scaling
    // again would halve every window on a scaled screen.
    const double availableWidth = std::max(area.Width - extraWidth, 1.0);
    const double availableHeight = std::max(area.Height - extraHeight, 1.0);
    WindowPlacement out;
    // The minimum is cut to the available room first, then applied. With an area 1280 wide and an
    // extra of 16 there is room for 1264: a width of 900 with a minimum of 600 stays 900, and a
    // minimum of 1400 gives 1264.
    out.Width =
        std::min(availableWidth, std::max(std::min(minWidth, availableWidth), placement.Width));
    out.Height =
        std::min(availableHeight, std::max(std::min(minHeight, availableHeight), placement.Height));
    const int32_t frameWidth = Pixels(out.Width + extraWidth);
    const int32_t frameHeight = Pixels(out.Height + extraHeight);
    // Positions are limited by the whole frame, not the client size: 900 plus 16 is 916, so on
    // that area from 0 an X of 500 moves to 364.
    out.X = Clamp(placement.X, area.X, area.Width, frameWidth);
    out.Y = Clamp(placement.Y, area.Y, area.Height, frameHeight);
    return out;
}

WindowPlacementValue::Position WindowPlacementValue::Centre(int32_t width, int32_t height,
                                                            int32_t ownerX, int32_t ownerY,
                                                            int32_t ownerWidth, int32_t ownerHeight,
                                                            const ScreenArea& area) {
    // Halves round towards zero, as integer division does.
    const int64_t x = ownerX + (static_cast<int64_t>(ownerWidth) - width) / 2;
    // An owner smaller than the window gives a negative offset: (400 - 1001) / 2 is -300, and the
    // window extends past both of its edges.
    const int64_t y = ownerY + (static_cast<int64_t>(ownerHeight) - height) / 2;
    return {Clamp(x, area.X, area.Width, width), Clamp(y, area.Y, area.Height, height)};
}

bool WindowPlacementValue::Capturable(bool normalState, double width, double height) {
    // The same lower limits as Validate, so a capture is not refused later for being too small. A
    // NaN size fails both comparisons and is not captured.
    return normalState && width >= 128 && height >= 96;
}

}  // namespace daduz
