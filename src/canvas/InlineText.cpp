/*
 * Supports typing in a text element in place, with data fields shown as chips written {name}.
 * TokenFor turns a dropped key into such a token and collects new fields in a pending list,
 * leaving the document untouched. While typing, FieldNames and ChipRanges find the chips, and
 * ChipKey, SnapCaret and InsertToken treat them as units in UTF-16 positions. At the end Checked
 * converts the text to UTF-8, FieldsKept drops pending fields whose token is gone, and ApplyDraft
 * writes the rest and the text into the tree.
 */
#include "canvas/InlineText.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/FieldRecords.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"

namespace daduz {

// Pending names are included, so a field dropped during this edit is recognised as a chip before
// the document has it. A null document gives the pending names alone.
std::set<std::u16string> InlineText::FieldNames(const JsonValue* document,
                                                const std::vector<JsonValue>& pending) {
    std::set<std::u16string> names;
    const auto add = [&](const JsonValue& field) {
        if (field.IsObject()) {
            names.insert(Utf8::ToUtf16(ValueRules::S(field, "name")));
        }
    };
    if (const JsonValue* fields = document ? document->Find("variables") : nullptr;
        fields && fields->IsArray()) {
        for (const JsonValue& f : fields->Items()) {
            add(f);
        }
    }
    for (const JsonValue& f : pending) {
        add(f);
    }
    return names;
}

namespace {

bool Control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { out.push_back(c); });
    return out;
}

std::string Joined(std::u32string_view cs) {
    std::string out;
    for (const char32_t c : cs) {
        Utf8::Append(out, c);
    }
    return out;
}

// The first `count` characters (code points) of UTF-8 text.
std::string Head(std::string_view text, size_t count) {
    const std::u32string cs = CodePoints(text);
    return Joined(std::u32string_view(cs).substr(0, count));
}

}  // namespace

InlineText::Token InlineText::TokenFor(const JsonValue* document, std::vector<JsonValue>& pending,
                                       std::string_view key, std::string_view sample) {
    if (!document) {
        return {};
    }
    // A key with this prefix creates no field: the result has no token, just the message.
    if (key.starts_with(kMarkingKey)) {
        return {std::nullopt, kMarkingOnMatrix};
    }
    // Saved and pending fields together, so lookups, unique names and the limit below take both
    // into account.
    std::vector<const JsonValue*> fields = DocumentFields::List(*document);
    for (const JsonValue& f : pending) {
        fields.push_back(&f);
    }
    const JsonValue* found = nullptr;
    std::optional<JsonValue> made;
    // Three forms of key: the prefix with "new:" and a kind makes a field, the prefix with an id
    // finds one, and a key without the prefix is a column name. An unknown kind or id ends in an
    // empty result.
    if (key.starts_with(kVariableKey)) {
        const std::string_view rest = key.substr(kVariableKey.size());
        if (rest.starts_with("new:")) {
            const std::string_view kind = rest.substr(4);
            const std::string_view caption = FieldRecords::Caption(kind);
            if (caption.empty()) {
                return {};
            }
            made = FieldRecords::New(kind, FieldRecords::UniqueName(fields, caption));
        } else {
            for (const JsonValue* f : fields) {
                if (ValueRules::S(*f, "id") == rest) {
                    found = f;
                    break;
                }
            }
        }
    } else {
        const std::u32string name = CodePoints(key);
        // The limit counts code points, not bytes, and a control character is refused before
        // anything is created.
        if (name.size() > 256 || std::any_of(name.begin(), name.end(), Control)) {
            throw InvalidDataError(kColumnNameBad);
        }
        for (const JsonValue* f : fields) {
            // The raw column name is compared, so dropping the same column twice reuses its field.
            if (DocumentFields::IsColumn(*f) && ValueRules::S(*f, "column") == key) {
                found = f;
                break;
            }
        }
        if (!found) {
            std::u32string base;
            for (const char32_t c : name) {
                // Braces mark the ends of a token in ChipRanges, so a field name must not contain
                // them.
                if (c != U'{' && c != U'}' && !Control(c)) {
                    base.push_back(c);
                }
            }
            std::string proposed = TextForms::TrimWhiteSpace(Joined(base));
            // The cut may end on a space, hence the second trim. A column named "{}" leaves
            // nothing and falls back to the default name below.
            if (CodePoints(proposed).size() > 37) {
                proposed = TextForms::TrimWhiteSpace(Head(proposed, 37));
            }
            if (proposed.empty()) {
                proposed = "Столбец";
            }
            made = FieldRecords::New("column", FieldRecords::UniqueName(fields, proposed));
            // Keeps the key as dropped, although the name was cleaned: "Цена {руб}" proposes the
            // name "Цена руб" but stays findable by its full column name.
            made->Set("column", JsonValue::String(std::string(key)));
            made->Set("sample", JsonValue::String(Head(sample, 1024)));
        }
    }
    if (made) {
        // Checked before the push, so a refused field leaves `pending` as it was.
        if (fields.size() >= DocumentFields::kMaxVariables) {
            throw InvalidDataError(FieldRecords::LimitText());
        }
        // The push may move the elements of `pending` and leave the pointers in `fields` dangling;
        // that is why `found` is taken afterwards and `fields` is not read again.
        pending.push_back(std::move(*made));
        found = &pending.back();
    }
    if (!found) {
        return {};
    }
    return {DocumentFields::Token(ValueRules::S(*found, "name")), std::nullopt};
}

