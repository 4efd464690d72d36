#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "render/scene/GlyphRecord.h"
#include "render/text/TextShaper.h"

namespace daduz {

// How text elements fit their frames: the size a text needs, whether laid-out text is cut
// by its frame or runs past the label's edge, auto frames grown to their text and
// shrink-to-fit fonts lowered (not below 5 pt) until the text fits. Stateless; the
// documents are never changed, a changed copy is returned instead.
class TextFit {
  public:
    static constexpr double kPointMm = 0.35277777777777775;
    static constexpr float kMmPoint = 2.8346457481384277f;  // 72 / 25.4 in single precision
    static constexpr double kSmallestSize = 5;

    struct Extent {
        double Width = 0;   // mm
        double Height = 0;  // mm
        bool operator==(const Extent&) const = default;
    };

    static bool Shown(const JsonValue& element);
    // The frame a text needs with the element's style, wrapping at `maximumWidth` mm.
    static Extent Size(TextShaper& shaper, const JsonValue& element, std::u16string_view text,
                       double maximumWidth);
    // The visible glyphs of the element's text in its frame placed at (x, y) points; none
    // when the text cannot be laid out.
    static std::optional<std::vector<GlyphRecord>> Letters(const JsonValue& element,
                                                           TextShaper& shaper, float x, float y);
    static bool Cut(const JsonValue& element, TextShaper& shaper);
    static bool PastEdge(const JsonValue& element, const JsonValue& label, TextShaper& shaper);
    // A copy with every cut auto frame grown to its text; none when nothing grows or
    // without a shaper (the caller keeps its very document).
    static std::optional<JsonValue> GrowAuto(const JsonValue& document, TextShaper* shaper);
    static bool Shrinks(const JsonValue& element);
    static double FittedSize(const JsonValue& element, TextShaper& shaper);
    // A copy with the fitted size on every shrink-to-fit text; none when nothing changes.
    static std::optional<JsonValue> ShrinkFixed(const JsonValue& document, TextShaper* shaper);
    static std::string CutHint(const JsonValue& element);
    static std::string Quote(std::string_view text);
    static std::vector<std::string> Problems(const JsonValue& document, TextShaper& shaper);
};

}  // namespace daduz
