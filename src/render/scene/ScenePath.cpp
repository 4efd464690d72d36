/*
 * Turns a scene path's stored outline and colour text into values for drawing. Parse copies the
 * outline that Svg holds, or reads the text if it holds none; Outline lends the held one only when
 * the fill rules agree.
 */
#include "render/scene/ScenePath.h"

#include "core/base/Errors.h"
#include "render/scene/ColorText.h"
#include "render/scene/RecordText.h"

namespace daduz {

VectorPath ScenePath::Parse() const {
    if (const VectorPath* outline = Svg.Outline()) {
        VectorPath path = *outline;
        // The record's fill rule wins over the held outline's own, and is set on the copy because
        // the held one is const and shared.
        path.SetEvenOdd(EvenOdd);
        return path;
    }
    auto path = VectorPath::FromSvg(Svg.Text(), EvenOdd);
    if (!path) {
        throw InvalidDataError("Некорректный контур сцены");
    }
    // Returning a dereferenced value does not move it by itself; without std::move the path would
    // be copied.
    return std::move(*path);
}

const VectorPath* ScenePath::Outline() const {
    const VectorPath* outline = Svg.Outline();
    return outline != nullptr && outline->EvenOdd() == EvenOdd ? outline : nullptr;
}

uint32_t ScenePath::Argb() const {
    if (!Color) {
        return 0xFF000000u;
    }
    auto argb = ColorText::Parse(*Color);
    if (!argb) {
        throw InvalidDataError("Некорректный цвет контура сцены");
    }
    return *argb;
}

bool ScenePath::operator==(const ScenePath& o) const {
    return ElementId == o.ElementId && Kind == o.Kind && Svg == o.Svg &&
           SameNumber(StrokeWidth, o.StrokeWidth) && Color == o.Color && EvenOdd == o.EvenOdd;
}

std::string ScenePath::DebugText() const {
    return RecordText("ScenePath")
        .Field("ElementId", ElementId)
        .Field("Kind", Kind)
        .Field("Svg", Svg.Text())
        .Field("StrokeWidth", StrokeWidth)
        .Field("Color", Color)
        .Field("EvenOdd", EvenOdd)
        .Done();
}

}  // namespace daduz
