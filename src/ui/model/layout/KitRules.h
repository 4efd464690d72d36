#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daduz {

// The arithmetic of the design kit and the window kit: the kit's theme, a progress share,
// one common width for a group, segment ids and corners, and the checks a dropdown and a
// segmented control pass before they are built.
class KitRules {
  public:
    using Options = std::vector<std::pair<std::string, std::string>>;  // value, caption

    // A dropdown's height, its base for the window's density.
    static constexpr double kDropdownHeight = 28;

    // "Dark" only for the theme "Dark" ("Gray" paints with the Light tokens).
    static const char* Theme(std::string_view interfaceTheme);
    // Not a number or below 0: 0; above 1: 1.
    static double Progress(double fraction);
    // The common width of a group: the largest of the visible controls' measured widths
    // (each at least its minimum), rounded up; none when no control is visible.
    static std::optional<double> SameWidth(const std::vector<std::optional<double>>& measured);

    // Radii top-left, top-right, bottom-right, bottom-left of segment `index` of `count`.
    static std::array<double, 4> Corners(size_t index, size_t count);
    // The first 12 hexadecimal characters of the SHA-256 of the text's UTF-8 bytes.
    static std::string Short(std::string_view text);
    // id + "." + the caller's key, else Short(value), else "all" for an empty value.
    static std::string SegmentId(std::string_view id, std::string_view value,
                                 const std::optional<std::string>& key);
    // The segment ids of a segmented control; std::invalid_argument naming the id when two
    // segments would get one id, or there are no options.
    static std::vector<std::string> SegmentIds(
        std::string_view id, const Options& options,
        const std::vector<std::optional<std::string>>& keys);
    // The option a dropdown shows: the first with the selected value, else the first;
    // std::invalid_argument naming the id when there is no option.
    static size_t Shown(std::string_view id, const Options& options, std::string_view selected);
    // A checkbox is at least 8.5 per character of its text and 34 wide.
    static double CheckMinWidth(std::string_view text);
    // A table's column widths: the parts between commas trimmed and joined again.
    static std::string ColumnWidths(std::string_view text);
};

}  // namespace daduz
