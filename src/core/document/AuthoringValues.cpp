/*
 * Answers three questions about a label element: which members its kind lets the user change, how
 * a boolean member reads when it may be absent, and whether the element can be changed at all.
 * Fields maps a kind to one of several fixed lists and does not look at an element. Editable
 * builds on Flag, so a malformed "locked" or "hidden" member surfaces as the exception Flag
 * throws. Nothing here changes the element, and the static lists are the only data kept between
 * calls.
 */
#include "core/document/AuthoringValues.h"

#include "core/base/Errors.h"
#include "core/document/DocumentValues.h"

namespace daduz {

// The lists are function statics, built once on the first call, so the returned reference stays
// valid while the program runs and callers need not copy it. Kinds are compared exactly, case
// included. A name added to a list must be spelled as the member is in the document, and its place
// matters because callers get the order as it stands.
const std::vector<std::string_view>& AuthoringValues::Fields(std::string_view kind) {
    static const std::vector<std::string_view> text = {"text",
                                                       "fontSizePt",
                                                       "fontFamily",
                                                       "fontName",
                                                       "bold",
                                                       "italic",
                                                       "underline",
                                                       "strikethrough",
                                                       "horizontalAlignment",
                                                       "verticalAlignment",
                                                       "wraps",
                                                       "lineSpacing",
                                                       "kerningPt",
                                                       "foreground"};
    static const std::vector<std::string_view> rectangle = {"fill",
                                                            "stroke",
                                                            "fillEnabled",
                                                            "strokeEnabled",
                                                            "lineWidthMM",
                                                            "strokeStyle",
                                                            "lineCap",
                                                            "lineJoin",
                                                            "cornerRadiiLinked",
                                                            "cornerTopLeftMM",
                                                            "cornerTopRightMM",
                                                            "cornerBottomLeftMM",
                                                            "cornerBottomRightMM"};
    static const std::vector<std::string_view> oval = {
        "fill",        "stroke",      "fillEnabled", "strokeEnabled",
        "lineWidthMM", "strokeStyle", "lineCap",     "lineJoin"};
    // A line has neither fill nor corners, so it takes the stroke members of the oval and nothing
    // else.
    static const std::vector<std::string_view> line = {
        "stroke", "strokeEnabled", "lineWidthMM", "strokeStyle", "lineCap", "lineJoin"};
    static const std::vector<std::string_view> image = {"imageBase64", "imageMime"};
    static const std::vector<std::string_view> fill = {"fill", "fillEnabled"};
    static const std::vector<std::string_view> barcode = {"barcodeValue",
                                                          "foreground",
                                                          "barcodeTextColor",
                                                          "showHumanReadable",
                                                          "barcodeCaptionFontAuto",
                                                          "barcodeUseCustomSize",
                                                          "barcodeBarWidthMM",
                                                          "barcodeBarHeightMM",
                                                          "barcodeFitMM",
                                                          "barcodeSpacing",
                                                          "barcodeBottomOffsetMM",
                                                          "fontFamily",
                                                          "fontName",
                                                          "fontSizePt",
                                                          "bold",
                                                          "italic"};
    static const std::vector<std::string_view> none;
    if (kind == "text") {
        return text;
    }
    if (kind == "rectangle") {
        return rectangle;
    }
    if (kind == "oval") {
        return oval;
    }
    if (kind == "line") {
        return line;
    }
    if (kind == "image") {
        return image;
    }
    if (kind == "daduzFill") {
        return fill;
    }
    // All barcode kinds share one list, so this test asks DocumentValues instead of comparing a
    // single name.
    if (DocumentValues::IsBarcodeKind(kind)) {
        return barcode;
    }
    return none;
}

bool AuthoringValues::Flag(const JsonValue& element, std::string_view key, bool fallback) {
    // A null member counts as absent, and an element that is not an object has no members at all;
    // both go on to the defaults below. A present boolean wins outright, so "fillEnabled": false
    // holds even over an opaque fill.
    if (const JsonValue* v = element.IsObject() ? element.Find(key) : nullptr; v && !v->IsNull()) {
        if (!v->IsBool()) {
            throw PraloError("INVALID_DOCUMENT", std::string(key));
        }
        return v->AsBool();
    }
    // For this key the fallback argument is ignored; the answer comes from the fill colour.
    if (key == "fillEnabled") {
        const JsonValue* fill = element.IsObject() ? element.Find("fill") : nullptr;
        const JsonValue* alpha = fill && fill->IsObject() ? fill->Find("a") : nullptr;
        const auto a = alpha && alpha->IsNumber() ? alpha->ToDouble() : std::nullopt;
        // A missing fill, a missing alpha or one that is not a number gives false. The comparison
        // is strict: an alpha of 0.0001 reads as disabled, 0.5 as enabled.
        return a && *a > 0.0001;
    }
    return fallback;
}

bool AuthoringValues::Editable(const JsonValue& element) {
    // Both members default to false, so an element that has neither stays editable. "hidden" is
    // not read once "locked" is true, and a wrong type there then goes unnoticed.
    if (Flag(element, "locked", false) || Flag(element, "hidden", false)) {
        return false;
    }
    const JsonValue* kind = element.IsObject() ? element.Find("kind") : nullptr;
    // A missing kind, or one that is not a string, does not block editing; only the exact name of
    // the label fill does.
    return !(kind && kind->IsString() && kind->AsString() == "daduzFill");
}

}  // namespace daduz
