#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barcode/BarcodeIssue.h"
#include "barcode/BarcodeMetrics.h"
#include "barcode/BarcodeRecord.h"
#include "core/json/Json.h"

namespace daduz {

// Whether another element puts visible ink inside a polygon on the label (a barcode's
// bars or its quiet zone). `below` names the barcode when the other element is drawn
// under it.
class IBarcodeInk {
  public:
    virtual ~IBarcodeInk() = default;
    virtual bool HasInk(const JsonValue& other, const std::array<BarcodePoint, 4>& polygon,
                        const std::optional<std::string>& below) = 0;
};

// The pre-print check of every visible barcode of a label: content the symbology cannot
// take, encoder failures and warnings, modules too small for the printer, retail
// magnification, bar height, symbols and quiet zones off the label, GS1 identifiers,
// lengths and other objects over the symbol. Messages are the user's (Russian).
class BarcodeIssues {
  public:
    using Title = std::function<std::string(std::string_view kind)>;
    using MeasureCaption =
        std::function<CaptionMetrics(const JsonValue& element, const BarcodeRecord& record)>;

    // In document order, and within an element in the order of the checks; with `only`, the
    // issues of the element with that id alone (the others are not checked). A missing
    // title or caption function is std::invalid_argument("title" / "measureCaption").
    static std::vector<BarcodeIssue> Issues(const JsonValue& document, int32_t dpi,
                                            const Title& title,
                                            const MeasureCaption& measureCaption, IBarcodeInk* ink,
                                            const std::optional<std::string>& only = std::nullopt);

    // a is below b by more than rounding noise at the magnitude of scale, a and b.
    static bool Below(double a, double b, double scale);
    // A frame width on a 0.01 mm step that would reach `wanted` if widened by half a step.
    static bool FrameStepReaches(const JsonValue& element, double module, double wanted);
    static std::string EncoderWarningText(int32_t status);
    // Without spaces and hyphen-minus.
    static std::string Clean(std::string_view value);
};

}  // namespace daduz
