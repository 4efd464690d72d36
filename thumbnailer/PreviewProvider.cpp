/*
 * Picks a preview's pixel size from the picture's proportions and, when known, the label's
 * millimetres.
 */
#include "thumbnailer/PreviewProvider.h"

#include <algorithm>
#include <cmath>

namespace daduz {

namespace {

int32_t Side(double pixels, double scale) {
    return static_cast<int32_t>(std::max(1.0, std::round(pixels * scale)));
}

}  // namespace

DaduzPicture::Pixels PreviewProvider::Size(DaduzPicture::Pixels image,
                                           const std::optional<DaduzPicture::MM>& mm) {
    // A 100 × 50 mm label gives 500; a 30 × 20 mm one gives 150, raised to 260.
    const double longer =
        mm ? std::clamp(std::max(mm->Width, mm->Height) * kPointsPerMillimetre, kShortestSide,
                        kLongestSide)
           : kUnknownSide;
    const double scale = longer / std::max(image.Width, image.Height);
    return {Side(image.Width, scale), Side(image.Height, scale)};
}

}  // namespace daduz
