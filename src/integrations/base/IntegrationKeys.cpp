/*
 * Trims stored key values when they are looked up and prints a fixed text in place of them. Lookup
 * and the character check share one trimming, so a line break at the end of a pasted key does not
 * count against it.
 */
#include "integrations/base/IntegrationKeys.h"

#include <algorithm>
#include <ostream>

#include "core/base/TextForms.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

bool TrimmedAway(char32_t c) { return TextScan::IsWhiteSpace(c) || TextForms::Invisible(c); }

}  // namespace

std::string IntegrationKeys::operator[](std::string_view field) const {
    const auto it = values_.find(std::string(field));
    return it == values_.end() ? std::string() : Trimmed(it->second);
}

std::string IntegrationKeys::Trimmed(std::string_view value) {
    // Starting crossed makes a value with nothing to keep come out empty; " k1 " ends with begin 1
    // and end 3, giving "k1".
    size_t begin = value.size();
    size_t end = 0;
    for (size_t pos = 0; pos < value.size();) {
        char32_t c = 0;
        size_t n = Utf8::Decode(value, pos, c);
        // An undecodable byte counts as one character, so the scan still advances.
        if (n == 0)
            n = 1, c = 0xFFFD;
        if (!TrimmedAway(c)) {
            begin = std::min(begin, pos);
            end = pos + n;
        }
        pos += n;
    }
    return begin < end ? std::string(value.substr(begin, end - begin)) : std::string();
}

bool IntegrationKeys::HasControlCharacter(std::string_view value) {
    const std::string trimmed = Trimmed(value);
    for (size_t pos = 0; pos < trimmed.size();) {
        char32_t c = 0;
        const size_t n = Utf8::Decode(trimmed, pos, c);
        // The n == 0 test also keeps pos from stalling on malformed bytes.
        if (n == 0 || TextForms::Hidden(c) || TextForms::Invisible(c) || (c != ' ' && TextScan::IsWhiteSpace(c)))
            return true;
        pos += n;
    }
    return false;
}

std::ostream& operator<<(std::ostream& out, const IntegrationKeys&) {
    return out << IntegrationKeys::kHidden;
}

void PrintTo(const IntegrationKeys& keys, std::ostream* out) { *out << keys; }

}  // namespace daduz