// Ranges come in ascending order without overlap, include both braces and end one past the closing
// one.
std::vector<InlineText::Range> InlineText::ChipRanges(std::u16string_view text,
                                                      const std::set<std::u16string>& names) {
    std::vector<Range> out;
    size_t at = text.find(u'{');
    while (at != std::u16string_view::npos) {
        const size_t close = text.find(u'}', at + 1);
        // With no closing brace left, no later opening brace can have one either.
        if (close == std::u16string_view::npos) {
            break;
        }
        if (names.contains(std::u16string(text.substr(at + 1, close - at - 1)))) {
            out.push_back({int(at), int(close + 1)});
            at = text.find(u'{', close + 1);
        } else {
            // Tries the next opening brace, which may lie inside the failed stretch: in "{a{b}"
            // with b known, "a{b" fails and the chip is 2 to 5.
            at = text.find(u'{', at + 1);
        }
    }
    return out;
}

std::optional<InlineText::Edit> InlineText::ChipKey(std::u16string_view text, int s, int e,
                                                    Key key, bool modifiers,
                                                    const std::set<std::u16string>& names) {
    const std::vector<Range> chips = ChipRanges(text, names);
    // With a selection, or with no chips, there is no edit to report.
    if (chips.empty() || s != e) {
        return std::nullopt;
    }
    for (const Range& c : chips) {
        // Removes the whole chip and leaves the caret where it began: Backspace at 4 in "a{b}"
        // gives "a" with the caret at 1.
        const auto without = [&] {
            std::u16string t(text.substr(0, size_t(c.Start)));
            t.append(text.substr(size_t(c.End)));
            return Edit{t, c.Start};
        };
        switch (key) {
            case Key::Backspace:
                if (c.End == s) {
                    return without();
                }
                break;
            case Key::Delete:
                if (c.Start == s) {
                    return without();
                }
                break;
            case Key::Left:
                // Arrows jump over the chip with the text unchanged; with a modifier held they
                // give no edit.
                if (!modifiers && c.End == s) {
                    return Edit{std::u16string(text), c.Start};
                }
                break;
            case Key::Right:
                if (!modifiers && c.Start == s) {
                    return Edit{std::u16string(text), c.End};
                }
                break;
        }
    }
    return std::nullopt;
}

int InlineText::SnapCaret(int index, const std::vector<Range>& chips) {
    for (const Range& c : chips) {
        if (index > c.Start && index < c.End) {
            // The nearer edge wins and a tie goes to the start: in a chip from 2 to 6, index 4
            // goes to 2 and 5 goes to 6.
            return index - c.Start <= c.End - index ? c.Start : c.End;
        }
    }
    return index;
}

InlineText::Edit InlineText::InsertToken(std::u16string_view text, int s, int e,
                                         std::u16string_view token, std::optional<int> index) {
    const int length = int(text.size());
    int start, end;
    if (index) {
        // A given index inserts there and replaces nothing, whatever the selection is.
        start = end = std::min(std::max(*index, 0), length);
    } else {
        // The selection may run backwards: in "abc" with s = 3 and e = 1 the token replaces "bc".
        // The clamps below keep substr within the text.
        start = std::min(s, e);
        end = std::max(s, e);
    }
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    std::u16string out(text.substr(0, size_t(start)));
    out.append(token);
    out.append(text.substr(size_t(end)));
    return {out, start + int(token.size())};
}

