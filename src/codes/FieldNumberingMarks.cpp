/*
 * Finds marking codes written straight into a label document, whether as a matrix element's value
 * or inside a picture, and builds a template in which each distinct code becomes a variable.
 * MatrixValues walks the document and hands every code to a visitor; the collecting overload,
 * HasMarks and MakeTemplate are built on it. Pictures are scanned through ImageMarks, whose memo
 * and reader are shared by the whole process. Template keeps one copy per document address, and
 * MakeTemplate files the replaced texts under the copy's address. Literal therefore has to be
 * given the very object Template returned, after that call.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "codes/FieldNumbering.h"
#include "codes/HonestPdfCodes.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/HexText.h"
#include "core/base/ImageHeader.h"
#include "core/base/Sha256.h"
#include "core/culture/PrintClock.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/MediaRules.h"
#include "core/json/SharedStringMemo.h"
#include "core/json/ValueRules.h"
#include "render/build/SceneConstruction.h"

namespace daduz {

namespace {

using Code = HonestCodeRules::Code;

constexpr std::string_view kOpenMark = DocumentFields::kOpenMark;
constexpr std::string_view kCloseMark = DocumentFields::kCloseMark;

bool Hidden(const JsonValue& element) { return AuthoringValues::Flag(element, "hidden", false); }

// An absent key and a value of another type both give null, so callers treat a malformed field as
// a missing one. The pointer leads into the object and lasts no longer than that value does.
const std::string* StringAt(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value && value->IsString() ? &value->AsString() : nullptr;
}

bool IsMatrix(const JsonValue& element) {
    const std::string* kind = StringAt(element, "kind");
    return kind && (*kind == "dataMatrix" || *kind == "gs1DataMatrix");
}

bool IsKind(const JsonValue& element, std::string_view kind) {
    const std::string* k = StringAt(element, "kind");
    return k && *k == kind;
}

// The pointers lead into the document itself, so they also serve as the identity of an element.
// Items that are not objects are skipped, and a document without an elements array gives an empty
// list.
std::vector<const JsonValue*> Elements(const JsonValue& document) {
    std::vector<const JsonValue*> out;
    const JsonValue* elements = document.IsObject() ? document.Find("elements") : nullptr;
    if (elements && elements->IsArray()) {
        for (const JsonValue& element : elements->Items()) {
            if (element.IsObject()) {
                out.push_back(&element);
            }
        }
    }
    return out;
}

std::string Unmarked(std::string text) {
    for (auto [mark, brace] : {std::pair{kOpenMark, "{"}, std::pair{kCloseMark, "}"}}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            text.replace(at, mark.size(), brace);
            // Steps past the one-character brace just written, so the search goes on behind it.
            ++at;
        }
    }
    return text;
}

// A visible label fill that lets nothing of the background through.
bool BackgroundCovered(const JsonValue& document) {
    for (const JsonValue* element : Elements(document)) {
        // The top byte has to be 0xFF: 0xFF102030 covers the background, 0x80102030 does not.
        if (IsKind(*element, "daduzFill") && !Hidden(*element) &&
            (MediaRules::Color(*element, "fill", 0) >> 24) == 0xFF) {
            return true;
        }
    }
    return false;
}

// State shared by all FieldNumbering objects. Lock is held just to copy or replace Reader; Reads
// is atomic, and Memo is used without taking Lock.
struct PictureScans {
    SharedStringMemo<std::vector<Code>> Memo{4096};
    std::mutex Lock;
    FieldNumbering::PictureReader Reader;
    std::atomic<int64_t> Reads{0};
};

PictureScans& Pictures() {
    static PictureScans cache;
    return cache;
}

std::vector<Code> ReadPicture(const std::string& text) {
    // The decoded size is known from the text's length before anything is decoded.
    if (text.size() / 4 * 3 > static_cast<size_t>(FieldNumbering::kPictureBytes) + 3) {
        throw InvalidDataError(std::string(FieldNumbering::kPictureUnread));
    }
    std::optional<std::vector<uint8_t>> bytes = Base64::Decode(text);
    if (!bytes) {
        throw InvalidDataError(std::string(FieldNumbering::kNotBase64));
    }
    // The estimate from the text's length counts padding as data and leaves three bytes of slack:
    // 8 characters count as 6 bytes but may hold 4. The real size is therefore checked again here.
    if (bytes->size() > static_cast<size_t>(FieldNumbering::kPictureBytes)) {
        throw InvalidDataError(std::string(FieldNumbering::kPictureUnread));
    }
    // The sides are checked from the header before the reader gets the bytes, so an oversized
    // picture is refused without a scan. A side equal to kPictureSide still passes.
    const std::optional<ImageHeader> header = ImageHeader::Read(*bytes);
    if (!header || header->Width < 1 || header->Height < 1 ||
        header->Width > FieldNumbering::kPictureSide ||
        header->Height > FieldNumbering::kPictureSide) {
        throw InvalidDataError(std::string(FieldNumbering::kPictureUnread));
    }
    FieldNumbering::PictureReader reader;
    {
        // The reader is copied under the lock and called after its release, so a long scan does
        // not hold up SetPictureReader or other scans.
        std::lock_guard guard(Pictures().Lock);
        reader = Pictures().Reader;
    }
    std::vector<Code> codes;
    const std::vector<std::string> symbols =
        reader ? reader(*bytes) : HonestPdfCodes::ReadPicture(*bytes).Texts;
    // Symbols that OutputCode does not accept are dropped, so a picture holding some other barcode
    // gives an empty list, not an error.
    for (const std::string& symbol : symbols) {
        if (std::optional<Code> code = HonestCodeRules::OutputCode(symbol)) {
            codes.push_back(std::move(*code));
        }
    }
    return codes;
}

// The scene refuses a label of more pictures than it draws, but only after decoding them;
// scanning each for codes first made a label of hundreds of pictures take seconds to refuse.
// Their count alone is told here, as the scene counts them (the background and every
// picture, hidden ones too); their decoded sizes stay the scene's to judge.
void WithinPictureLimits(const JsonValue& document) {
    size_t pictures = ValueRules::Present(document, "backgroundImageBase64") ? 1 : 0;
    for (const JsonValue* element : Elements(document)) {
        if (IsKind(*element, "image")) {
            ++pictures;
        }
    }
    // A count equal to the limit passes.
    if (pictures > SceneConstruction::kPictureLimit) {
        throw PraloError("IMAGE_DOCUMENT_LIMIT", "");
    }
}

// The id of a code's variable when the code stands in a picture: a GUID of the SHA-256 of
// the picture owner's id and the code's key, in the usual GUID byte layout.
std::string PictureVariableId(const JsonValue& object, const Code& code) {
    const std::string* id = StringAt(object, "id");
    // An object without an id counts as having an empty one. The same owner id and code key give
    // the same variable id on every run.
    std::string digest = Sha256::Hex((id ? *id : std::string()) + "/" + code.Key());
    auto byte = [&](int i) { return digest.substr(static_cast<size_t>(i) * 2, 2); };
    std::string out;
    // The first three groups are written with their bytes reversed and the rest in order: a digest
    // starting 0011223344556677 begins the id with 33221100-5544-7766. Of the 32 digest bytes the
    // first 16 are used.
    for (int i : {3, 2, 1, 0}) out += byte(i);
    out += '-';
    for (int i : {5, 4}) out += byte(i);
    out += '-';
    for (int i : {7, 6}) out += byte(i);
    out += '-';
    for (int i : {8, 9}) out += byte(i);
    out += '-';
    for (int i = 10; i < 16; ++i) out += byte(i);
    return out;
}

// A 29-character code without GS is a pack code and is printed as plain DataMatrix;
// every other code needs GS1 DataMatrix.
bool KindFits(const JsonValue& element, const std::string& text) {
    // Both conditions count: a 29-character text that does contain kGs still asks for
    // gs1DataMatrix.
    const bool pack = text.size() == 29 && text.find(HonestCodeRules::kGs) == std::string::npos;
    return IsKind(element, pack ? "dataMatrix" : "gs1DataMatrix");
}

}  // namespace

// The visitor returns true to go on and false to stop. The result is true when the visitor stopped
// the walk, and false when the walk ran to its end or the document is no object. The background
// comes first, then the elements in document order. An unreadable picture throws out of the walk.
bool FieldNumbering::MatrixValues(const JsonValue& document,
                                  const std::function<bool(const WrittenCode&)>& visit) {
    if (!document.IsObject()) {
        return false;
    }
    WithinPictureLimits(document);
    // Copies of one picture that do not share their text (pasted, or read from a file) are
    // still scanned once.
    std::map<std::string_view, std::vector<Code>> scanned;
    const auto marksOf = [&](const JsonValue& picture) {
        // The map's keys are views of text inside the document, so the visitor must not change the
        // document during the walk.
        const std::string_view text = picture.AsString();
        auto it = scanned.find(text);
        if (it == scanned.end()) {
            it = scanned.emplace(text, ImageMarks(picture)).first;
        }
        // Returned by value: the loops below move codes out of the list they get, and the stored
        // list has to stay whole for the next copy of the picture.
        return it->second;
    };
    const JsonValue* background = document.Find("backgroundImageBase64");
    if (background && background->IsString() && !background->AsString().empty() &&
        !BackgroundCovered(document)) {
        for (Code& code : marksOf(*background)) {
            // A background code names the document itself as its object; MakeTemplate recognises
            // it by that address.
            if (!visit(WrittenCode{&document, std::move(code)})) {
                return true;
            }
        }
    }
    for (const JsonValue* element : Elements(document)) {
        if (Hidden(*element)) {
            continue;
        }
        if (IsKind(*element, "image")) {
            const JsonValue* picture = element->Find("imageBase64");
            if (picture && picture->IsString() && !picture->AsString().empty()) {
                for (Code& code : marksOf(*picture)) {
                    if (!visit(WrittenCode{element, std::move(code)})) {
                        return true;
                    }
                }
            }
        } else if (IsMatrix(*element)) {
            const std::string* value = StringAt(*element, "barcodeValue");
            // A value holding a variable's token is no written-in code (no code has braces);
            // telling so here spares the rules a failed parse on every label of a run.
            if (!value || value->find('{') != std::string::npos) {
                continue;
            }
            // Marks are turned back into braces after the test for a token. In the other order a
            // marked brace would be taken for the start of a variable.
            if (std::optional<Code> code = HonestCodeRules::OutputCode(Unmarked(*value))) {
                if (!visit(WrittenCode{element, std::move(*code)})) {
                    return true;
                }
            }
        }
    }
    return false;
}

// A code that stands in several places is listed once for each, which MakeTemplate needs to reach
// every element that carries it.
std::vector<FieldNumbering::WrittenCode> FieldNumbering::MatrixValues(const JsonValue& document) {
    std::vector<WrittenCode> out;
    MatrixValues(document, [&](const WrittenCode& code) {
        out.push_back(code);
        return true;
    });
    return out;
}

// Looks in the memo first and scans on a miss. A picture that fails throws before Put, so its
// failure is not remembered and the next call scans it again. An empty list is a result like any
// other and is remembered.
std::vector<Code> FieldNumbering::ImageMarks(const JsonValue& base64) {
    const JsonString& text = base64.SharedString();
    PictureScans& cache = Pictures();
    if (std::optional<std::vector<Code>> known = cache.Memo.Find(text)) {
        return std::move(*known);
    }
    // Counted before the scan, so failed reads are included and memo hits are not.
    ++cache.Reads;
    std::vector<Code> codes = ReadPicture(*text);
    cache.Memo.Put(text, codes);
    return codes;
}

// An empty reader brings back HonestPdfCodes::ReadPicture. Lists already in the memo stay as the
// earlier reader gave them.
void FieldNumbering::SetPictureReader(PictureReader reader) {
    std::lock_guard guard(Pictures().Lock);
    Pictures().Reader = std::move(reader);
}

int64_t FieldNumbering::PictureReads() { return Pictures().Reads.load(); }

// Tells whether a visible matrix takes its value from a variable other than a marking code. Such a
// value can turn out to be a code once it is filled in, which is why HasMarks asks.
bool FieldNumbering::VariableMatrix(const JsonValue& document) {
    std::vector<std::string> tokens;
    for (const JsonValue* field : DocumentFields::List(document)) {
        if (!DocumentFields::IsHonestSign(*field)) {
            tokens.push_back(DocumentFields::Token(ValueRules::S(*field, "name")));
        }
    }
    if (tokens.empty()) {
        return false;
    }
    for (const JsonValue* element : Elements(document)) {
        if (!IsMatrix(*element) || Hidden(*element)) {
            continue;
        }
        const std::string* value = StringAt(*element, "barcodeValue");
        if (value && std::any_of(tokens.begin(), tokens.end(), [&](const std::string& token) {
                return value->find(token) != std::string::npos;
            })) {
            return true;
        }
    }
    return false;
}

// Gives the visible elements whose slot holds the variable's token, after making sure that all of
// them are matrices. An empty result means that the variable is placed nowhere and does not
// require a matrix.
std::vector<const JsonValue*> FieldNumbering::VisibleMatrices(const JsonValue& document,
                                                              const JsonValue& variable) {
    const std::string token = DocumentFields::Token(ValueRules::S(variable, "name"));
    bool bound = false;
    std::vector<const JsonValue*> visible;
    for (const JsonValue* element : Elements(document)) {
        const std::optional<std::string_view> slot = DocumentFields::Slot(*element);
        const std::string* value = slot ? StringAt(*element, *slot) : nullptr;
        if (!value || value->find(token) == std::string::npos) {
            continue;
        }
        bound = true;
        if (!Hidden(*element)) {
            visible.push_back(element);
        }
    }
    // A token found in hidden elements alone is an error even without requiredMatrix, because the
    // code would be used and never printed.
    if (visible.empty() && (bound || AuthoringValues::Flag(variable, "requiredMatrix", false))) {
        throw InvalidDataError(std::string(kNoMatrix));
    }
    for (const JsonValue* element : visible) {
        if (!IsMatrix(*element)) {
            throw InvalidDataError(std::string(kNoMatrix));
        }
    }
    return visible;
}

// The cheap tests come first: declared variables, then written codes. Resolving the whole document
// is left for when a matrix depends on ordinary variables.
bool FieldNumbering::HasMarks(const JsonValue& document) {
    for (const JsonValue* field : DocumentFields::List(document)) {
        if (DocumentFields::IsHonestSign(*field)) {
            return true;
        }
    }
    const auto any = [](const JsonValue& doc) {
        // The visitor stops at the first code, so a true result means that one was found.
        return MatrixValues(doc, [](const WrittenCode&) { return false; });
    };
    if (any(document)) {
        return true;
    }
    if (!VariableMatrix(document)) {
        return false;
    }
    const std::optional<JsonValue> baked = DocumentFields::Resolve(document, PrintClock::Now());
    return baked && any(*baked);
}

// The cache goes by the document's address, so the document must stay in place and unchanged while
// this object serves it. A document without written codes is returned as it is and not cached, so
// each call walks it again.
const JsonValue& FieldNumbering::Template(const JsonValue& document) {
    if (auto it = templates_.find(&document); it != templates_.end()) {
        return *it->second;
    }
    std::unique_ptr<JsonValue> templ = MakeTemplate(document);
    if (!templ) {
        return document;
    }
    return *templates_.emplace(&document, std::move(templ)).first->second;
}

std::unique_ptr<JsonValue> FieldNumbering::MakeTemplate(const JsonValue& document) {
    std::vector<WrittenCode> written = MatrixValues(document);
    if (written.empty()) {
        return nullptr;
    }
    // The codes in `written` still point into the original document, while the changes go into
    // this copy. Elements are matched between the two by id through byId, where emplace keeps the
    // first element of a repeated id.
    auto copy = std::make_unique<JsonValue>(document);
    JsonValue* variables = copy->Find("variables");
    if (!variables || !variables->IsArray()) {
        variables = &copy->Set("variables", JsonValue::MakeArray());
    }
    std::map<std::string, JsonValue*, std::less<>> byId;
    if (JsonValue* elements = copy->Find("elements"); elements && elements->IsArray()) {
        for (JsonValue& element : elements->Items()) {
            if (const std::string* id = element.IsObject() ? StringAt(element, "id") : nullptr) {
                byId.emplace(*id, &element);
            }
        }
    }
    std::set<std::string, std::less<>> done;
    for (const WrittenCode& first : written) {
        // One variable per distinct text: a code standing in two elements is handled at its first
        // place and skipped at the second.
        if (!done.insert(first.Code.Text).second) {
            continue;
        }
        const bool inPicture = first.Object == &document || IsKind(*first.Object, "image");
        // A matrix lends the variable its own id, so element "m1" gets the name "КМ m1". Because
        // the background is walked first, a code found both there and in a matrix takes the
        // picture id.
        const std::string id = inPicture ? PictureVariableId(*first.Object, first.Code)
                                         : ValueRules::S(*first.Object, "id");
        const std::string name = "КМ " + id;
        for (const WrittenCode& pair : written) {
            // Pictures keep their content, since there is no text in them to replace; their codes
            // just gain a variable.
            if (pair.Code.Text != first.Code.Text || pair.Object == &document ||
                IsKind(*pair.Object, "image")) {
                continue;
            }
            if (!KindFits(*pair.Object, pair.Code.Text)) {
                throw InvalidDataError(std::string(kWrongMatrix));
            }
            if (auto target = byId.find(ValueRules::S(*pair.Object, "id")); target != byId.end()) {
                target->second->Set("barcodeValue", JsonValue::String(DocumentFields::Token(name)));
            }
        }
        JsonValue variable = JsonValue::MakeObject();
        variable.Set("kind", JsonValue::String("honestSign"));
        variable.Set("id", JsonValue::String(id));
        variable.Set("name", JsonValue::String(name));
        variable.Set("gtin", JsonValue::String(first.Code.Gtin));
        variables->Push(std::move(variable));
        // The copy is later handed on by unique_ptr, so its address, half of this key, is still
        // right when Literal looks it up.
        literals_.insert_or_assign(std::pair{copy.get(), id}, first.Code.Text);
    }
    return copy;
}

std::optional<std::string> FieldNumbering::Literal(const JsonValue& templ,
                                                   const std::string& id) const {
    // Spares building a key, with its copy of the id, when no document had written codes.
    if (literals_.empty()) {
        return std::nullopt;
    }
    auto it = literals_.find(std::pair{&templ, id});
    if (it == literals_.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace daduz
