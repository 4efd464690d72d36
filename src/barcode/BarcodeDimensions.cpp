/*
 * Looks up the retail height and caption source of a barcode kind in the BarcodeKinds table, and
 * builds the caption from either the encoded record or the element's value.
 */
#include "barcode/BarcodeDimensions.h"

#include "barcode/BarcodeKinds.h"
#include "core/base/Utf8.h"

namespace daduz {

std::string_view BarcodeDimensions::RetailBase(std::string_view kind) {
    return kind == "isbn" || kind == "issn" ? std::string_view("ean13") : kind;
}

// Going through RetailBase gives isbn and issn the height of ean13.
double BarcodeDimensions::RetailHeight(std::string_view kind) {
    const BarcodeKind* k = BarcodeKinds::Find(RetailBase(kind));
    return k ? k->RetailHeight : 0;
}

bool BarcodeDimensions::CaptionFromSymbol(std::string_view kind) {
    const BarcodeKind* k = BarcodeKinds::Find(kind);
    return k && k->Caption == BarcodeKind::CaptionSource::Engine;
}

std::string BarcodeDimensions::CaptionText(std::string_view kind, std::string_view value,
                                           const BarcodeRecord& record) {
    if (CaptionFromSymbol(kind)) {
        return record.Caption();
    }
    std::string text;
    text.reserve(value.size());
    Utf8::ForEachCodePoint(value, [&](char32_t c) {
        // Covers the range below the space, DEL and U+0080 to U+009F; the no-break space U+00A0 is
        // kept.
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        Utf8::Append(text, control ? U' ' : c);
    });
    return text;
}

}  // namespace daduz