InlineText::Placement InlineText::Place(const CanvasView& view, const JsonValue& e) {
    Placement p;
    const CanvasView::Point at = view.ToScreen(ValueRules::N(e, "xMM"), ValueRules::N(e, "yMM"));
    const double k = 96 / 25.4 * view.Zoom();
    p.X = at.X;
    p.Y = at.Y;
    // The smallest box is 20 × 18 px, so a tiny element or a low zoom still leaves room to type.
    // The font has no such limit: 12 pt at zoom 2 is 32 px.
    p.Width = std::max(ValueRules::N(e, "widthMM") * k, 20.0);
    p.Height = std::max(ValueRules::N(e, "heightMM") * k, 18.0);
    p.FontPx = ValueRules::N(e, "fontSizePt") * 96 / 72 * view.Zoom();
    p.Degrees = CanvasView::Rotation(e);
    const JsonValue* family = e.Find("fontFamily");
    p.Family = family && family->IsString() && !family->AsString().empty() ? family->AsString()
                                                                          : "Inter";
    p.Bold = AuthoringValues::Flag(e, "bold", false);
    p.Italic = AuthoringValues::Flag(e, "italic", false);
    p.Wraps = AuthoringValues::Flag(e, "wraps", true);
    return p;
}

std::string InlineText::Checked(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A high surrogate followed by a low one is a whole character, so both units are passed
        // over; a surrogate left alone is refused below, before the conversion to UTF-8.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Newline and tab are the two control characters let through; a carriage return is
            // refused.
            throw PraloError("TEXT_ENCODING", "Текст содержит неполный символ");
        } else if ((c < 0x20 && c != u'\n' && c != u'\t') || (c >= 0x7F && c < 0xA0)) {
            throw PraloError("TEXT_CONTROL", "Текст содержит управляющий символ");
        }
    }
    return Utf8::FromUtf16(text);
}

std::vector<JsonValue> InlineText::FieldsKept(const std::vector<JsonValue>& pending,
                                              std::string_view text) {
    std::vector<JsonValue> out;
    for (const JsonValue& f : pending) {
        // A field whose token the user deleted again is left out, so it does not reach the
        // document.
        if (text.find(DocumentFields::Token(ValueRules::S(f, "name"))) != std::string_view::npos) {
            out.push_back(f);
        }
    }
    return out;
}

void InlineText::ApplyDraft(JsonValue& tree, const std::string& id, const std::string& text,
                            const std::vector<JsonValue>& kept) {
    // A failure leaves the edit, and with it the fields added here, undone.
    if (!kept.empty()) {
        JsonValue* variables = tree.Find("variables");
        // A missing or malformed list is replaced with an empty array.
        if (!variables || !variables->IsArray()) {
            variables = &tree.Set("variables", JsonValue::MakeArray());
        }
        for (const JsonValue& f : kept) {
            // The same field may have joined the label meanwhile (a drop on another element
            // while this text was typed): the token names that one.
            const auto same = [&f](const JsonValue& v, const char* key) {
                const JsonValue* a = v.Find(key);
                const JsonValue* b = f.Find(key);
                // A key missing from both fields counts as equal, missing from one as different;
                // two fields without a column can thus still match.
                return a && b ? *a == *b : a == b;
            };
            const bool there = std::any_of(
                variables->Items().begin(), variables->Items().end(), [&same](const JsonValue& v) {
                    // The id is not compared, since the token in the text refers to the field by
                    // name.
                    return v.IsObject() && same(v, "name") && same(v, "kind") && same(v, "column");
                });
            if (!there) {
                variables->Push(f);
            }
        }
    }
    JsonValue* elements = tree.Find("elements");
    if (elements && elements->IsArray()) {
        for (JsonValue& e : elements->Items()) {
            // The kind is checked too: an element with this id that is not text must not receive
            // the draft.
            if (ElementOperations::IdOf(e) == id && ValueRules::S(e, "kind") == "text") {
                e.Set("text", JsonValue::String(text));
                return;
            }
        }
    }
    // Reached when no text element has the id, for example after it was deleted during typing. The
    // kept fields may already be in the tree, so the caller has to discard its changes.
    throw PraloError("STALE_TEXT", "");
}

}  // namespace daduz
