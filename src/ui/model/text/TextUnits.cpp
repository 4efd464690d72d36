#include "ui/model/text/TextUnits.h"

#include "core/base/Utf8.h"

namespace daduz {

std::string TextUnits::Cut(std::string_view text, size_t limit) {
    size_t units = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        size_t n = Utf8::Decode(text, pos, c);
        if (n == 0) {
            n = 1;
            c = 0;
        }
        const size_t width = c > 0xFFFF ? 2 : 1;
        if (units + width > limit)
            break;
        units += width;
        pos += n;
    }
    return std::string(text.substr(0, pos));
}

}  // namespace daduz
