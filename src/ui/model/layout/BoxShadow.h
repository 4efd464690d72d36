#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace daduz {

// Box shadows as the kit writes them ("0 6 18 0 #29000000, …": offset x, offset y, blur,
// spread, colour with alpha first), and the arithmetic of drawing one: how far it reaches
// past the box and the blur of its alpha mask.
class BoxShadow {
  public:
    struct Layer {
        double X = 0;
        double Y = 0;
        double Blur = 0;
        double Spread = 0;
        uint32_t Argb = 0;
        bool operator==(const Layer&) const = default;
    };
    using Layers = std::vector<Layer>;

    // std::invalid_argument for anything but layers of four finite lengths (blur not
    // negative) and an #AARRGGBB colour, separated by commas.
    static Layers Parse(std::string_view text);
    // The kit's two shadows, parsed once.
    static const Layers& Desk();
    static const Layers& Popover();
    // How far the layers reach past the box on each side (left, top, right, bottom), whole
    // pixels, never negative.
    static std::array<int, 4> Reach(const Layers& layers);
    // Blurs an alpha mask in place as a Gaussian of standard deviation blur / 2 does,
    // approximated by three box blurs (the SVG feGaussianBlur recipe).
    static void Blur(std::vector<float>& alpha, int width, int height, double blur);
};

}  // namespace daduz
