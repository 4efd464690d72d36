#pragma once

#include "barcode/BarcodeMetrics.h"
#include "barcode/BarcodeRecord.h"
#include "core/json/Json.h"
#include "render/scene/CaptionGeometry.h"
#include "render/text/TextShaper.h"

namespace daduz {

// The bridge from the barcode layout rules to caption measuring on the text engine.
class BarcodePolicy {
  public:
    // BarcodeRules::Metrics with the given caption, or the caption measured on the
    // shaper's engine; without a shaper, on a temporary one that is disposed afterwards.
    static BarcodeMetrics Metrics(const JsonValue& element, const BarcodeRecord& record,
                                  TextShaper* shaper, const CaptionGeometry* caption);
};

// The caption of an encoded barcode measured on a shaper's engine, each measurement
// charged to a fresh budget.
class BarcodeCaption {
  public:
    static CaptionGeometry Measure(const JsonValue& element, const BarcodeRecord& record,
                                   TextShaper& shaper);
};

}  // namespace daduz
