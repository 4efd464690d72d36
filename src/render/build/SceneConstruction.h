#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "barcode/BarcodeMetrics.h"
#include "barcode/BarcodeRecord.h"
#include "core/json/Json.h"
#include "render/budget/ITextBudget.h"
#include "render/build/SceneElementCache.h"
#include "render/geometry/VectorPath.h"
#include "render/scene/CaptionGeometry.h"
#include "render/scene/Scene.h"
#include "render/text/TextEngine.h"

namespace daduz {

// Turns one label document into its scene: paper, background picture, and every element
// as outlines, glyphs, barcode records and placed pictures, with ink boxes, drawing order
// and digest. Deterministic for the same document, fonts and barcode engine.
class SceneConstruction {
  public:
    using BudgetFactory = std::function<std::unique_ptr<ITextBudget>()>;
    // Where an encoded barcode sits in its frame, given its measured caption.
    using MetricsFunction = std::function<BarcodeMetrics(
        const JsonValue& element, const BarcodeRecord& record, const CaptionGeometry& caption)>;
    // Called with "barcode.rectangle" and "barcode.caption-path"; may throw to stop.
    using Progress = std::function<void(std::string_view)>;

    static constexpr double kPointsPerMm = 72.0 / 25.4;
    static constexpr int64_t kTextLimit = 100'000;
    static constexpr size_t kPictureLimit = 16;
    static constexpr int64_t kPictureBytesLimit = 33'554'432;

    struct Inputs {
        TextEngine* Engine = nullptr;  // required
        BudgetFactory Budgets;         // used only when no budget is given
        BudgetFactory CaptionBudgets;  // one fresh budget per caption measurement
        MetricsFunction Metrics;
        Progress OnProgress;            // optional
        ITextBudget* Budget = nullptr;  // optional: the budget the whole build charges
        // Optional: shapes and barcodes drawn before, taken instead of drawing them again.
        // Inputs that share one must draw alike (the same engine, metrics and budgets).
        SceneElementCache* Elements = nullptr;
        // Optional: the length of the document's compact text, given by a caller that has
        // checked it against the document's rules already; it is not validated again.
        std::optional<size_t> CheckedLength;
    };

    // A new scene owned by the caller. Validation, GLYPH_LIMIT, IMAGE_DOCUMENT_LIMIT,
    // OPERATION_STAGING_CAP, RENDER_NUMBER_RANGE and the failures of text layout, pictures
    // and barcodes (other than content the symbology cannot take) pass to the caller; a
    // failed build leaves no picture reference behind.
    static Scene Build(const JsonValue& document, const Inputs& inputs);

    // The outline of the label (the document's "daduz" object) in points.
    static VectorPath PaperPath(const JsonValue& label);
};

}  // namespace daduz
