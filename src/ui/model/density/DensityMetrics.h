#pragma once

#include <optional>
#include <string>

#include "ui/model/density/DensityBaseline.h"

namespace daduz {

// What the density rules need to know of one appearance-bound control.
struct DensityControl {
    enum class Kind { Button, Field, Panel };

    Kind Type = Kind::Button;
    // Its element descriptor.
    std::string Id;
    std::string Window;
    std::string Family;
    std::string Role;
    DensityBaseline Baseline;

    // Buttons: a tool caption is shown under the icon; the parent is the wrap panel tagged
    // "align-pairs".
    bool IconCaption = false;
    bool InAlignPairs = false;
    // Buttons and fields: the value look of an inspector or settings row.
    bool FieldLook = false;
    // Fields: has stepper buttons; the appearance defaults make it a design number field.
    bool Stepper = false;
    bool DesignNumberField = false;
    // Panels: the single child is a stack panel.
    bool StackChild = false;
};

struct Margins {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    bool operator==(const Margins&) const = default;
};

// What density sets on a control: a member left empty is not touched; NaN clears the size
// (sized by content, an icon centred, a backing as high as the control).
struct DensityMetricChange {
    std::optional<double> Width;
    std::optional<double> Height;
    std::optional<double> MinHeight;
    std::optional<double> IconSize;
    std::optional<double> IconX;
    std::optional<double> LeadInset;
    std::optional<double> BackingHeight;
    std::optional<Margins> Margin;
    // The stack panel inside a panel.
    std::optional<double> StackSpacing;
    bool Repaint = false;
};

class DensityMetrics {
  public:
    // The metrics of `control` in a compact or ordinary window, with or without large hit
    // targets. Controls of the windows without density get no change.
    static DensityMetricChange ApplyMetric(const DensityControl& control, bool compact,
                                           bool largeHits);
};

}  // namespace daduz
