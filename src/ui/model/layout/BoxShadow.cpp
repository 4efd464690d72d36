/*
 * Parses shadow descriptions, computes how far shadows extend past their box, and blurs an alpha
 * mask. A description is a comma-separated list of layers, each with offset X, offset Y, blur,
 * spread and a colour; one bad layer refuses the whole text. The blur approximates a Gaussian with
 * three running-sum box passes along the rows and three along the columns, so its cost does not
 * grow with the radius.
 */
#include "ui/model/layout/BoxShadow.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace daduz {

namespace {

// Bounds each parsed length in either direction and also the blur given to Blur, which keeps the
// box widths small.
constexpr double kMaxLength = 1000;

// Empty pieces are kept, so an empty text gives one empty piece. Parse therefore refuses an empty
// text and a trailing comma.
std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(by, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::string_view part : Split(text, ' '))
        if (!part.empty())
            words.push_back(part);
    return words;
}

[[noreturn]] void Refuse(std::string_view text) {
    throw std::invalid_argument("Тень не разобрана: " + std::string(text));
}

// The whole word has to be a number, so "2px" is refused, as are infinities and NaN. `text` is the
// full description, used only for the message.
double Length(std::string_view word, std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value) ||
        std::abs(value) > kMaxLength)
        Refuse(text);
    return value;
}

// One horizontal pass of a box blur of width `box` (left part `lead`), from `in` to `out`.
void BoxPass(const std::vector<float>& in, std::vector<float>& out, int width, int height, int box,
             int lead, bool rows) {
    const int length = rows ? width : height;
    const int lines = rows ? height : width;
    for (int line = 0; line < lines; ++line) {
        // Maps a position along the current line to its index in the row-by-row mask, so one loop
        // serves both directions.
        auto at = [&](int i) -> size_t {
            return rows ? static_cast<size_t>(line) * width + i
                        : static_cast<size_t>(i) * width + line;
        };
        double sum = 0;
        // The window covers [i - lead, i - lead + box).
        for (int i = -lead; i < box - lead; ++i)
            if (i >= 0 && i < length)
                sum += in[at(i)];
        for (int i = 0; i < length; ++i) {
            out[at(i)] = static_cast<float>(sum / box);
            // Moving from i to i + 1 drops the window's first pixel and takes in the one just past
            // its end, so each step costs the same at any width.
            const int leaving = i - lead;
            const int entering = i - lead + box;
            if (leaving >= 0 && leaving < length)
                sum -= in[at(leaving)];
            if (entering >= 0 && entering < length)
                sum += in[at(entering)];
        }
    }
}

}  // namespace

BoxShadow::Layers BoxShadow::Parse(std::string_view text) {
    Layers layers;
    for (std::string_view part : Split(text, ',')) {
        const std::vector<std::string_view> words = Words(part);
        // Nine characters are "#" and exactly eight hexadecimal digits, so a colour without alpha
        // is refused.
        if (words.size() != 5 || words[4].size() != 9 || words[4][0] != '#')
            Refuse(text);
        Layer layer;
        layer.X = Length(words[0], text);
        layer.Y = Length(words[1], text);
        layer.Blur = Length(words[2], text);
        layer.Spread = Length(words[3], text);
        // Offsets and spread may be negative, blur may not.
        if (layer.Blur < 0)
            Refuse(text);
        const std::string_view hex = words[4].substr(1);
        const auto [end, error] =
            std::from_chars(hex.data(), hex.data() + hex.size(), layer.Argb, 16);
        if (error != std::errc() || end != hex.data() + hex.size())
            Refuse(text);
        layers.push_back(layer);
    }
    return layers;
}

const BoxShadow::Layers& BoxShadow::Desk() {
    static const Layers layers = Parse("0 1 2 0 #24000000, 0 6 18 0 #24000000");
    return layers;
}

const BoxShadow::Layers& BoxShadow::Popover() {
    static const Layers layers = Parse("0 6 18 0 #29000000");
    return layers;
}

std::array<int, 4> BoxShadow::Reach(const Layers& layers) {
    std::array<int, 4> reach{0, 0, 0, 0};
    for (const Layer& l : layers) {
        const double grow = l.Blur + l.Spread;
        // Left, top, right, bottom. A shift to the right or down shortens the reach on the
        // opposite side: "0 6 18 0" reaches 18, 12, 18 and 24.
        const double sides[4] = {grow - l.X, grow - l.Y, grow + l.X, grow + l.Y};
        // Clamped at zero and rounded up to whole units; the largest layer wins on each side.
        for (int i = 0; i < 4; ++i)
            reach[i] = std::max(reach[i], static_cast<int>(std::ceil(std::max(sides[i], 0.0))));
    }
    return reach;
}

void BoxShadow::Blur(std::vector<float>& alpha, int width, int height, double blur) {
    // Works in place on a mask of width × height values. A size that does not match, or a blur
    // that is zero, negative or NaN, leaves it untouched.
    if (width <= 0 || height <= 0 || !(blur > 0) ||
        alpha.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return;
    const double sigma = std::min(blur, kMaxLength) / 2;
    // d = ⌊σ·3·√(2π)/4 + 0.5⌋; an odd d takes three centred boxes, an even one two boxes
    // offset by half a pixel each way and a third of d + 1 centred.
    const int d = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
    // Blurs below about 0.53 round to a box of zero width and change nothing.
    if (d < 1)
        return;
    std::vector<float> scratch(alpha.size());
    for (bool rows : {true, false}) {
        if (d % 2 == 1) {
            for (int pass = 0; pass < 3; ++pass) {
                BoxPass(alpha, scratch, width, height, d, d / 2, rows);
                // The swap puts the latest result back in `alpha`, ready for the next pass and for
                // the caller.
                alpha.swap(scratch);
            }
        } else {
            BoxPass(alpha, scratch, width, height, d, d / 2, rows);
            alpha.swap(scratch);
            // For d = 2 the first box covers i - 1 and i, this one i and i + 1. The two half-pixel
            // shifts cancel, so the shadow stays centred.
            BoxPass(alpha, scratch, width, height, d, d / 2 - 1, rows);
            alpha.swap(scratch);
            BoxPass(alpha, scratch, width, height, d + 1, d / 2, rows);
            alpha.swap(scratch);
        }
    }
}

}  // namespace daduz
