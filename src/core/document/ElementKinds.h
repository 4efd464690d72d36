#pragma once

#include <array>
#include <string_view>

namespace daduz {

// The kinds an element of a label document can have.
struct ElementKinds {
    // The barcode kinds in their stable order.
    static constexpr std::array<std::string_view, 37> BarcodeKinds = {
        "postnet",       "planet",  "fimA",    "fimB",     "fimC",        "interleaved2of5",
        "msi",           "codabar", "upca",    "upce",     "japanPost",   "intelligentMail",
        "pharmacode",    "code39",  "code128", "code128A", "code128B",    "code128C",
        "gs1128",        "sscc18",  "gtin14",  "ean13",    "ean8",        "dataMatrix",
        "gs1DataMatrix", "qr",      "qrMicro", "pdf417",   "aztec",       "pzn8",
        "opc",           "isbn",    "issn",    "dbarOmni", "dbarLimited", "dbarExpanded",
        "code93"};
    // The kinds that are not barcodes.
    static constexpr std::array<std::string_view, 6> PlainKinds = {
        "text", "image", "line", "rectangle", "oval", "daduzFill"};

    static bool IsBarcodeKind(std::string_view kind);
    // A barcode kind or one of the plain kinds.
    static bool IsKnownKind(std::string_view kind);
    // The two-dimensional symbols: qr, qrMicro, dataMatrix, gs1DataMatrix, pdf417, aztec.
    static bool Matrix(std::string_view kind);
};

}  // namespace daduz
