#pragma once

#include <map>
#include <string>

#include "core/json/Json.h"

namespace daduz {

// Printing of marketplace label pages. Here: the marking codes on a page's picture, which
// the code store's accounting and the reprint history need; the rest of the printing comes
// with the marketplace integrations.
class IntegrationDaduzPrint {
  public:
    // Store key → code text of the codes on the picture of the page's first element
    // ("elements"[0]."imageBase64", MISSING_STRING without it), read in reading order.
    // parseOnly: texts the marking-code rules accept, others skipped; otherwise texts read
    // back as marking codes (a leading "]d2" dropped, other texts skipped, a text shaped
    // like a code that breaks its rules fails with its problem as InvalidDataError). Two
    // texts under one key fail with "Данные изменились. Повторите действие"; a picture that
    // does not decode with "Страница PDF не прочитана.".
    static std::map<std::string, std::string> PageCodes(const JsonValue& page, bool parseOnly);
};

}  // namespace daduz
