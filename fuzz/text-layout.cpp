// Random UTF-16 runs through text layout on the shipped fonts: a text may be refused with
// a coded error (missing glyphs, limits), never crash, and what comes back is consistent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/Errors.h"
#include "core/json/Json.h"
#include "render/budget/OperationBudget.h"
#include "render/text/TextShaper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* shaper = new daduz::TextShaper();
    if (size < 4) {
        return 0;
    }
    // Byte 0: flags; byte 1: frame width; byte 2: alignment; byte 3: font size.
    daduz::JsonValue element = daduz::JsonValue::MakeObject();
    element.Set("wraps", daduz::JsonValue::Bool((data[0] & 1) == 0));
    element.Set("bold", daduz::JsonValue::Bool((data[0] & 2) != 0));
    element.Set("italic", daduz::JsonValue::Bool((data[0] & 4) != 0));
    element.Set("underline", daduz::JsonValue::Bool((data[0] & 8) != 0));
    element.Set("kerningPt", daduz::JsonValue::Integer((data[0] >> 4) - 4));
    static const char* kAlign[] = {"left", "center", "right", "justify"};
    element.Set("horizontalAlignment", daduz::JsonValue::String(kAlign[data[2] & 3]));
    const float width = 1.0f + data[1];
    const float fontSize = 1.0f + (data[3] & 31);
    std::u16string text((size - 4) / 2, u'\0');
    std::memcpy(text.data(), data + 4, text.size() * 2);
    try {
        daduz::OperationBudget budget;
        const auto r = shaper->Engine().LayoutNow("$fuzz", text, 2000, budget, &element, 0, 0,
                                                  width, 100, fontSize);
        int32_t last = 0;
        for (int32_t end : r.LineEnds) {
            if (end < last || end > static_cast<int32_t>(text.size())) {
                __builtin_trap();
            }
            last = end;
        }
        if (!r.LineEnds.empty() && r.LineEnds.back() != static_cast<int32_t>(text.size())) {
            // A trailing hard break ends the last line before the text's end.
            const char16_t tail = text.back();
            if (tail != u'\n' && tail != u'\r') {
                __builtin_trap();
            }
        }
        for (const auto& g : r.Glyphs) {
            if (g.Cluster >= text.size() || g.Glyph == 0) {
                __builtin_trap();
            }
        }
    } catch (const daduz::PraloError&) {
    }
    return 0;
}
