// Fuzzes reading QR texts back into templates, contact cards included: reading never
// fails, and writing what was read never fails either.
#include <cstdint>
#include <string>

#include "barcode/QrTemplates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto [key, values] = daduz::QrTemplates::Parse(text);
    daduz::QrTemplates::Build(key, values);
    daduz::QrTemplates::MissingField(key, values);
    auto card = daduz::QrTemplates::ParseCard(text);
    card["phone"] = "+7 999";
    card["title"] = "";
    card["first"] = "x";
    daduz::QrTemplates::Contact(card);
    return 0;
}
