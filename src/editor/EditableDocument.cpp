/*
 * Supplies the parts of an editable document that need no scene type, as static functions that
 * work on the trees passed to them. An edit passes through CheckBarcodes with the old and new
 * trees, and a scene build refused for a limit reaches RefuseOverLimit for a message the user can
 * act on. Pictures and HistoryBytes give the undo and redo histories what they charge a tree by.
 * Capture and Publish are the way in from and out to disk, and both hash the very bytes they read
 * or write, so a later save can tell whether the file is still the one known here.
 */
#include "editor/EditableDocument.h"

#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <string_view>

#include "core/base/Guid.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentValues.h"
#include "core/json/JsonLength.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentCodec.h"
#include "core/storage/DocumentPublication.h"

namespace daduz {

namespace {

constexpr std::array<std::string_view, 3> kPictureKeys = {"imageBase64", "backgroundImageBase64",
                                                          "previewPNGBase64"};

// The members whose change can make a barcode impossible to encode.
constexpr std::array<std::string_view, 8> kEncodingKeys = {
    "kind",         "barcodeValue",   "barcodeBarWidthMM",     "barcodeBarHeightMM",
    "barcodeFitMM", "barcodeSpacing", "barcodeBottomOffsetMM", "barcodeUseCustomSize"};

// A missing member, a null one and a holder that is not an object all give nullptr, so callers
// treat the three alike.
const JsonValue* Present(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.IsObject() ? object.Find(key) : nullptr;
    return v && !v->IsNull() ? v : nullptr;
}

// Points into the tree, so the result lasts only as long as the tree does. An empty string is
// still found: callers that mind must test for it.
const std::string* Text(const JsonValue& object, std::string_view key) {
    const JsonValue* v = Present(object, key);
    return v && v->IsString() ? &v->AsString() : nullptr;
}

const JsonValue::Array* ElementsOf(const JsonValue& document) {
    const JsonValue* elements = Present(document, "elements");
    return elements && elements->IsArray() ? &elements->Items() : nullptr;
}

// Absent and null count as equal: a "barcodeFitMM" going from missing to null is no change, while
// one going from null to true is.
bool EncodingChanged(const JsonValue& before, const JsonValue& after) {
    for (std::string_view key : kEncodingKeys) {
        const JsonValue* a = Present(before, key);
        const JsonValue* b = Present(after, key);
        if ((a == nullptr) != (b == nullptr) || (a && !JsonValue::DeepEquals(*a, *b))) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Relaxed order is enough, since only the uniqueness of the number matters and no other data is
// published through it.
uint64_t EditableDocumentBase::NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::vector<JsonString> EditableDocumentBase::Pictures(const JsonValue& document) {
    std::vector<JsonString> out;
    auto take = [&](const JsonValue& object, std::string_view key) {
        const JsonValue* v = Present(object, key);
        if (v && v->IsString() && !v->AsString().empty()) {
            // Hands out the shared string rather than a copy of its text, so trees that share a
            // picture report the same one.
            out.push_back(v->SharedString());
        }
    };
    take(document, "backgroundImageBase64");
    take(document, "previewPNGBase64");
    if (const JsonValue::Array* elements = ElementsOf(document)) {
        for (const JsonValue& element : *elements) {
            take(element, "imageBase64");
        }
    }
    return out;
}

// A given `compact` must be the length of this very document; Cost passes one only while the
// measured tree is the tree being charged.
int64_t EditableDocumentBase::HistoryBytes(const JsonValue& document, std::optional<size_t> compact) {
    // The length with the pictures set to null, told from the document's own without a copy
    // of it: a copy of a label of thousands of objects was most of what each step cost.
    int64_t length = static_cast<int64_t>(compact ? *compact : JsonLength::Compact(document));
    const auto withoutPictures = [&](const JsonValue& object) {
        for (std::string_view key : kPictureKeys) {
            if (const JsonValue* v = object.Find(key); v && !v->IsNull()) {
                // Only the value is swapped, its key stays counted. A picture of 1000 plain
                // characters takes 1002 with its quotes, so 998 come off and the 4 of "null"
                // remain.
                length -= static_cast<int64_t>(JsonLength::Compact(*v)) - 4;  // "null"
            }
        }
    };
    if (document.IsObject()) {
        if (const JsonValue::Array* elements = ElementsOf(document)) {
            for (const JsonValue& element : *elements) {
                if (Present(element, "imageBase64")) {
                    withoutPictures(element);
                }
            }
        }
        withoutPictures(document);
    }
    return 4 * length;
}

void EditableDocumentBase::CheckBarcodes(const JsonValue& before, const JsonValue& after,
                                         const ElementValidator& validator) {
    // Without an element list on both sides there is nothing to compare, and no barcode is
    // checked.
    const JsonValue::Array* now = ElementsOf(after);
    const JsonValue::Array* old = ElementsOf(before);
    if (!now || !old) {
        return;
    }
    // Made at the first barcode: a label of thousands of shapes and no barcode needs none.
    std::map<std::string_view, const JsonValue*, std::less<>> previous;
    bool indexed = false;
    // The outer optional tells whether Resolve has run, the inner one whether it gave a tree. An
    // empty inner one means `after` is used as it stands.
    std::optional<std::optional<JsonValue>> resolved;  // made once, when first needed
    for (const JsonValue& element : *now) {
        const std::string* kind = Text(element, "kind");
        const std::string* id = Text(element, "id");
        if (!kind || !id || !DocumentValues::IsBarcodeKind(*kind)) {
            continue;
        }
        if (!indexed) {
            for (const JsonValue& was : *old) {
                if (const std::string* known = Text(was, "id")) {
                    // Keys and pointers refer into `before`, which outlives the map. With
                    // duplicate ids, emplace keeps the first element.
                    previous.emplace(*known, &was);
                }
            }
            indexed = true;
        }
        auto hit = previous.find(*id);
        if (hit == previous.end() || !EncodingChanged(*hit->second, element)) {
            continue;
        }
        // A value that showed fields and was emptied (its last field taken off) stays empty:
        // it draws and prints nothing until it is given a value, where a stand-in written
        // into a DataMatrix would be printed as a marking code.
        if (const std::string* value = Text(element, "barcodeValue"); value && value->empty())
            if (const std::string* was = Text(*hit->second, "barcodeValue");
                was && was->find('{') != std::string::npos) {
                // Going from "{a}" to "" ends here; going from "123" to "" goes on to the
                // validator.
                continue;
            }
        if (!DocumentFields::Templated(after, element)) {
            validator(element);
            continue;
        }
        if (!resolved) {
            // The clock is read once, so every barcode checked in this call is filled for the same
            // moment.
            resolved.emplace(DocumentFields::Resolve(after, PrintClock::Now()));
        }
        const JsonValue& shown = resolved->has_value() ? **resolved : after;
        // Stays on the unfilled element when the filled tree has no element with this id.
        const JsonValue* match = &element;
        if (const JsonValue::Array* list = ElementsOf(shown)) {
            for (const JsonValue& candidate : *list) {
                const std::string* other = Text(candidate, "id");
                if (other && *other == *id) {
                    match = &candidate;
                    break;
                }
            }
        }
        validator(*match);
    }
}

void EditableDocumentBase::RefuseOverLimit(const JsonValue& tree) {
    const JsonValue::Array* elements = ElementsOf(tree);
    if (!elements) {
        return;
    }
    // The sign is ignored and the limit itself is allowed: with a limit of 1000, -1000.5 is over
    // and 1000 is not. A missing or non-numeric member is never over.
    const auto over = [](const JsonValue& element, std::string_view key, double limit) {
        const JsonValue* v = element.Find(key);
        const std::optional<double> n = v && v->IsNumber() ? v->ToDouble() : std::nullopt;
        return n && std::fabs(*n) > limit;
    };
    for (const JsonValue& e : *elements) {
        if (!e.IsObject()) {
            continue;
        }
        using V = DocumentValues;
        // The first element over a limit decides the message, and within it place and size come
        // before font, spacing and line width.
        if (over(e, "xMM", V::kMaxPlaceMM) || over(e, "yMM", V::kMaxPlaceMM) ||
            over(e, "widthMM", V::kMaxPlaceMM) || over(e, "heightMM", V::kMaxPlaceMM)) {
            throw InvalidDataError("Положение и размер объекта: не больше 10 000 мм.");
        }
        if (over(e, "fontSizePt", V::kMaxFontSizePt)) {
            throw InvalidDataError("Размер шрифта: не больше 1000 пт.");
        }
        if (over(e, "lineSpacing", V::kMaxLineSpacing)) {
            throw InvalidDataError("Межстрочный интервал: не больше 1000.");
        }
        if (over(e, "lineWidthMM", V::kMaxLineWidthMM)) {
            throw InvalidDataError("Толщина линии: не больше 1000 мм.");
        }
    }
}

std::optional<std::string> EditableDocumentBase::RootText(const JsonValue* document,
                                                          std::string_view key) {
    if (!document) {
        return std::nullopt;
    }
    // Returns a copy, so the text stays valid after the document moves on to another tree.
    const std::string* text = Text(*document, key);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::string EditableDocumentBase::Digest(const JsonValue* document, bool dirty, size_t undo,
                                         size_t redo, const std::optional<Paths::Selection>& file) {
    // For a clean document without a file, with 2 undo steps and 0 redo steps, the hashed text is
    // the compact JSON followed by "False20".
    std::string text = document ? JsonWriter::Compact(*document) : "null";
    text += dirty ? "True" : "False";
    text += std::to_string(undo);
    text += std::to_string(redo);
    if (file) {
        text += file->Path;
    }
    return ValueRules::Hash(text);
}

EditableDocumentBase::ReadSnapshot EditableDocumentBase::Capture(const Paths::Selection& file) {
    file.Revalidate(false);
    // Tree and hash come from one read, so they describe the same content even if the file changes
    // afterwards.
    const std::string bytes = DocumentTarget::Read(file.Path);
    return ReadSnapshot{std::make_shared<const JsonValue>(DocumentCodec::Read(bytes)),
                        ValueRules::Hash(bytes)};
}

EditableDocumentBase::Published EditableDocumentBase::Publish(
    const Paths::Selection& destination, const DocumentTarget& target, const JsonValue& tree,
    const std::function<void()>& check, const std::optional<std::string>& newId,
    const IdentityCallback& identity, const IdentityCallback& abandoned) {
    const std::string bytes = ValueRules::WriteDocument(tree);
    DocumentPublication::BeforeReplace before;
    DocumentPublication::UncertainOutcome uncertain;
    // Without a new id both hooks stay empty, and the callbacks are not called even when given.
    if (newId && identity) {
        before = [&] { identity(*newId); };
    }
    if (newId && abandoned) {
        uncertain = [&](const std::optional<std::string>& found) {
            // Finding no id at all also differs from the new one, so it counts as abandoned.
            if (found != newId) {
                abandoned(*newId);
            }
        };
    }
    PublicationResult result =
        DocumentPublication::Publish(destination, target, bytes, check, before, uncertain);
    // FinishSave keeps this hash as the baseline that the next save to the same place is checked
    // against.
    return Published{std::move(result), ValueRules::Hash(bytes)};
}

std::string EditableDocumentBase::NewId() {
    return Guid::New().Hyphenated();
}

void EditableDocumentBase::NoDocument() {
    throw PraloError("NO_DOCUMENT", "");
}

// Raised by the check in Save when the tree, generation or version is no longer the one
// PrepareSave noted.
void EditableDocumentBase::ChangedDuringSave() {
    throw InvalidDataError("Документ изменился во время сохранения");
}

}  // namespace daduz
