#pragma once

#include "core/json/Json.h"

namespace daduz {

// The built-in test label "Тестовая этикетка" (58 × 40 mm: a text, a Code 128 and a QR code
// over each other), made afresh on every call with new ids; the diagnostics check saving,
// the barcodes and PDF on it.
class TestPrintDocument {
  public:
    static constexpr const char* kTitle = "Тестовая этикетка";
    static constexpr const char* kAddress = "https://example.com/daduz-test";

    static JsonValue Make();
};

}  // namespace daduz
