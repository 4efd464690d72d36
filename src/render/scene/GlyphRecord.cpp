/*
 * Compares glyph records field by field and prints them for debugging through RecordText.
 */
#include "render/scene/GlyphRecord.h"

#include "render/scene/RecordText.h"

namespace daduz {

// SameNumber keeps a record with a NaN position equal to itself, which a defaulted comparison
// would not. A new field has to be added here by hand.
bool GlyphRecord::operator==(const GlyphRecord& o) const {
    return FontHash == o.FontHash && Glyph == o.Glyph && Cluster == o.Cluster &&
           SameNumber(X, o.X) && SameNumber(Y, o.Y) && SameNumber(AdvanceX, o.AdvanceX) &&
           SameNumber(AdvanceY, o.AdvanceY) && SameNumber(OffsetX, o.OffsetX) &&
           SameNumber(OffsetY, o.OffsetY) && Script == o.Script && Language == o.Language &&
           Features == o.Features && FaceIndex == o.FaceIndex;
}

// The fields and their order match those RenderingJson::Write gives for a glyph.
std::string GlyphRecord::DebugText() const {
    return RecordText("GlyphRecord")
        .Field("FontHash", FontHash)
        .Field("Glyph", Glyph)
        .Field("Cluster", Cluster)
        .Field("X", X)
        .Field("Y", Y)
        .Field("AdvanceX", AdvanceX)
        .Field("AdvanceY", AdvanceY)
        .Field("OffsetX", OffsetX)
        .Field("OffsetY", OffsetY)
        .Field("Script", Script)
        .Field("Language", Language)
        .Field("Features", Features)
        .Field("FaceIndex", FaceIndex)
        .Done();
}

}  // namespace daduz
