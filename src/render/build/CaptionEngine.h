#pragma once

#include <functional>
#include <string>
#include <vector>

#include "barcode/BarcodeRecord.h"
#include "core/json/Json.h"
#include "render/budget/ITextBudget.h"
#include "render/geometry/Affine.h"
#include "render/scene/CaptionGeometry.h"
#include "render/text/TextEngine.h"

namespace daduz {

// How the human-readable caption of a barcode is set: its size, band height and gap, and
// for retail symbols the digit groups laid out under (and, for an add-on, above) the bars.
class CaptionEngine {
  public:
    using BudgetProvider = std::function<ITextBudget&()>;

    static constexpr double kPointsPerMm = 2.834645669291339;
    static constexpr double kModule = 0.9354330708661419;  // 0.33 mm in points
    static constexpr double kGapMm = 0.165;

    struct Group {
        std::string Text;
        double Anchor = 0;   // points, in the symbol's frame
        int Alignment = 0;   // -1 ink ends at the anchor, 1 starts there, 0 centred
        double Width = 0;    // room for the group, points
        bool Outer = false;  // beside the bars (first and last UPC digits)
        bool Addon = false;
        double TopLimit = 0;  // add-on: where its digits must end, from the symbol's top
        bool operator==(const Group&) const = default;
    };
    struct Shaped {
        CaptionEngine::Group Group;
        std::vector<ScenePath> Paths;
        RectF Ink;
    };

    static CaptionGeometry Measure(const JsonValue& element, const BarcodeRecord& record,
                                   TextEngine& engine, const BudgetProvider& budgets);
    static CaptionGeometry Retail(const JsonValue& element, const BarcodeRecord& record,
                                  TextEngine& engine, const BudgetProvider& budgets);
    // The digit groups of a retail caption before any layout (empty for a caption that
    // has not the length its kind prints).
    static std::vector<Group> Groups(const std::string& base, const BarcodeRecord& record,
                                     double retailHeightMm);
};

}  // namespace daduz
