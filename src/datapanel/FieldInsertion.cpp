/*
 * Puts variable fields into a document's JSON tree, changes or deletes them, and keeps the tokens
 * in its elements in step. A field is an entry of "variables", but elements refer to it by a token
 * made from its name, not by its id, so a rename has to rewrite element values too. Menu offers
 * existing and new fields, NewField builds an entry, Insert places its token and adds the entry,
 * and Apply later stores an edited answer or a deletion. Insert and Apply work on the tree in
 * place and throw STALE_TEXT, before changing anything, when their target is no longer there.
 */
#include "datapanel/FieldInsertion.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/document/DocumentFields.h"
#include "core/document/FieldRecords.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

bool HasKind(const JsonValue& document, std::string_view kind) {
    for (const JsonValue* v : DocumentFields::List(document)) {
        if (ValueRules::S(*v, "kind") == kind)
            return true;
    }
    return false;
}

// The result points into the tree, so it must not be used after the elements array has changed.
// Entries that are not objects are skipped.
JsonValue* ElementById(JsonValue& tree, std::string_view id) {
    JsonValue* elements = tree.Find("elements");
    if (!elements || !elements->IsArray())
        return nullptr;
    for (JsonValue& e : elements->Items()) {
        if (e.IsObject() && ValueRules::S(e, "id") == id)
            return &e;
    }
    return nullptr;
}

// Inside "{…}": an opening brace before the position with no closing one between, and a
// closing one after it.
bool InsideToken(std::string_view text, size_t at) {
    // At position 0 there is nothing before the caret, and at - 1 would wrap; the next line
    // answers false for that case. In "a{b}c" positions 2 and 3 are inside, while 1, just before
    // the opening brace, and 4, just after the closing one, are not.
    const size_t open = text.rfind('{', at == 0 ? std::string_view::npos : at - 1);
    if (at == 0 || open == std::string_view::npos)
        return false;
    const size_t closeBefore = text.find('}', open);
    return closeBefore != std::string_view::npos && closeBefore >= at;
}

}  // namespace

// Gives a pointer into the kind table, not a copy, and null for an unknown kind, which callers
// must test.
const FieldInsertion::Kind* FieldInsertion::FindKind(std::string_view kind) {
    for (const Kind& k : FieldRecords::KindTable()) {
        if (k.Kind == kind)
            return &k;
    }
    return nullptr;
}

std::vector<FieldInsertion::MenuItem> FieldInsertion::Menu(const JsonValue& document, bool barcode) {
    std::vector<MenuItem> items;
    // The key's prefix tells the choices apart: "use:" carries the id of an existing field, "new:"
    // the kind of a field still to be created.
    for (const JsonValue* v : DocumentFields::List(document))
        items.push_back({"use:" + ValueRules::S(*v, "id"), ValueRules::S(*v, "name")});
    for (const Kind& k : FieldRecords::KindTable()) {
        if (k.Kind == "honestSign" && !barcode)
            continue;
        const bool present = HasKind(document, k.Kind);
        // A second print date or time is not offered, since the existing one is already in the
        // list under "use:". FieldChecks::DateKinds keeps the same rule for the dialog.
        if ((k.Kind == "printDate" || k.Kind == "printTime") && present)
            continue;
        std::string text(k.Title);
        // Once the kind is present the caption says "one more", except for a column, which keeps
        // its table title.
        if (present) {
            if (k.Kind == "counter")
                text = "Ещё один счётчик";
            else if (k.Kind == "honestSign")
                text = "Ещё один код «Честного знака»";
            else if (k.Kind != "column")
                text = "Ещё одно поле «" + std::string(k.DefaultName) + "»";
        }
        items.push_back({"new:" + std::string(k.Kind), std::move(text)});
    }
    return items;
}

// Only builds the field; the document gains it when it is passed to Insert as `add`. A kind
// missing from the table lends its own text as the proposed name.
JsonValue FieldInsertion::NewField(const JsonValue& document, std::string_view kind) {
    const Kind* k = FindKind(kind);
    const std::string_view proposed = k ? k->DefaultName : kind;
    return FieldRecords::New(kind, FieldRecords::UniqueName(DocumentFields::List(document), proposed));
}

