#pragma once

#include <string>
#include <string_view>

#include "barcode/BarcodeRecord.h"

namespace daduz {

class ZintEngine;

// The one place where a barcode kind and a value become an encoded symbol: the value is
// checked and prepared for the engine, encoded through libpralozint and returned as a
// record, or refused with a PraloError carrying a Russian message.
class Zint {
  public:
    // Width and height (mm) matter only with the fit check.
    static BarcodeRecord Encode(std::string_view kind, std::string_view value, bool fitCheck,
                                double moduleMM, double widthMM, double heightMM);
    static BarcodeRecord Encode(const ZintEngine& engine, std::string_view kind,
                                std::string_view value, bool fitCheck, double moduleMM,
                                double widthMM, double heightMM);

    // The 12-digit EAN-13 body for a cleaned ISSN (the engine adds the check digit).
    static std::string IssnToEan(std::string_view issn);
    static int FullLength(std::string_view kind);
    // GS1 modulo-10 check digit of a digit string.
    static char CheckDigit(std::string_view digits);
    static std::string LengthMessage(std::string_view kind, std::string_view value, int full);
    // The Russian text for an engine failure.
    static std::string Russian(int status, std::string_view engineText);

    static constexpr size_t kMaxBytes = 4096;
};

}  // namespace daduz
