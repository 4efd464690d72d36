/*
 * Supplies the non-template helpers of the value codec: the read failure, the finite check and the
 * display form of numbers.
 */
#include "settings/HostJsonCodec.h"

#include <cmath>
#include <stdexcept>

#include "core/base/Errors.h"

namespace daduz {

void HostJsonFail(std::string_view expected, std::string_view where) {
    std::string message = "JSON value";
    // For where = Labels the message reads: JSON value of "Labels" is not a 32-bit integer. An
    // empty where leaves the name out.
    if (!where.empty()) {
        message += " of \"";
        message += where;
        message += '"';
    }
    message += " is not ";
    message += expected;
    throw JsonFormatError(message, 0);
}

void HostJsonCheckFinite(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("NaN and infinities have no JSON form");
    }
}

std::string HostJsonCultureNumber(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "∞" : "-∞";
    }
    std::string text = JsonNumber::Shortest(value);
    // 1.5 becomes 1,5, so the result is for display and cannot be read back as a JSON number.
    for (char& c : text) {
        if (c == '.') {
            c = ',';
        } else if (c == 'e') {
            c = 'E';
        }
    }
    return text;
}

}  // namespace daduz