// Passing the edited field's id keeps its own name out of the list, so that
// FieldChecks::NameProblem does not call an unchanged name a duplicate. An empty id leaves no
// field out.
std::vector<std::string> FieldInsertion::Names(const JsonValue& document, std::string_view exceptId) {
    std::vector<std::string> names;
    for (const JsonValue* v : DocumentFields::List(document)) {
        if (exceptId.empty() || ValueRules::S(*v, "id") != exceptId)
            names.push_back(ValueRules::S(*v, "name"));
    }
    return names;
}

std::vector<std::string> FieldInsertion::FieldKinds(const JsonValue& document) {
    std::vector<std::string> kinds;
    for (const JsonValue* v : DocumentFields::List(document))
        kinds.push_back(ValueRules::S(*v, "kind"));
    return kinds;
}

// An answer may ask for another kind instead of carrying a finished field. A kind that is not in
// the table is treated as no request.
std::optional<std::string> FieldInsertion::SwitchKind(const std::optional<JsonValue>& answer) {
    if (!answer || !answer->IsObject())
        return std::nullopt;
    const JsonValue* kind = answer->Find("switchKind");
    if (!kind || !kind->IsString() || !FindKind(kind->AsString()))
        return std::nullopt;
    return kind->AsString();
}

// A position is meaningful only in the exact text it was taken from, so a different document,
// generation, change count or element discards it. InsertIntoText then appends the token instead.
std::optional<int64_t> FieldInsertion::CaretFor(const std::optional<Caret>& caret,
                                                std::string_view documentId, int64_t generation,
                                                int64_t changes, std::string_view element) {
    if (!caret || caret->DocumentId != documentId || caret->Generation != generation ||
        caret->Changes != changes || caret->Element != element)
        return std::nullopt;
    return caret->Position;
}

std::string FieldInsertion::InsertIntoText(std::string_view text, std::string_view token,
                                           std::optional<int64_t> caret) {
    // The caret counts UTF-16 units while the text is UTF-8. A negative caret or one past the end
    // is not an error; it falls through to appending.
    if (caret && *caret >= 0 && static_cast<size_t>(*caret) <= Utf8::Utf16Length(text)) {
        const size_t units = static_cast<size_t>(*caret);
        // Converts units to a byte offset: in "Вес" caret 1 becomes byte 2, as each of these
        // letters takes two bytes.
        const size_t at = Utf8::Utf16Prefix(text, units);
        // A caret within a surrogate pair or a token would break either.
        if (Utf8::Utf16Length(text.substr(0, at)) == units && !InsideToken(text, at))
            return std::string(text.substr(0, at)) + std::string(token) + std::string(text.substr(at));
    }
    if (text.empty())
        return std::string(token);
    // The last code point decides: a no-break space counts as white space too.
    size_t last = text.size() - 1;
    // Continuation bytes have the form 10xxxxxx, so this walks back to the lead byte. A final
    // no-break space is C2 A0, and `last` moves from A0 to C2. The test for 0 stops the walk in
    // malformed text.
    while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80)
        --last;
    char32_t c = 0;
    // Bytes that cannot be decoded count as U+FFFD, which is not white space, so a space is put
    // before the token.
    if (Utf8::Decode(text, last, c) == 0)
        c = 0xFFFD;
    // "Вес " takes the token directly, while "Вес" gets a space first, so the token does not stick
    // to the word.
    if (TextScan::IsWhiteSpace(c))
        return std::string(text) + std::string(token);
    return std::string(text) + " " + std::string(token);
}

void FieldInsertion::Insert(JsonValue& tree, std::string_view elementId, std::string_view name,
                            const std::optional<JsonValue>& add, std::optional<int64_t> caret) {
    JsonValue* element = ElementById(tree, elementId);
    if (!element)
        throw PraloError("STALE_TEXT", "");
    // The slot is the member that may hold tokens; an element without one cannot take a field.
    const std::optional<std::string_view> slot = DocumentFields::Slot(*element);
    if (!slot)
        throw PraloError("STALE_TEXT", "");
    const std::string token = DocumentFields::Token(name);
    if (*slot == "barcodeValue") {
        // Templated is asked before the new field joins, so only the label's own tokens count.
        const bool templated = DocumentFields::Templated(tree, *element);
        const std::string value = ValueRules::S(*element, "barcodeValue");
        // The caret plays no part in a barcode. A value already made of a template gets the token
        // at its end, while a fixed value is replaced as a whole.
        element->Set("barcodeValue", JsonValue::String(templated ? value + token : token));
    } else {
        const std::string value = ValueRules::S(*element, "text");
        element->Set("text", JsonValue::String(InsertIntoText(value, token, caret)));
    }
    // The element is not touched past this point, so adding a member to the tree cannot upset the
    // pointer to it. Without `add` the token refers to a field already in the document.
    if (add) {
        JsonValue* variables = tree.Find("variables");
        if (!variables || !variables->IsArray())
            variables = &tree.Set("variables", JsonValue::MakeArray());
        variables->Push(*add);
    }
}

