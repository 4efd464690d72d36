#pragma once

#include <memory>
#include <vector>

#include "render/scene/RecordText.h"
#include "render/scene/ScenePath.h"

namespace daduz {

// The measured human-readable caption of a barcode.
struct CaptionGeometry {
    double FontSize = 0;  // points
    double HeightMM = 0;  // height of the caption band
    double GapMM = 0;     // between the bars and the caption
    // Ready outlines of a retail caption; an empty list (never null) for plain text.
    // Compared by identity.
    std::shared_ptr<const std::vector<ScenePath>> RetailPaths =
        std::make_shared<const std::vector<ScenePath>>();

    bool operator==(const CaptionGeometry& o) const {
        return SameNumber(FontSize, o.FontSize) && SameNumber(HeightMM, o.HeightMM) &&
               SameNumber(GapMM, o.GapMM) && RetailPaths == o.RetailPaths;
    }
    std::string DebugText() const {
        return RecordText("CaptionGeometry")
            .Field("FontSize", FontSize)
            .Field("HeightMM", HeightMM)
            .Field("GapMM", GapMM)
            .Field("RetailPaths", "ScenePath[" + std::to_string(RetailPaths->size()) + "]")
            .Done();
    }
};

}  // namespace daduz
