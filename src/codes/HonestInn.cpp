/*
 * Checks a taxpayer number by its length, digits and check digits, and finds one at the end of
 * free text. Manual only cuts out the candidate; Valid decides.
 */
#include "codes/HonestInn.h"

#include <algorithm>

#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

bool IsWordChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
           c == u'_' || (c >= 0x0400 && c <= 0x04FF);
}

// Capital and small forms of the Cyrillic letters, so "ИНН" matches in any case.
bool IsI(char16_t c) { return c == 0x0418 || c == 0x0438; }
bool IsN(char16_t c) { return c == 0x041D || c == 0x043D; }

}  // namespace

bool HonestInn::Valid(std::string_view text) {
    // Zeros alone would pass the sums below (0 equals 0), so they are refused here.
    if ((text.size() != 10 && text.size() != 12) ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; })) {
        return false;
    }
    const auto check = [&](std::initializer_list<int> weights) {
        int sum = 0;
        size_t i = 0;
        for (int w : weights) {
            sum += (text[i++] - '0') * w;
        }
        // After the loop, i stands on the check digit. For 1234567894 the sum is 279, 279 % 11 is
        // 4, and the last digit is 4. A remainder of 10 counts as 0.
        return sum % 11 % 10 == text[i] - '0';
    };
    if (text.size() == 10) {
        return check({2, 4, 10, 3, 5, 9, 4, 6, 8});
    }
    // The first sum checks the eleventh digit, the second the twelfth.
    return check({7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) && check({3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8});
}

std::string HonestInn::Manual(std::string_view input) {
    std::u16string text = Utf8::ToUtf16(input);
    while (!text.empty() && TextScan::IsWhiteSpace(text.back())) text.pop_back();
    size_t b = 0;
    while (b < text.size() && TextScan::IsWhiteSpace(text[b])) ++b;
    text.erase(0, b);
    size_t start = text.size();
    while (start > 0 && text[start - 1] >= u'0' && text[start - 1] <= u'9') --start;
    // The regular expression takes at most 12 digits at the end; more digits before them
    // leave neither the start of the text nor "ИНН" in front.
    const size_t digits = text.size() - start;
    // Eleven digits pass here and are turned down by Valid.
    if (digits < 10 || digits > 12) {
        return {};
    }
    std::string inn = Utf8::FromUtf16(std::u16string_view(text).substr(start));
    if (start > 0) {
        size_t p = start;
        while (p > 0 && TextScan::IsWhiteSpace(text[p - 1])) --p;
        if (p > 0 && (text[p - 1] == u':' || text[p - 1] == u'=')) --p;
        while (p > 0 && TextScan::IsWhiteSpace(text[p - 1])) --p;
        // In "ИНН: 1234567894" p goes from 5 to 3, just past the word. The test p < 3 must come
        // first, as it guards the indexes. A letter, digit or underscore right before the word
        // refuses it.
        if (p < 3 || !IsI(text[p - 3]) || !IsN(text[p - 2]) || !IsN(text[p - 1]) ||
            (p > 3 && IsWordChar(text[p - 4]))) {
            return {};
        }
    }
    return Valid(inn) ? inn : std::string();
}

}  // namespace daduz
