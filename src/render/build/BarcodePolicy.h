#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "barcode/BarcodeMetrics.h"
#include "barcode/BarcodeRecord.h"
#include "core/document/DocumentFields.h"
#include "core/json/Json.h"
#include "render/scene/CaptionGeometry.h"
#include "render/text/TextShaper.h"

namespace daduz {

// The bridge from the barcode layout rules to caption measuring on the text engine, and
// how the editor presents a barcode: its kind's title and its "shown" form, whose field
// placeholders are filled with the values of the open document.
class BarcodePolicy {
  public:
    // The data-field values of the document now open.
    using ShownValues = std::function<DocumentFields::ValueMap()>;

    // BarcodeRules::Metrics with the given caption, or the caption measured on the
    // shaper's engine; without a shaper, on a temporary one that is disposed afterwards.
    static BarcodeMetrics Metrics(const JsonValue& element, const BarcodeRecord& record,
                                  TextShaper* shaper, const CaptionGeometry* caption);

    // The interface text "kind." + kind; for "opc" with " — кодирование не поддерживается"
    // after it. RESOURCE_KEY for a kind the language table lacks.
    static std::string Title(std::string_view kind);

    // Installed once by the main window; none uninstalls (tests).
    static void InstallShownValues(ShownValues provider);
    // A copy whose "barcodeValue" has its placeholders filled, or none when the element is
    // shown as it is (no provider, not an object, no value, no "{" in it).
    static std::optional<JsonValue> Shown(const JsonValue& element);
    // Runs `change` on the shown form and copies its results back, every member but
    // "barcodeValue": a barcode whose value holds a date placeholder is sized by the date
    // it will print, while its stored value keeps the placeholder.
    static void OnShown(JsonValue& element, const std::function<void(JsonValue&)>& change);

    // The barcode rules' in-place operations on the shown form, with metrics measured on a
    // temporary shaper.
    static void SynchronizeCustom(JsonValue& element, bool on);
    static void MetricsToFrame(JsonValue& element);
    static void CustomFrame(JsonValue& element);
    // A copy with module sizes fitted to whole printer dots, or none when nothing moves.
    static std::optional<JsonValue> SnapToPrinterDots(const JsonValue& document, int32_t dpi,
                                                      TextShaper* shaper);
};

// The caption of an encoded barcode measured on a shaper's engine, each measurement
// charged to a fresh budget.
class BarcodeCaption {
  public:
    static CaptionGeometry Measure(const JsonValue& element, const BarcodeRecord& record,
                                   TextShaper& shaper);
};

}  // namespace daduz
