#include "barcode/BarcodeDimensions.h"

#include "barcode/BarcodeKinds.h"

namespace daduz {

std::string_view BarcodeDimensions::RetailBase(std::string_view kind) {
    return kind == "isbn" || kind == "issn" ? std::string_view("ean13") : kind;
}

double BarcodeDimensions::RetailHeight(std::string_view kind) {
    const BarcodeKind* k = BarcodeKinds::Find(RetailBase(kind));
    return k ? k->RetailHeight : 0;
}

bool BarcodeDimensions::CaptionFromSymbol(std::string_view kind) {
    const BarcodeKind* k = BarcodeKinds::Find(kind);
    return k && k->Caption == BarcodeKind::CaptionSource::Engine;
}

}  // namespace daduz
