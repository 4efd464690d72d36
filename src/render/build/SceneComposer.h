#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/budget/ITextBudget.h"
#include "render/geometry/VectorPath.h"
#include "render/scene/Scene.h"

namespace daduz {

// Builds the scene of a printed page out of finished label scenes: each copied at a
// position, a number of quarter turns, a scale and optionally mirrored, clipped to its
// label outline, under ids prefixed per copy; optionally on a white sheet, with grey
// cut lines around cells and black frames. One composer builds one page.
class SceneComposer {
  public:
    // std::invalid_argument("budget") without a budget; the budget must outlive the
    // composer.
    SceneComposer(bool withSheet, ITextBudget* budget, double widthPt, double heightPt);
    ~SceneComposer();
    SceneComposer(const SceneComposer&) = delete;
    SceneComposer& operator=(const SceneComposer&) = delete;

    // Charges the cost of copying the source, before anything is copied.
    void AccountSource(const Scene& source);
    // Copies the source so that its centre lands on (x, y) points.
    void Append(const Scene& source, const std::string& prefix, int32_t quarterTurns, bool mirror,
                double scale, double x, double y);
    void BeginCutBorders();
    void AddCutBorder(double x, double y, double width, double height);
    void AddFrame(double x, double y, double width, double height, double strokeWidth);
    // The page; its picture references pass to it. The composer is closed afterwards.
    Scene Complete(const std::string& digest);
    // Closes the composer and releases the pictures it still holds; after Complete it
    // does nothing.
    void Dispose() noexcept;

  private:
    // std::logic_error "SceneComposer is already completed or disposed" once closed.
    void EnsureOpen() const;
    void Charge(const VectorPath& path);

    // The outline cut to a clip, kept for the copies after it: every label of a sheet
    // cuts the same shapes (its frame crossing its paper) to the same paper.
    const VectorPath* Clipped(const std::string& clipText, const VectorPath& clip, VectorPath outline);

    struct Cut {
        std::string Clip;
        VectorPath Outline;
        std::optional<VectorPath> Result;  // none: the area operation refused it
    };
    std::vector<Cut> cuts_;

    ITextBudget* budget_;
    double width_;
    double height_;
    std::vector<ScenePath> paths_;
    std::vector<SceneImage> images_;
    std::vector<std::string> order_;
    bool closed_ = false;
    bool framesOrdered_ = false;
};

}  // namespace daduz