// A deletion request counts as a change without comparing; otherwise the answer must differ from
// the stored field in some member or value.
bool FieldInsertion::Changes(const JsonValue& stored, const JsonValue& answer) {
    const JsonValue* del = answer.IsObject() ? answer.Find("delete") : nullptr;
    if (del && del->IsBool() && del->AsBool())
        return true;
    return !JsonValue::DeepEquals(stored, answer);
}

const JsonValue* FieldInsertion::FindField(const JsonValue& document, std::string_view id) {
    for (const JsonValue* v : DocumentFields::List(document)) {
        if (ValueRules::S(*v, "id") == id)
            return v;
    }
    return nullptr;
}

FieldInsertion::Bound FieldInsertion::BoundFields(const JsonValue& document, std::string_view elementId) {
    Bound bound;
    const JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray())
        return bound;
    for (const JsonValue& e : elements->Items()) {
        if (!e.IsObject() || ValueRules::S(e, "id") != elementId)
            continue;
        const std::optional<std::string_view> slot = DocumentFields::Slot(e);
        // The first element with the id settles the answer; one that cannot hold tokens has no
        // bound fields.
        if (!slot)
            return bound;
        const std::string value = ValueRules::S(e, *slot);
        for (const JsonValue* v : DocumentFields::List(document)) {
            const std::string token = DocumentFields::Token(ValueRules::S(*v, "name"));
            // A field is bound when its token occurs anywhere in the value. OnlyToken is set when
            // the value is that token and nothing else, so a token followed by " кг" binds the
            // field but leaves OnlyToken false.
            if (value.find(token) != std::string::npos) {
                bound.Fields.push_back(ValueRules::S(*v, "id"));
                bound.OnlyToken = bound.OnlyToken || value == token;
            }
        }
        return bound;
    }
    return bound;
}

void FieldInsertion::Apply(JsonValue& tree, std::string_view fieldId, const JsonValue& answer) {
    JsonValue* variables = tree.Find("variables");
    if (!variables || !variables->IsArray())
        throw PraloError("STALE_TEXT", "");
    auto& items = variables->Items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const JsonValue& v) {
        return v.IsObject() && ValueRules::S(v, "id") == fieldId;
    });
    if (found == items.end())
        throw PraloError("STALE_TEXT", "");
    const JsonValue* del = answer.Find("delete");
    const bool deleting = del && del->IsBool() && del->AsBool();
    // The old name must be read before the entry is erased or overwritten, as the elements are
    // searched for its token afterwards.
    const std::string oldToken = DocumentFields::Token(ValueRules::S(*found, "name"));
    // An empty new token makes the replacement below cut the old one out; the text around it
    // stays, blanks included.
    const std::string newToken = deleting ? std::string() : DocumentFields::Token(ValueRules::S(answer, "name"));
    if (deleting)
        items.erase(found);
    else
        *found = answer;
    // An empty list is not kept in the document. `items` refers into the removed member, so
    // nothing below may use it.
    if (items.empty())
        tree.Remove("variables");
    // An edit that keeps the name, such as a new format, needs no change in the elements.
    if (oldToken == newToken)
        return;
    JsonValue* elements = tree.Find("elements");
    if (!elements || !elements->IsArray())
        return;
    for (JsonValue& e : elements->Items()) {
        if (!e.IsObject())
            continue;
        const std::optional<std::string_view> slot = DocumentFields::Slot(e);
        const JsonValue* value = slot ? e.Find(*slot) : nullptr;
        if (!value || !value->IsString() || value->AsString().find(oldToken) == std::string::npos)
            continue;
        const std::string key(*slot);
        // Replaces each occurrence, so an element that shows the field twice stays consistent. The
        // new text is complete before Set overwrites the member that `value` points to.
        e.Set(key, JsonValue::String(TextForms::ReplaceAll(value->AsString(), oldToken, newToken)));
    }
}

}  // namespace daduz
