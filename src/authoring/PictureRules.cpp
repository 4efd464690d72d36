/*
 * Recognises PDF paths and acceptable drops, fingerprints PDF bytes, and reads or writes the
 * background colour in a label's JSON tree. The first "daduzFill" element of "elements" holds that
 * colour: BackgroundStart looks there first and PaintBackground writes there, so painting again
 * recolours one element instead of stacking a second. No state is kept between calls.
 */
#include "authoring/PictureRules.h"

#include <algorithm>
#include <cctype>

#include "core/json/ValueRules.h"

namespace daduz {

// The length test comes first because size() - 4 would wrap for a shorter path. Only the last four
// bytes count, so "A.PDF" passes and so does a bare ".pdf".
bool PictureRules::Pdf(std::string_view path) {
    if (path.size() < 4)
        return false;
    std::string tail(path.substr(path.size() - 4));
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // of a non-ASCII name can be where char is signed.
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".pdf";
}

std::string PictureRules::PageName(std::string_view fileName, int page) {
    return std::string(fileName) + " · " + std::to_string(page);
}

bool PictureRules::Accepts(Dropped kind, const DropState& state) {
    if (state.Busy)
        return false;
    switch (kind) {
        case Dropped::Label:
            return true;
        case Dropped::Picture:
            return state.DocumentOpen && state.OverCanvas;
        case Dropped::Other:
            return false;
    }
    return false;
}

PictureRules::PdfRead PictureRules::PdfRead::Of(std::string_view bytes) {
    return PdfRead{static_cast<int64_t>(bytes.size()), ValueRules::Hash(bytes)};
}

namespace {

// The pointer leads into the tree of root, so it holds only until the elements array is changed.
JsonValue* FirstBackground(JsonValue& root) {
    JsonValue* elements = root.Find("elements");
    if (!elements || !elements->IsArray())
        return nullptr;
    for (JsonValue& e : elements->Items()) {
        if (e.IsObject() && ValueRules::S(e, "kind") == "daduzFill")
            return &e;
    }
    return nullptr;
}

}  // namespace

JsonValue PictureRules::BackgroundStart(const JsonValue& root) {
    if (const JsonValue* elements = root.Find("elements"); elements && elements->IsArray()) {
        for (const JsonValue& e : elements->Items()) {
            if (!e.IsObject() || ValueRules::S(e, "kind") != "daduzFill")
                continue;
            if (const JsonValue* fill = e.Find("fill"); fill && fill->IsObject())
                return *fill;
            // Only the first "daduzFill" counts. If its "fill" is not an object, later ones are
            // not tried and "backgroundColor" is next.
            break;
        }
    }
    if (const JsonValue* background = root.Find("backgroundColor");
        background && background->IsObject())
        return *background;
    JsonValue white = JsonValue::MakeObject();
    for (const char* channel : {"r", "g", "b", "a"})
        white.Set(channel, JsonValue::Integer(1));
    return white;
}

void PictureRules::PaintBackground(JsonValue& root, const JsonValue& color, const JsonValue& made) {
    JsonValue* background = FirstBackground(root);
    if (!background) {
        JsonValue fresh = made;
        const JsonValue* label = root.Find("daduz");
        fresh.Set("xMM", JsonValue::Integer(0));
        fresh.Set("yMM", JsonValue::Integer(0));
        fresh.Set("widthMM", JsonValue::Number(label ? ValueRules::N(*label, "widthMM") : 0));
        fresh.Set("heightMM", JsonValue::Number(label ? ValueRules::N(*label, "heightMM") : 0));
        JsonValue* elements = root.Find("elements");
        // A missing or non-array "elements" is replaced by an empty array, so the lookup is
        // repeated to get the new one.
        if (!elements || !elements->IsArray()) {
            root.Set("elements", JsonValue::MakeArray());
            elements = root.Find("elements");
        }
        JsonValue::Array& items = elements->Items();
        items.insert(items.begin(), std::move(fresh));
        // Taken after the insertion, so the pointer names the element inside the tree and not the
        // moved-from local.
        background = &items.front();
    }
    background->Set("fill", color);
    background->Set("fillEnabled", JsonValue::Bool(true));
    background->Set("strokeEnabled", JsonValue::Bool(false));
}

}  // namespace daduz
