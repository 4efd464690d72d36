#pragma once

#include <optional>

#include "thumbnailer/DaduzPicture.h"

namespace daduz {

// The size of a label file's large preview: the label's longer side at five points a
// millimetre, kept within 260 to 640 points, or 420 when the label's size is unknown; the
// picture scaled to it. On Linux a point is a pixel.
class PreviewProvider {
  public:
    static constexpr double kPointsPerMillimetre = 5;
    static constexpr double kShortestSide = 260;
    static constexpr double kLongestSide = 640;
    static constexpr double kUnknownSide = 420;

    // Each side rounded to the nearest whole number, and at least 1: a picture far
    // narrower than long still gives a picture.
    static DaduzPicture::Pixels Size(DaduzPicture::Pixels image,
                                     const std::optional<DaduzPicture::MM>& mm);
};

}  // namespace daduz
