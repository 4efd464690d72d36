#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace labelpexton {

// What printing needs to know of a PDF before it is handed over.
class PdfFacts {
  public:
    int32_t Pages = 0;
    // The first page's media box, in points.
    double WidthPt = 0;
    double HeightPt = 0;

    // None when the bytes are not a PDF poppler opens, are locked, or have no page, or
    // when the first page's box is not a finite positive size.
    static std::optional<PdfFacts> Read(const std::string& bytes);
};

}  // namespace labelpexton
