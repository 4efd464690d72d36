#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace daduz {

// Everything that depends on a barcode kind alone. Symbology numbers, input modes and
// options are those of the engine interface that libpralozint presents.
struct BarcodeKind {
    enum class CaptionSource { Value, Engine, Retail };

    std::string_view Kind;
    int32_t Symbology;  // -1: refused (opc)
    bool Matrix;
    int32_t InputMode;
    bool DigitsOnly;
    int32_t FullLength;   // digits with the check digit, 0 for no length rule
    double RetailHeight;  // nominal bar height in mm at magnification 1, 0 for non-retail
    CaptionSource Caption;
    std::string_view Sample;
    double RecommendedModule;
    int32_t QuietZone;  // modules; 0 for the retail rule

    bool Retail() const { return RetailHeight > 0; }
};

class BarcodeKinds {
  public:
    // The 37 kinds in the order of the document's kind list.
    static std::span<const BarcodeKind> All();
    // Exact, case-sensitive; nullptr for an unknown kind.
    static const BarcodeKind* Find(std::string_view kind);

    static constexpr int32_t kOutputOptions = 0x2800;  // quiet zones | compliant height
    static constexpr int32_t kDataMatrixSquare = 100;
    static constexpr int32_t kEciUtf8 = 26;
};

}  // namespace daduz
