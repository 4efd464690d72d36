/*
 * Turns label elements into a clipboard payload and back, and fits a payload into another
 * document. Encode builds the JSON and runs it through Read, so what it returns has passed the
 * same checks as a paste. Decode is the one gate for incoming text: it checks size, syntax and
 * shape, then validates the content as a whole label. Plan starts from the decoded label, settles
 * variable names first, then rewrites the elements, and touches the target document last.
 */
#include "editor/ObjectClipboard.h"

#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/document/CompleteValues.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonLength.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "editor/ElementOperations.h"

namespace daduz {

namespace {

constexpr const char* kTooLarge = "Слишком много данных";
constexpr const char* kRepeated = "Повторное поле в буфере объектов.";
constexpr const char* kNotObject = "Неподдерживаемый буфер объектов.";
constexpr const char* kUnsupported = "В буфере нет поддерживаемых объектов Daduz Dorvane.";
constexpr const char* kUnused = "В буфере есть поле без объекта.";
constexpr const char* kNothing = "Нет выбранных объектов.";
// A copy of more than a paste takes is told as such, not as a clipboard without objects.
constexpr const char* kTooMany = "За один раз можно скопировать не больше 256 объектов.";

// A variable name of 40 UTF-16 units takes at most 120 bytes of UTF-8.
constexpr size_t kMaxNameBytes = ObjectClipboard::kMaxVariableName * 3;

// The view points into the element's own string, so it must not be used after that text is changed
// or the element is gone. An element without a text slot gives an empty view, which holds no
// token.
std::string_view SlotText(const JsonValue& element) {
    if (!element.IsObject()) {
        return {};
    }
    const auto slot = DocumentFields::Slot(element);
    const JsonValue* text = slot ? element.Find(*slot) : nullptr;
    return text && text->IsString() ? std::string_view(text->AsString()) : std::string_view();
}

// Null when the variable is not an object or its name is not a string; otherwise the pointer lives
// as long as the variable.
const std::string* NameOf(const JsonValue& variable) {
    const JsonValue* name = variable.IsObject() ? variable.Find("name") : nullptr;
    return name && name->IsString() ? &name->AsString() : nullptr;
}

std::string NewId() {
    return Guid::New().Hyphenated();
}

// The names n whose token "{n}" occurs in the texts, for names without braces (every
// valid variable name). Built once per plan, so finding a free name costs a look-up per
// candidate rather than a pass over every text: a pasted text may hold "{x (2)}" to
// "{x (400000)}".
class TokenNames {
  public:
    // Scans from brace to brace, and a second opening brace restarts the name. In "{a{b}" the scan
    // moves from the first brace to the second and records only "b", which is also the only whole
    // token a search would find there.
    void Add(std::string_view text) {
        size_t open = text.find('{');
        while (open != std::string_view::npos) {
            const size_t next = text.find_first_of("{}", open + 1);
            if (next == std::string_view::npos) {
                return;
            }
            if (text[next] == '{') {
                open = next;
                continue;
            }
            // A longer name can't equal a valid variable name, so leaving it out loses nothing and
            // keeps the set small.
            if (next - open - 1 <= kMaxNameBytes) {
                names_.emplace(text.substr(open + 1, next - open - 1));
            }
            open = text.find('{', next + 1);
        }
    }
    bool Has(const std::string& name) const { return names_.contains(name); }

