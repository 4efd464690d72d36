/*
 * Holds a fixed table with one row per barcode kind and answers two questions about it: the whole
 * list, and the row for a given name. The rows are compile-time constants in static storage, so
 * the span and the pointers handed out stay valid for the whole run, need no freeing and can be
 * read from several threads without locking. Nothing has to be set up before the first call.
 */
#include "barcode/BarcodeKinds.h"

#include <algorithm>
#include <array>

namespace daduz {

namespace {

using C = BarcodeKind::CaptionSource;

// Values are positional, in the order of the struct's fields, so a field inserted there shifts
// every row. The array size is written out: a surplus row fails to compile, while a missing one
// leaves a blank entry with an empty Kind. Symbology is not a unique key: ean13 and issn both use
// 15, but only ean13 has a length rule (13). The six retail rows pair a nonzero RetailHeight with
// QuietZone 0 and Retail captions.
constexpr std::array<BarcodeKind, 37> kKinds = {{
    {"postnet", 40, false, 0, true, 0, 0, C::Value, "12345", 0.38, 10},
    {"planet", 82, false, 0, true, 0, 0, C::Value, "12345678901", 0.38, 10},
    {"fimA", 49, false, 0, false, 0, 0, C::Value, "A", 0.38, 10},
    {"fimB", 49, false, 0, false, 0, 0, C::Value, "B", 0.38, 10},
    {"fimC", 49, false, 0, false, 0, 0, C::Value, "C", 0.38, 10},
    {"interleaved2of5", 3, false, 0, true, 0, 0, C::Engine, "123456", 0.19, 10},
    {"msi", 47, false, 0, true, 0, 0, C::Value, "123456", 0.19, 10},
    {"codabar", 18, false, 0, false, 0, 0, C::Value, "A123456A", 0.19, 10},
    {"upca", 34, false, 0, true, 12, 22.85, C::Retail, "123456789012", 0.264, 0},
    {"upce", 37, false, 0, true, 8, 22.85, C::Retail, "01234565", 0.264, 0},
    {"japanPost", 76, false, 0, false, 0, 0, C::Value, "1234567AB123", 0.38, 10},
    {"intelligentMail", 85, false, 0, true, 0, 0, C::Value, "01234567094987654321", 0.38, 10},
    {"pharmacode", 51, false, 0, true, 0, 0, C::Value, "12345", 0.19, 10},
    {"code39", 8, false, 0, false, 0, 0, C::Engine, "ABC123", 0.19, 10},
    {"code128", 20, false, 0, false, 0, 0, C::Value, "123456", 0.19, 10},
    {"code128A", 20, false, 256, false, 0, 0, C::Value, "ABC123", 0.19, 10},
    {"code128B", 20, false, 256, false, 0, 0, C::Value, "Abc123", 0.19, 10},
    {"code128C", 20, false, 256, true, 0, 0, C::Value, "123456", 0.19, 10},
    {"gs1128", 16, false, 18, false, 0, 0, C::Value, "(01)09501101530003", 0.25, 10},
    {"sscc18", 75, false, 0, true, 0, 0, C::Engine, "12345678901234567", 0.25, 10},
    {"gtin14", 89, false, 0, true, 14, 0, C::Engine, "12345678901231", 0.495, 10},
    {"ean13", 15, false, 0, true, 13, 22.85, C::Retail, "5901234123457", 0.264, 0},
    {"ean8", 10, false, 0, true, 8, 18.23, C::Retail, "12345670", 0.264, 0},
    {"dataMatrix", 71, true, 1, false, 0, 0, C::Value, "Daduz Dorvane", 0.2, 1},
    {"gs1DataMatrix", 71, true, 2, false, 0, 0, C::Value, "(01)04600000000008(21)ABC123(93)Ab1c",
     0.2, 1},
    {"qr", 58, true, 1, false, 0, 0, C::Value, "Daduz Dorvane", 0.2, 4},
    {"qrMicro", 97, true, 1, false, 0, 0, C::Value, "12345", 0.2, 2},
    {"pdf417", 55, true, 1, false, 0, 0, C::Value, "Daduz Dorvane", 0.2, 2},
    {"aztec", 92, true, 1, false, 0, 0, C::Value, "Daduz Dorvane", 0.2, 1},
    {"pzn8", 52, false, 0, true, 0, 0, C::Value, "1234567", 0.19, 10},
    {"opc", -1, false, 0, false, 0, 0, C::Value, "123456", 0.19, 10},
    {"isbn", 69, false, 0, false, 0, 22.85, C::Retail, "978-0-306-40615-7", 0.264, 0},
    {"issn", 15, false, 0, false, 0, 22.85, C::Retail, "0317-8471", 0.264, 0},
    {"dbarOmni", 29, false, 0, true, 0, 0, C::Engine, "0950110153000", 0.264, 1},
    {"dbarLimited", 30, false, 0, true, 0, 0, C::Engine, "0950110153000", 0.264, 1},
    {"dbarExpanded", 31, false, 18, false, 0, 0, C::Value, "(01)09501101530003(10)AB12", 0.264, 1},
    {"code93", 25, false, 0, false, 0, 0, C::Value, "ABC123", 0.19, 10},
}};

}  // namespace

// Row order is visible to callers through this span, so moving a row changes what they iterate
// over.
std::span<const BarcodeKind> BarcodeKinds::All() {
    return kKinds;
}

// Scans from the front and stops at the first match, so a duplicated name would hide the later
// row. A non-null result does not mean the kind can be encoded: "opc" is found, with Symbology -1.
const BarcodeKind* BarcodeKinds::Find(std::string_view kind) {
    auto it = std::find_if(kKinds.begin(), kKinds.end(),
                           [&](const BarcodeKind& k) { return k.Kind == kind; });
    // The end iterator must not be dereferenced, hence the test before taking the row's address.
    return it == kKinds.end() ? nullptr : &*it;
}

}  // namespace daduz
