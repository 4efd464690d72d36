/*
 * Cuts by UTF-16 units, although the text itself is UTF-8 bytes.
 */
#include "ui/model/text/TextUnits.h"

#include "core/base/Utf8.h"

namespace daduz {

std::string TextUnits::Cut(std::string_view text, size_t limit) {
    return std::string(text.substr(0, Utf8::Utf16Prefix(text, limit)));
}

}  // namespace daduz