  private:
    std::unordered_set<std::string> names_;
};

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// "name (k)" within 40 UTF-16 units: the name is cut (never between the halves of a
// surrogate pair) and loses its trailing white space.
std::string Variant(const std::string& name, int64_t k) {
    // The suffix is plain ASCII, so its byte count is also its count of UTF-16 units. For k = 2 it
    // is " (2)", 4 units, which leaves room for 36 units of the name.
    const std::string suffix = " (" + std::to_string(k) + ")";
    std::u16string units = Utf8::ToUtf16(name);
    const size_t room = ObjectClipboard::kMaxVariableName > suffix.size()
                            ? ObjectClipboard::kMaxVariableName - suffix.size()
                            : 0;
    if (units.size() > room) {
        size_t cut = room;
        // A high surrogate in the last kept place would lose its other half, so the cut moves back
        // by one and the whole pair goes.
        if (cut > 0 && IsHighSurrogate(units[cut - 1])) {
            --cut;
        }
        units.resize(cut);
    }
    while (!units.empty() && TextScan::IsWhiteSpace(units.back())) {
        units.pop_back();
    }
    return Utf8::FromUtf16(units) + suffix;
}

}  // namespace

bool ObjectClipboard::Uses(const std::vector<JsonValue>& elements, std::string_view name) {
    const std::string token = DocumentFields::Token(name);
    for (const JsonValue& element : elements) {
        if (SlotText(element).find(token) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::string ObjectClipboard::Encode(const std::vector<JsonValue>& elements,
                                    const JsonValue* document) {
    if (elements.empty()) {
        throw InvalidDataError(kNothing);
    }
    if (elements.size() > kMaxElements) {
        throw InvalidDataError(kTooMany);
    }
    JsonValue root = JsonValue::MakeObject();
    root.Set("format", JsonValue::String(std::string(kFormat)));
    // The version depends on whether a document was given, not on whether variables were found:
    // version 2 may carry an empty "variables" array, and Decode still expects that field.
    root.Set("version", JsonValue::Integer(document ? 2 : 1));
    root.Set("elements", JsonValue::MakeArray(elements));
    if (document) {
        JsonValue::Array used;
        for (const JsonValue* variable : DocumentFields::List(*document)) {
            const std::string* name = NameOf(*variable);
            if (name && Uses(elements, *name)) {
                used.push_back(*variable);
            }
        }
        root.Set("variables", JsonValue::MakeArray(std::move(used)));
    }
    // Measured before the text is made: a selection of large pictures is refused without
    // building a payload many times the limit.
    if (JsonLength::Compact(root) > kMaxBytes) {
        throw InvalidDataError(kTooLarge);
    }
    std::string payload = JsonWriter::Compact(root);
    // The result is dropped; the call is here for its exceptions, so elements that could not be
    // pasted are refused at copy time.
    Read(payload);
    return payload;
}

std::vector<JsonValue> ObjectClipboard::Read(std::string_view payload) {
    JsonValue document = Decode(payload);
    return std::move(document.Find("elements")->Items());
}

JsonValue ObjectClipboard::Decode(std::string_view payload) {
    // Checked before parsing, so an oversized payload costs no parse.
    if (payload.size() > kMaxBytes) {
        throw InvalidDataError(kTooLarge);
    }
    JsonReader::Options options;
    options.maxDepth = kMaxDepth;
    JsonValue root = JsonReader::Parse(payload, options);
    // Runs before the first Find, so no lookup below depends on which of two equal keys it meets.
    StrictJson::RejectDuplicateKeys(root, [](const std::string&) {
        return std::make_exception_ptr(InvalidDataError(kRepeated));
    });
    if (!root.IsObject()) {
        throw InvalidDataError(kNotObject);
    }
    const JsonValue* format = root.Find("format");
    const JsonValue* version = root.Find("version");
    const JsonValue* elements = root.Find("elements");
    const JsonValue* variables = root.Find("variables");
    // A missing, non-numeric or unconvertible version becomes 0, which matches neither accepted
    // version.
    const int64_t number = version && version->IsNumber() ? version->ToInt64().value_or(0) : 0;
    // The exact field counts refuse extra fields: three for version 1, four with "variables" for
    // version 2. A version 1 payload that carries variables is therefore refused too.
    const bool known = format && format->IsString() && format->AsString() == kFormat && elements &&
                       elements->IsArray() && elements->Size() >= 1 &&
                       elements->Size() <= kMaxElements &&
                       ((number == 1 && root.Size() == 3) ||
                        (number == 2 && root.Size() == 4 && variables && variables->IsArray()));
    if (!known) {
        throw InvalidDataError(kUnsupported);
    }

    // The label a pasted payload is checked in.
    JsonValue document = ElementOperations::Blank(kBlankSideMM, kBlankSideMM);
    document.Set("elements", *elements);
    if (number == 2) {
        // More variables than a label may hold fail validation below; the check is bounded
        // so that a payload of many tiny variables cannot make it scan the texts for each.
        if (variables->Size() <= DocumentFields::kMaxVariables) {
            // Each variable must occur as a token in some element's text, so a paste can't bring
            // in variables that nothing pasted uses.
            for (const JsonValue& variable : variables->Items()) {
                const std::string* name = NameOf(variable);
                if (!name || !Uses(elements->Items(), *name)) {
                    throw InvalidDataError(kUnused);
                }
            }
        }
        document.Set("variables", *variables);
    }
    CompleteValues::Validate(document);
    return document;
}

std::vector<JsonValue> ObjectClipboard::Plan(std::string_view payload, JsonValue& document,
                                             double offsetMM) {
    JsonValue clip = Decode(payload);
    JsonValue::Array& pasted = clip.Find("elements")->Items();

    // Names already taken, with their variables. Names given out below are added too, so two
    // pasted variables can't end up with the same one.
    std::unordered_map<std::string, JsonValue> existing;
    for (const JsonValue* variable : DocumentFields::List(document)) {
        if (const std::string* name = NameOf(*variable)) {
            existing.emplace(*name, *variable);
        }
    }
    // Tokens count even where the document has no such variable: adding one under that name would
    // bind text that was unbound before.
    TokenNames inDocument;
    if (const JsonValue* elements = document.Find("elements"); elements && elements->IsArray()) {
        for (const JsonValue& element : elements->Items()) {
            inDocument.Add(SlotText(element));
        }
    }
    TokenNames inClip;
    for (const JsonValue& element : pasted) {
        inClip.Add(SlotText(element));
    }

    // New variables wait here until the end, so an exception on the way leaves the document as it
    // was.
    JsonValue::Array added;
    DocumentFields::ValueMap renames;
    for (const JsonValue* variable : DocumentFields::List(clip)) {
        const std::string& name = *NameOf(*variable);  // validated
        if (auto it = existing.find(name); it != existing.end()) {
            // Compared with the id set aside: the copy takes over the document's id, or loses its
            // own if the document's variable has none. If all else is equal, the pasted text
            // simply uses the existing variable.
            JsonValue same = *variable;
            if (const JsonValue* id = it->second.Find("id")) {
                same.Set("id", *id);
            } else {
                same.Remove("id");
            }
            if (same == it->second) {
                continue;  // the document already has it
            }
        }
        std::string candidate = name;
        // Tries the plain name, then numbered ones. If the document has a different "x" and a text
        // with "{x (2)}", then "x" and "x (2)" are both refused and "x (3)" is taken.
        for (int64_t k = 2;; ++k) {
            // A pasted variable's own name naturally occurs in the pasted texts, so only numbered
            // names are checked against them. Otherwise a new name could capture a token that
            // belongs to something else in the clip.
            if (!existing.contains(candidate) && !inDocument.Has(candidate) &&
                (candidate == name || !inClip.Has(candidate))) {
                break;
            }
            candidate = Variant(name, k);
        }
        JsonValue copy = *variable;
        copy.Set("id", JsonValue::String(NewId()));
        copy.Set("name", JsonValue::String(candidate));
        existing.emplace(candidate, copy);
        // Only changed names are listed. The value is a whole token, braces included, so "{x}" in
        // a pasted text becomes "{x (2)}".
        if (candidate != name) {
            renames[name] = DocumentFields::Token(candidate);
        }
        added.push_back(std::move(copy));
    }

    std::unordered_map<std::string, std::string> groups;
    for (JsonValue& element : pasted) {
        // Runs after all names are settled, with the full set of renames for each text.
        if (const auto slot = DocumentFields::Slot(element); slot && !renames.empty()) {
            JsonValue* text = element.Find(*slot);
            if (text && text->IsString()) {
                *text = JsonValue::String(DocumentFields::Fill(text->AsString(), renames));
            }
        }
        element.Set("id", JsonValue::String(NewId()));
        // A coordinate that is absent or not a number is left alone.
        for (const char* key : {"xMM", "yMM"}) {
            JsonValue* value = element.Find(key);
            if (value && value->IsNumber()) {
                *value = JsonValue::Number(value->ToDouble().value_or(0) + offsetMM);
            }
        }
        if (JsonValue* group = element.Find("groupID"); group && !group->IsNull()) {
            // Keyed by the group value's JSON text, so equal old groups share one new id. Elements
            // in groups "a", "a", "b" get two new ids, the first two the same one; a null or
            // absent group stays as it is.
            auto [it, fresh] = groups.try_emplace(JsonWriter::Compact(*group));
            if (fresh) {
                it->second = NewId();
            }
            *group = JsonValue::String(it->second);
        }
    }

    // The document changes only now, when nothing can fail any more.
    if (!added.empty()) {
        JsonValue* variables = document.Find("variables");
        // A document without variables, or with null there, gets an empty array first.
        if (!variables || variables->IsNull()) {
            variables = &document.Set("variables", JsonValue::MakeArray());
        }
        for (JsonValue& variable : added) {
            variables->Push(std::move(variable));
        }
    }
    // The elements are only returned; adding them to the document is left to the caller, while the
    // variables are already in.
    return std::move(pasted);
}

}  // namespace daduz
