/*
 * Gives the barcode measurement types their value behaviour: comparison, debug text and hashing,
 * with the field-level work passed to RecordFields. Equality and hash of a type list the same
 * fields, which lets the values serve as keys in unordered containers. The bounding box is the
 * exception, being computed from points and having neither.
 */
#include "barcode/BarcodeMetrics.h"

#include "barcode/RecordFields.h"

#include <algorithm>

namespace daduz {

using F = RecordFields;

// A field added to the struct has to be added here, in DebugText and in the hash; the compiler
// will not report an omission.
bool BarcodeMetrics::operator==(const BarcodeMetrics& o) const {
    return F::Same(Module, o.Module) && F::Same(BarHeight, o.BarHeight) &&
           F::Same(CaptionHeight, o.CaptionHeight) && F::Same(CaptionGap, o.CaptionGap) &&
           F::Same(Offset, o.Offset) && F::Same(OriginX, o.OriginX) &&
           F::Same(OriginY, o.OriginY) && F::Same(ScaleX, o.ScaleX) && F::Same(ScaleY, o.ScaleY) &&
           F::Same(Width, o.Width) && F::Same(Height, o.Height);
}

std::string BarcodeMetrics::DebugText() const {
    return F::Text("BarcodeMetrics")
        .Field("Module", Module)
        .Field("BarHeight", BarHeight)
        .Field("CaptionHeight", CaptionHeight)
        .Field("CaptionGap", CaptionGap)
        .Field("Offset", Offset)
        .Field("OriginX", OriginX)
        .Field("OriginY", OriginY)
        .Field("ScaleX", ScaleX)
        .Field("ScaleY", ScaleY)
        .Field("Width", Width)
        .Field("Height", Height)
        .Done();
}

bool CaptionMetrics::operator==(const CaptionMetrics& o) const {
    return F::Same(FontSize, o.FontSize) && F::Same(HeightMM, o.HeightMM) &&
           F::Same(GapMM, o.GapMM);
}

std::string CaptionMetrics::DebugText() const {
    return F::Text("CaptionMetrics")
        .Field("FontSize", FontSize)
        .Field("HeightMM", HeightMM)
        .Field("GapMM", GapMM)
        .Done();
}

bool BarcodePoint::operator==(const BarcodePoint& o) const {
    return F::Same(X, o.X) && F::Same(Y, o.Y);
}

std::string BarcodePoint::DebugText() const {
    return F::Text("BarcodePoint").Field("X", X).Field("Y", Y).Done();
}

// Grows a box from the first point. For (5, 2) and (3, 8) it starts as 5, 2, 5, 2 and ends with X
// from 3 to 5 and Y from 2 to 8.
BarcodeBox BarcodeBox::Of(std::span<const BarcodePoint> points) {
    // Seeding from a real point matters: starting at zeros would leave MinX at 0 for points that
    // all lie to the right of it. This read is also why the span must not be empty.
    BarcodeBox box{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const BarcodePoint& p : points) {
        box.MinX = std::min(box.MinX, p.X);
        box.MaxX = std::max(box.MaxX, p.X);
        box.MinY = std::min(box.MinY, p.Y);
        box.MaxY = std::max(box.MaxY, p.Y);
    }
    return box;
}

}  // namespace daduz

// Equal metrics must hash equally, so Combine has to agree with what Same accepts as equal. The
// specialisation sits outside the namespace, hence the qualified alias.
size_t std::hash<daduz::BarcodeMetrics>::operator()(const daduz::BarcodeMetrics& m) const {
    return daduz::F::Combine(m.Module, m.BarHeight, m.CaptionHeight, m.CaptionGap, m.Offset,
                             m.OriginX, m.OriginY, m.ScaleX, m.ScaleY, m.Width, m.Height);
}
size_t std::hash<daduz::CaptionMetrics>::operator()(const daduz::CaptionMetrics& m) const {
    return daduz::F::Combine(m.FontSize, m.HeightMM, m.GapMM);
}
size_t std::hash<daduz::BarcodePoint>::operator()(const daduz::BarcodePoint& p) const {
    return daduz::F::Combine(p.X, p.Y);
}
