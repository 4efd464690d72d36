#include "codes/HonestCodeStore.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "barcode/Gs1ElementStrings.h"
#include "core/base/Errors.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

constexpr char16_t kGs = 0x1D;

const Gs1Element* First(const std::vector<Gs1Element>& elements, std::string_view ai) {
    const auto it = std::find_if(elements.begin(), elements.end(),
                                 [&](const Gs1Element& e) { return e.Ai == ai; });
    return it == elements.end() ? nullptr : &*it;
}

// The key the marking-code rules read in their lenient form (no order checks), or none
// when they refuse the text.
std::optional<std::string> LenientKey(std::u16string text) {
    if (text.empty() || text.size() > 512 || std::any_of(text.begin(), text.end(), [](char16_t c) {
            return TextScan::IsWhiteSpace(c);
        })) {
        return std::nullopt;
    }
    if (text.size() > 2 && text.compare(0, 3, u"]d2") == 0) {
        text.erase(0, 3);
    }
    if (text.size() == 29 && text.find(kGs) == std::u16string::npos) {
        const bool digits = std::all_of(text.begin(), text.begin() + 14,
                                        [](char16_t c) { return c >= u'0' && c <= u'9'; });
        if (!digits || !Gs1ElementStrings::CheckDigitValid(Utf8::FromUtf16(text.substr(0, 14)))) {
            return std::nullopt;
        }
        return Utf8::FromUtf16(text.substr(0, 14)) + "/" + Utf8::FromUtf16(text.substr(14, 7));
    }
    const bool trailing = !text.empty() && text.back() == kGs;
    if (trailing) {
        text.pop_back();
    }
    std::vector<Gs1Element> elements;
    try {
        elements = Gs1ElementStrings::Parse(Utf8::FromUtf16(text));
    } catch (const PraloError&) {
        return std::nullopt;
    }
    const auto length = [](const Gs1Element* e) { return Utf8::Utf16Length(e->Data); };
    const Gs1Element* serial = First(elements, "21");
    const Gs1Element* c91 = First(elements, "91");
    const Gs1Element* c92 = First(elements, "92");
    const Gs1Element* c93 = First(elements, "93");
    if (trailing &&
        (elements.empty() || elements.back().Ai != "92" || length(&elements.back()) != 88 ||
         std::none_of(elements.begin(), elements.end(),
                      [&](const Gs1Element& e) { return e.Ai == "21" && length(&e) == 13; }))) {
        return std::nullopt;
    }
    if (elements.empty() || elements.front().Ai != "01" || serial == nullptr) {
        return std::nullopt;
    }
    const size_t serialLength = length(serial);
    if (serialLength != 6 && serialLength != 7 && serialLength != 13 && serialLength != 20) {
        return std::nullopt;
    }
    for (const Gs1Element& e : elements) {
        if (e.Ai != "01" && e.Ai != "21" && e.Ai != "91" && e.Ai != "92" && e.Ai != "93" &&
            e.Ai != "8005" && e.Ai.rfind("310", 0) != 0) {
            return std::nullopt;
        }
    }
    if (c93 == nullptr) {
        if (c91 == nullptr || c92 == nullptr || length(c91) != 4 ||
            (length(c92) != 44 && length(c92) != 88)) {
            return std::nullopt;
        }
    } else if (c91 != nullptr || c92 != nullptr || length(c93) != 4) {
        return std::nullopt;
    }
    return elements.front().Data + "/" + serial->Data;
}

}  // namespace

std::string HonestCodeStore::StoredKey(std::string_view code) {
    const std::u16string text = Utf8::ToUtf16(code);
    if (text.size() == 29 && text.find(kGs) == std::u16string::npos) {
        return Utf8::FromUtf16(text.substr(0, 14)) + "/" + Utf8::FromUtf16(text.substr(14, 7));
    }
    if (text.size() > 18 && text.compare(0, 2, u"01") == 0 && text.compare(16, 2, u"21") == 0) {
        const size_t end = text.find(kGs, 18);
        return Utf8::FromUtf16(text.substr(0, 16).substr(2)) + "/" +
               Utf8::FromUtf16(text.substr(18, end == std::u16string::npos ? end : end - 18));
    }
    if (auto key = LenientKey(text)) {
        return *key;
    }
    return std::string(code);
}

}  // namespace daduz
