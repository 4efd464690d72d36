/*
 * Reads a decimal from text and compares two of them digit by digit, without floating point, so no
 * precision is lost. Parse brings each number to one form: no leading zeros in the whole part, no
 * trailing zeros in the fraction, no negative zero. Compare relies on that form and would give
 * wrong answers without it.
 */
#include "queue/CellNumber.h"

#include <algorithm>

namespace daduz {

namespace {

constexpr std::string_view kMaxWhole = "79228162514264337593543950335";
constexpr size_t kMaxScale = 28;

bool White(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// With no leading zeros the longer number is the larger, so "9" comes before "10"; only equal
// lengths are compared as text.
int CompareDigits(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

std::optional<CellNumber> CellNumber::Parse(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && White(text[begin])) {
        ++begin;
    }
    while (end > begin && White(text[end - 1])) {
        --end;
    }
    bool negative = false;
    bool signed_ = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        signed_ = true;
        ++begin;
    }
    if (begin < end && (text[end - 1] == '+' || text[end - 1] == '-')) {
        // A sign at both ends, as in "-5-", is refused, even when the two agree.
        if (signed_) {
            return std::nullopt;
        }
        negative = text[end - 1] == '-';
        --end;
    }
    std::string whole;
    std::string fraction;
    bool point = false;
    bool digits = false;
    for (size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) {
                return std::nullopt;
            }
            point = true;
        } else if (Digit(c)) {
            digits = true;
            (point ? fraction : whole) += c;
        } else {
            return std::nullopt;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    const size_t lead = whole.find_first_not_of('0');
    whole = lead == std::string::npos ? "0" : whole.substr(lead);
    if (CompareDigits(whole, std::string(kMaxWhole)) > 0) {
        return std::nullopt;
    }
    const size_t wholeDigits = whole == "0" ? 0 : whole.size();
    // Whole and fraction share 29 digits: a whole part of 27 leaves room for 2 after the point,
    // one of 29 for none. A zero whole part uses no room, so there the scale of 28 is the limit.
    // Extra digits are cut, not rounded.
    const size_t room = wholeDigits >= kMaxWhole.size() ? 0 : kMaxWhole.size() - wholeDigits;
    fraction.resize(std::min({fraction.size(), kMaxScale, room}));
    const size_t last = fraction.find_last_not_of('0');
    fraction.resize(last == std::string::npos ? 0 : last + 1);

    CellNumber number;
    number.whole_ = std::move(whole);
    number.fraction_ = std::move(fraction);
    // Decided after the cutting, so "-0.00" is plain zero and equals "0".
    number.negative_ = negative && (number.whole_ != "0" || !number.fraction_.empty());
    return number;
}

int CellNumber::Compare(const CellNumber& other) const {
    if (negative_ != other.negative_) {
        return negative_ ? -1 : 1;
    }
    int magnitude = CompareDigits(whole_, other.whole_);
    if (magnitude == 0) {
        // Digits after the point compare as text from the left: "25" is below "3", as 0.25 is
        // below 0.3, and "2" is below "25".
        const int c = fraction_.compare(other.fraction_);
        magnitude = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return negative_ ? -magnitude : magnitude;
}

}  // namespace daduz
