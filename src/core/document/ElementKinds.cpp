/*
 * Looks kinds up by exact, case-sensitive comparison; Matrix has its own list, so a new
 * two-dimensional barcode kind must be added there as well as to BarcodeKinds.
 */
#include "core/document/ElementKinds.h"

#include <algorithm>

namespace daduz {

bool ElementKinds::IsBarcodeKind(std::string_view kind) {
    return std::find(BarcodeKinds.begin(), BarcodeKinds.end(), kind) != BarcodeKinds.end();
}

bool ElementKinds::IsKnownKind(std::string_view kind) {
    return IsBarcodeKind(kind) ||
           std::find(PlainKinds.begin(), PlainKinds.end(), kind) != PlainKinds.end();
}

bool ElementKinds::Matrix(std::string_view kind) {
    return kind == "qr" || kind == "qrMicro" || kind == "dataMatrix" || kind == "gs1DataMatrix" ||
           kind == "pdf417" || kind == "aztec";
}

}  // namespace daduz
