#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The marking codes on a marketplace label page's picture, which the code store's
// accounting of marketplace history needs; the label pages themselves and their printing
// live with the marketplace integrations, whose PageCodes calls this.
class MarketPageCodes {
  public:
    // Store key → code text of the codes on the picture of the page's first element
    // ("elements"[0]."imageBase64", MISSING_STRING without it), read in reading order.
    // parseOnly: texts the marking-code rules accept, others skipped; otherwise texts read
    // back as marking codes (a leading "]d2" dropped, other texts skipped, a text shaped
    // like a code that breaks its rules fails with its problem as InvalidDataError). Two
    // texts under one key fail with "Данные изменились. Повторите действие"; a picture that
    // does not decode with "Страница PDF не прочитана.".
    // The bytes of the page's picture, none when they are no Base64 (MISSING_STRING without
    // a first element carrying "imageBase64").
    static std::optional<std::vector<uint8_t>> Picture(const JsonValue& page);
    static std::map<std::string, std::string> Read(const JsonValue& page, bool parseOnly);
};

}  // namespace daduz
