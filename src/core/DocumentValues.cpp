/*
 * Classifies element kinds by exact, case-sensitive name and raises the shared document error.
 */
#include "core/DocumentValues.h"

#include <algorithm>

#include "core/Errors.h"

namespace daduz {

bool DocumentValues::IsBarcodeKind(std::string_view kind) {
    return std::find(BarcodeKinds.begin(), BarcodeKinds.end(), kind) != BarcodeKinds.end();
}

bool DocumentValues::IsKnownKind(std::string_view kind) {
    // DocumentCompat::Strip relies on this: a kind missing from both lists is dropped when the
    // document declares it.
    return IsBarcodeKind(kind) ||
           std::find(PlainKinds.begin(), PlainKinds.end(), kind) != PlainKinds.end();
}

bool DocumentValues::Matrix(std::string_view kind) {
    return kind == "qr" || kind == "qrMicro" || kind == "dataMatrix" || kind == "gs1DataMatrix" ||
           kind == "pdf417" || kind == "aztec";
}

// Never returns; the field names the offending part of the document.
void DocumentValues::Fail(std::string field) { throw PraloError("INVALID_DOCUMENT", std::move(field)); }

}  // namespace daduz
