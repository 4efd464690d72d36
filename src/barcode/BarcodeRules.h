#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "barcode/BarcodeMetrics.h"
#include "barcode/BarcodeRecord.h"
#include "core/json/Json.h"

namespace daduz {

// Turns a barcode element (a JSON object of the label document) into geometry: encodes
// it, lays the symbol out in the element's frame, keeps custom sizes consistent with the
// frame, snaps modules to printer dots and gives the frame, bar and quiet-zone polygons.
// Lengths are millimetres; frames turn by "rotation" degrees about their centre.
class BarcodeRules {
  public:
    // Measures the caption and lays the symbol out (the editor passes one that uses the
    // text engine and then Metrics).
    using MetricsFunction =
        std::function<BarcodeMetrics(const JsonValue& element, const BarcodeRecord& record)>;
    using Polygon = std::array<BarcodePoint, 4>;

    static std::string Sample(std::string_view kind);
    static double RecommendedModule(std::string_view kind);
    static double CaptionSize(const JsonValue& element);
    static BarcodeRecord Encode(const JsonValue& element);
    static BarcodeMetrics Metrics(const JsonValue& element, const BarcodeRecord& record,
                                  const CaptionMetrics& caption);
    static double CustomCaptionHeight(const JsonValue& element);
    static double CustomCaptionGap(const JsonValue& element);

    static void SynchronizeCustom(JsonValue& element, bool on, const MetricsFunction& metrics);
    static void MetricsToFrame(JsonValue& element, const MetricsFunction& metrics);
    static void CustomFrame(JsonValue& element, const MetricsFunction& metrics);
    // A changed deep copy, or nothing when no element needs snapping (the caller keeps
    // its document).
    static std::optional<JsonValue> SnapToPrinterDots(const JsonValue& document, int32_t dpi,
                                                      const MetricsFunction& metrics);
    static int32_t DotsFor(double modulesInDots);

    static Polygon FramePolygon(const JsonValue& element);
    static Polygon Rotate(const Polygon& points, const JsonValue& element);
    static Polygon Bars(const JsonValue& element, const BarcodeRecord& record,
                        const BarcodeMetrics& metrics);
    // The bars with their quiet zones; for ITF-14 the quiet zones are inside its bearer
    // box, so a correctly made symbol needs nothing around the box.
    static Polygon Protected(const JsonValue& element, const BarcodeRecord& record,
                             const BarcodeMetrics& metrics);
    static bool OnPaper(std::string_view shape, double cornerRadius, double labelWidth,
                        double labelHeight, double x, double y);

    static constexpr double kDefaultModule = 0.33;
};

}  // namespace daduz
