// The composition file: writing the validated tree, whole or for chosen sheets, reading it
// back with the version 1 upgrade, and the sheet format stored per workspace.
#include "sheets/Composition.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/json/JsonLength.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetTree.h"

namespace daduz {

// Converts a composition tree to file bytes and back, passing it through
// CompositionSchema::Validate in either direction. Encode writes a whole tree, while EncodeScope
// and ExportScope first build a reduced copy with Scoped, so the caller's tree stays untouched.
// ExportScope also lets Pictures fill empty previews in that copy before writing. Decode brings a
// version 1 root to the current form and then validates it. FormatOnly neither encodes nor
// validates: it returns a tree holding one blanked sheet.
std::string Composition::Encode(const JsonValue& tree, const LabelValidator& validator) {
    CompositionSchema::Validate(tree, validator);
    return JsonWriter::Compact(tree);
}

namespace {

// A copy of the tree with the listed sheets only, in the listed order, without "panelOrder".
// Built member by member rather than copied whole: the other sheets are never copied.
JsonValue Scoped(const JsonValue& tree, const std::vector<int32_t>& sheets) {
    const JsonValue::Array& all = SheetTree::Sheets(tree);
    JsonValue scoped = JsonValue::MakeObject();
    for (const auto& [key, value] : tree.Members()) {
        if (*key == "panelOrder") {
            continue;
        }
        if (*key != "sheets") {
            // Sources are copied even when no listed sheet uses them.
            scoped.Set(*key, value);
            continue;
        }
        JsonValue chosen = JsonValue::MakeArray();
        // With three sheets, {2, 0} gives the third and then the first; index 3 throws. A repeated
        // index repeats its sheet.
        for (const int32_t i : sheets) {
            if (i < 0 || static_cast<size_t>(i) >= all.size()) {
                throw std::out_of_range("no such sheet");
            }
            chosen.Push(all[static_cast<size_t>(i)]);
        }
        scoped.Set("sheets", std::move(chosen));
    }
    return scoped;
}

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Draws the missing pictures of one export, once per label and within the byte budget.
class Pictures {
  public:
    // Keeps a reference to `picture`, so the callable must outlive this object. `room` is the
    // number of bytes all new pictures may add together.
    Pictures(const Composition::LabelPicture& picture, size_t room) : picture_(picture), room_(room) {}

    // `label`: the label the object shows (a source's id, a placement's source id).
    void Fill(JsonValue& object, const std::string& label) {
        const JsonValue* document = object.Find("document");
        const JsonValue* preview = object.Find("previewPNGBase64");
        if (document == nullptr || !document->IsObject() || preview == nullptr || !preview->IsString()) {
            return;
        }
        if (!preview->AsString().empty()) {
            shown_.insert(label);
            return;
        }
        // The label is marked before drawing, so a failed or oversized picture is not tried again
        // for its other copies.
        if (!shown_.insert(label).second) {
            return;
        }
        std::optional<std::string> drawn = picture_(*document);
        // With 1000 bytes of room, a 400-byte picture leaves 600; a 700-byte one is then skipped,
        // yet a later 500-byte one still fits.
        if (!drawn || drawn->empty() || drawn->size() > room_) {
            return;
        }
        const size_t size = drawn->size();
        object.Set("previewPNGBase64", JsonValue::String(std::move(*drawn)));
        try {
            CompositionSchema::Preview(object);
        } catch (const InvalidDataError&) {
            // A rejected picture is taken back out and uses none of the room.
            object.Set("previewPNGBase64", JsonValue::String(""));
            return;
        }
        room_ -= size;
    }

  private:
    const Composition::LabelPicture& picture_;
    size_t room_;
    std::set<std::string> shown_;
};

}  // namespace

std::string Composition::EncodeScope(const JsonValue& tree, const std::vector<int32_t>& sheets,
                                     const LabelValidator& validator) {
    // Only the reduced copy is validated, not the sheets left out.
    return Encode(Scoped(tree, sheets), validator);
}

std::string Composition::ExportScope(const JsonValue& tree, const std::vector<int32_t>& sheets,
                                     const LabelValidator& validator, const LabelPicture& picture,
                                     size_t limit) {
    JsonValue scoped = Scoped(tree, sheets);
    CompositionSchema::Validate(scoped, validator);
    const size_t bare = JsonLength::Compact(scoped);
    // Must precede the subtraction below, which would wrap around for an unsigned size.
    if (bare > limit) {
        throw InvalidDataError(kTooLargeToExport);
    }
    if (picture) {
        // A picture replaces an empty string: the file grows by its length exactly.
        Pictures pictures(picture, limit - bare);
        // Sources go before placements, so a label drawn on its source leaves its placements'
        // empty previews empty.
        if (JsonValue* imported = scoped.Find("imported"); imported != nullptr && imported->IsArray()) {
            for (JsonValue& source : imported->Items()) {
                if (source.IsObject()) {
                    pictures.Fill(source, Lower(ValueRules::S(source, "id")));
                }
            }
        }
        for (JsonValue& sheet : scoped.Find("sheets")->Items()) {
            for (auto& [key, placement] : sheet.Find("placements")->Members()) {
                pictures.Fill(placement, Lower(ValueRules::S(placement, "sourceDocumentID")));
            }
        }
    }
    std::string bytes = JsonWriter::Compact(scoped);
    if (bytes.size() > limit) {
        throw InvalidDataError(kTooLargeToExport);
    }
    return bytes;
}

JsonValue Composition::Decode(std::string_view bytes, const LabelValidator& validator) {
    if (bytes.size() > CompositionSchema::kMaxBytes) {
        throw InvalidDataError("Слишком много данных");
    }
    JsonValue root = StrictJson::ParseComposition(bytes);
    // The upgrade runs before validation, so the schema check sees the upgraded tree.
    if (ValueRules::N(root, "version") == 1) {
        root = SheetTree::Root(std::move(root));
    }
    CompositionSchema::Validate(root, validator);
    return root;
}

JsonValue Composition::FormatOnly(const JsonValue& tree, int32_t sheet) {
    const JsonValue::Array& all = SheetTree::Sheets(tree);
    // An empty array would make `last` -1 and give std::clamp an invalid range.
    if (all.empty()) {
        throw PraloError("INVALID_ARRAY", "sheets");
    }
    const int32_t last = static_cast<int32_t>(all.size()) - 1;
    // With three sheets, index 7 becomes 2 and -1 becomes 0.
    return SheetTree::Root(SheetTree::Blank(all[size_t(std::clamp(sheet, 0, last))]));
}

}  // namespace daduz
