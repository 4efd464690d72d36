#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// One column or row of a grid text.
struct GridTrack {
    enum class Unit { Pixel, Star, Auto };

    Unit Kind = Unit::Pixel;
    // Pixels for a pixel track, the weight of a star track, 0 for Auto.
    double Value = 0;
    // Written "N!": a pixel track the user may not resize.
    bool Fixed = false;

    bool operator==(const GridTrack&) const = default;
};

// A grid text the program wrote wrongly; a programming fault, so it names the text and the
// UTF-16 position of the first item it could not read.
class GridSpecError : public std::invalid_argument {
  public:
    GridSpecError(std::string text, size_t position, const std::string& reason);
    const std::string& Text() const noexcept { return text_; }
    size_t Position() const noexcept { return position_; }

  private:
    std::string text_;
    size_t position_;
};

// The column and row texts of the windows ("48,21", "Auto,*", "16!,96,*,190", "0*,1*"):
// items separated by commas, each a pixel size, "*" or "N*" (a share of what is left, by
// weight), "Auto" (the largest desired size in the track) or "N!" (pixels, never resized).
// Spaces around an item are allowed; numbers are plain decimals from 0 to 1,000,000.
class GridSpec {
  public:
    static constexpr double kLargest = 1'000'000;

    static GridSpec Parse(std::string_view text);
    explicit GridSpec(std::vector<GridTrack> tracks) : tracks_(std::move(tracks)) {}

    const std::vector<GridTrack>& Tracks() const { return tracks_; }
    size_t Size() const { return tracks_.size(); }
    // The text Parse reads back to the same tracks ("1*" is written "*").
    std::string Text() const;

    bool operator==(const GridSpec&) const = default;

  private:
    std::vector<GridTrack> tracks_;
};

}  // namespace daduz
