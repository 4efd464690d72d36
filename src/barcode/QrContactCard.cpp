// Contact cards (vCard, RFC 6350) of the QR templates: reading and in-place writing.
#include <algorithm>
#include <set>

#include "barcode/QrTemplates.h"
#include "barcode/QrText.h"
#include "core/base/TextForms.h"

namespace daduz {

namespace {

using T = QrText;
using Values = QrTemplates::Values;

bool Has(const Values& values, std::string_view key) {
    return values.find(key) != values.end();
}

std::string Get(const Values& values, std::string_view key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (true) {
        const size_t at = text.find(separator, pos);
        out.emplace_back(text.substr(pos, at - pos));
        if (at == std::string_view::npos) {
            return out;
        }
        pos = at + separator.size();
    }
}

// The property name of a tag: the last "."-separated segment of its first part.
std::string Property(std::string_view tag) {
    // CardTagParts returns at least one part even for an empty tag, so front() is valid.
    // "item1.tel;TYPE=CELL" has the first part "item1.tel" and gives "TEL".
    const auto parts = QrTemplates::CardTagParts(tag);
    const std::string& first = parts.front();
    const size_t dot = first.rfind('.');
    return T::AsciiUpper(dot == std::string::npos ? first : first.substr(dot + 1));
}

// The prefix keeps its dot, so "item1.N" gives "item1." and a property name can be appended
// directly; a tag without a dot gives an empty string. Upper case is for comparing, the original
// case for writing a new tag.
std::string Group(std::string_view tag, bool upper) {
    const std::string first = QrTemplates::CardTagParts(tag).front();
    const size_t dot = first.rfind('.');
    const std::string group = dot == std::string::npos ? "" : first.substr(0, dot + 1);
    return upper ? T::AsciiUpper(group) : group;
}

// Components the card left out read as empty, so callers need no length check.
std::string Component(const std::vector<std::string>& parts, size_t i) {
    return i < parts.size() ? QrTemplates::CardUnescape(parts[i]) : std::string();
}

// The keys run "phone", "phone1", "phone2", which lets the first phone of a card share its key
// with the phone field of the contact template.
std::string PhoneKey(size_t n) {
    return n == 0 ? "phone" : "phone" + std::to_string(n);
}

// The lines of a card being written. Lines inserted before the last line move every
// later line down; indices read from the card are adjusted so that they keep naming the
// lines they were read from.
class CardLines {
  public:
    explicit CardLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    // Finds where the line recorded under key + ".line" is now, or nullopt when the property has
    // no line in the card.
    std::optional<size_t> Index(const Values& values, const std::string& key) const {
        auto it = values.find(key + ".line");
        if (it == values.end()) {
            return std::nullopt;
        }
        size_t index = 0;
        for (char c : it->second) {
            // The size test runs before the multiplication, so a long digit string ends here
            // instead of overflowing index.
            if (c < '0' || c > '9' || index > lines_.size()) {
                return std::nullopt;
            }
            index = index * 10 + static_cast<size_t>(c - '0');
        }
        if (it->second.empty()) {
            return std::nullopt;
        }
        // Insertions are replayed in the order they happened, since a later position already
        // counts the earlier ones. With one line inserted at 4, a stored 4 becomes 5 while 3
        // stays.
        for (size_t at : inserted_) {
            if (index >= at) {
                ++index;
            }
        }
        return index < lines_.size() ? std::optional<size_t>(index) : std::nullopt;
    }

    // An existing line keeps its own tag, with group and parameters, and gets a new value; the tag
    // argument serves for a line that has to be inserted. An empty value inserts nothing.
    void Write(const Values& values, const std::string& key, std::string_view tag,
               const std::string& value) {
        if (const auto i = Index(values, key)) {
            // The line is blanked and not erased, because erasing would shift the later lines and
            // make their stored indices wrong. Text drops the blanks.
            lines_[*i] = value.empty() ? "" : QrTemplates::CardLine(lines_[*i]).first + ":" + value;
            return;
        }
        if (value.empty()) {
            return;
        }
        // The last line of a card is END:VCARD, so new properties land before it in the order of
        // the Write calls.
        const size_t at = lines_.empty() ? 0 : lines_.size() - 1;
        lines_.insert(lines_.begin() + static_cast<long>(at), std::string(tag) + ":" + value);
        inserted_.push_back(at);
    }

    std::string Text() const {
        std::vector<std::string> kept;
        std::copy_if(lines_.begin(), lines_.end(), std::back_inserter(kept),
                     [](const std::string& l) { return !l.empty(); });
        return Join(kept, "\r\n");
    }

  private:
    std::vector<std::string> lines_;
    std::vector<size_t> inserted_;
};

}  // namespace

// Splits at the first colon outside double quotes, so TEL;X="a:b":123 gives the tag TEL;X="a:b"
// and the value 123. A line without such a colon, or starting with it, gives two empty strings,
// and ParseCard then finds no property name in it.
std::pair<std::string, std::string> QrTemplates::CardLine(std::string_view line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            if (i == 0) {
                break;
            }
            return {std::string(line.substr(0, i)), std::string(line.substr(i + 1))};
        }
    }
    return {"", ""};
}

// The scan begins unquoted, so start must not lie inside a quoted value; CardTagParts passes zero
// or the place after a separator.
size_t QrTemplates::TagSeparator(std::string_view tag, size_t start) {
    bool quoted = false;
    for (size_t i = start; i < tag.size(); ++i) {
        if (tag[i] == '"') {
            quoted = !quoted;
        } else if (tag[i] == ';' && !quoted) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::vector<std::string> QrTemplates::CardTagParts(std::string_view tag) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = TagSeparator(tag, start);
        parts.emplace_back(tag.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// Part 0 is the property name, so the search starts at 1. The first match wins; an absent
// parameter and an empty one both give an empty string.
std::string QrTemplates::Parameter(std::string_view tag, std::string_view name) {
    const auto parts = CardTagParts(tag);
    const std::string prefix = std::string(name) + "=";
    for (size_t i = 1; i < parts.size(); ++i) {
        if (T::StartsWithNoCase(parts[i], prefix)) {
            return T::Unquote(std::string_view(parts[i]).substr(prefix.size()));
        }
    }
    return "";
}

// An N and an FN belong together when these pairs are equal. Upper case lets "item1.N;LANGUAGE=ru"
// match "ITEM1.FN;language=RU".
std::pair<std::string, std::string> QrTemplates::NameContext(std::string_view tag) {
    return {Group(tag, true), T::AsciiUpper(Parameter(tag, "LANGUAGE"))};
}

// Backslashes are doubled first, or those added for the later characters would be doubled too.
// CRLF goes before LF, so that no carriage return is left behind.
std::string QrTemplates::CardEscape(std::string_view text) {
    std::string out = TextForms::ReplaceAll(text, "\\", "\\\\");
    out = TextForms::ReplaceAll(out, ";", "\\;");
    out = TextForms::ReplaceAll(out, ",", "\\,");
    out = TextForms::ReplaceAll(out, "\r\n", "\\n");
    return TextForms::ReplaceAll(out, "\n", "\\n");
}

// Works in one pass, since successive replacements would take the end of an escaped backslash
// followed by "n" for a line break. A lone backslash at the end is kept.
std::string QrTemplates::CardUnescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at unescaped semicolons but leaves the escapes in place: "a\;b;c" gives "a\;b" and "c".
// Joining the parts with ";" gives the value back, which lets Contact replace one component and
// keep the rest. There is at least one part, even for an empty value.
std::vector<std::string> QrTemplates::CardParts(std::string_view value) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            parts.back() += value[i];
            parts.back() += value[++i];
        } else if (value[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back() += value[i];
        }
    }
    return parts;
}

bool QrTemplates::PhoneUri(std::string_view tag) {
    return T::EqualsNoCase(Parameter(tag, "VALUE"), "uri");
}

// Text with another scheme goes through unchanged. Otherwise spaces leave the number but not its
// parameters: "+7 999;ext=5" gives "tel:+7999;ext=5".
std::string QrTemplates::TelephoneUri(std::string_view text) {
    if (OtherScheme(text)) {
        return std::string(text);
    }
    const auto [number, rest] = PhoneParts(text);
    return "tel:" + T::WithoutSpace(number) + rest;
}

// Reads both TYPE values and bare parameters, as in "TEL;CELL". "TEL;TYPE=WORK,FAX" gives
// "рабочий, факс"; pref and voice add nothing, and an unlisted type appears in lower case.
std::string QrTemplates::PhoneType(std::string_view tag) {
    const auto parts = CardTagParts(tag);
    std::vector<std::string> types;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (T::StartsWithNoCase(part, "type=")) {
            for (auto& piece : Split(T::Unquote(std::string_view(part).substr(5)), ",")) {
                if (!piece.empty()) {
                    types.push_back(piece);
                }
            }
        } else if (part.find('=') == std::string::npos) {
            types.push_back(part);
        }
    }
    std::vector<std::string> labels;
    for (const auto& type : types) {
        const std::string t = T::AsciiLower(T::Trim(type));
        std::string label;
        if (t == "cell" || t == "mobile") {
            label = "мобильный";
        } else if (t == "home") {
            label = "домашний";
        } else if (t == "work") {
            label = "рабочий";
        } else if (t == "fax") {
            label = "факс";
        } else if (t == "pager") {
            label = "пейджер";
        } else if (t != "pref" && t != "voice") {
            label = t;
        }
        // Labels are compared, not types, so "cell" and "mobile" on one phone yield a single
        // label.
        if (!label.empty() && std::find(labels.begin(), labels.end(), label) == labels.end()) {
            labels.push_back(label);
        }
    }
    return Join(labels, ", ");
}

// The first field is present even when no phone is stored. Later ones follow while their keys
// exist without a gap.
std::vector<QrTemplates::Field> QrTemplates::PhoneFields(const Values& values) {
    std::vector<Field> fields;
    for (size_t n = 0; n == 0 || Has(values, PhoneKey(n)); ++n) {
        const std::string key = PhoneKey(n);
        const std::string type = PhoneType(Get(values, key + ".tag"));
        fields.push_back({key, type.empty() ? "Телефон" : "Телефон · " + type, "", false});
    }
    return fields;
}

// Flattens a card into values and records the line an editable property came from. "card" holds
// the unfolded lines, which Contact splits again, so the indices fit that text and not the input.
QrTemplates::Values QrTemplates::ParseCard(std::string_view text) {
    std::string unfolded = TextForms::ReplaceAll(text, "\r\n", "\n");
    // A line break followed by a space or tab continues the previous line, so both are removed
    // before the split.
    unfolded = TextForms::ReplaceAll(unfolded, "\n ", "");
    unfolded = TextForms::ReplaceAll(unfolded, "\n\t", "");
    // A trailing break would leave an empty last line, and CardLines would insert new properties
    // after END:VCARD.
    while (!unfolded.empty() && unfolded.back() == '\n') {
        unfolded.pop_back();
    }
    const std::vector<std::string> lines = Split(unfolded, "\n");
    Values values;
    values["card"] = Join(lines, "\r\n");

    std::optional<std::string> nameTag;
    std::vector<size_t> fnLines;
    size_t phones = 0;
    for (size_t j = 0; j < lines.size(); ++j) {
        const auto [tag, value] = CardLine(lines[j]);
        const std::string property = Property(tag);
        const std::string line = std::to_string(j);
        const auto parts = CardParts(value);
        // A repeated property overwrites the earlier values, so its last line is the one shown and
        // edited. Phones differ: they get a key each.
        if (property == "N") {
            nameTag = tag;
            values["structured"] = value;
            values["structured.line"] = line;
            values["last"] = Component(parts, 0);
            values["first"] = Component(parts, 1);
        } else if (property == "FN") {
            fnLines.push_back(j);
        } else if (property == "VERSION") {
            values["version"] = value;
        } else if (property == "ADR") {
            values["address.line"] = line;
            values["addressParts"] = value;
            values["address"] = Component(parts, 2);
        } else if (property == "TEL") {
            const std::string key = PhoneKey(phones++);
            values[key] = PhoneUri(tag) ? value : CardUnescape(value);
            values[key + ".tag"] = tag;
            values[key + ".line"] = line;
        } else if (property == "ORG") {
            values["org.line"] = line;
            values["orgParts"] = value;
            values["org"] = Component(parts, 0);
        } else if (property == "TITLE" || property == "EMAIL" || property == "URL") {
            const std::string key = T::AsciiLower(property);
            values[key] = CardUnescape(value);
            values[key + ".line"] = line;
        }
    }

    std::optional<size_t> chosen;
    const auto context = nameTag ? NameContext(*nameTag) : std::pair<std::string, std::string>{};
    // Picks the FN that belongs to the N; there is no break, so the last match wins. Without an N
    // the last FN is taken.
    for (size_t j : fnLines) {
        if (!nameTag || NameContext(CardLine(lines[j]).first) == context) {
            chosen = j;
        }
    }
    // An N with a language may also pair with an FN of the same group that names no language.
    if (!chosen && nameTag && !context.second.empty()) {
        for (size_t j : fnLines) {
            const auto fn = NameContext(CardLine(lines[j]).first);
            if (fn.first == context.first && fn.second.empty()) {
                chosen = j;
            }
        }
    }
    if (chosen) {
        values["formatted.line"] = std::to_string(*chosen);
    } else if (nameTag) {
        // No FN fits the N, so Contact gets a tag with the same group and language for a new line
        // and does not overwrite an unrelated FN.
        std::string tag = Group(*nameTag, false) + "FN";
        if (const auto language = Parameter(*nameTag, "LANGUAGE"); !language.empty()) {
            tag += ";LANGUAGE=" + language;
        }
        values["newFormattedTag"] = tag;
    }
    // When N gives no names, the FN text is shown as the first name, unless it just repeats the
    // company.
    if (!fnLines.empty() && F(values, "last").empty() && F(values, "first").empty()) {
        const std::string name =
            CardUnescape(CardLine(lines[chosen.value_or(fnLines.back())]).second);
        if (name != F(values, "org")) {
            values["first"] = name;
        }
    }
    // Originals are trimmed by F, as Contact trims the current values, so an untouched field
    // compares equal. "phone" is in both the template and the phone list, hence the set.
    std::set<std::string> seen;
    const auto& contact = *Find("contact").Fields;
    std::vector<std::string> keys;
    for (const auto& f : contact) {
        keys.push_back(f.Key);
    }
    for (const auto& f : PhoneFields(values)) {
        keys.push_back(f.Key);
    }
    for (const auto& key : keys) {
        if (seen.insert(key).second) {
            values[key + ".original"] = F(values, key);
        }
    }
    // Without an FN line parsedName stays absent, so Contact sees a difference and adds one as
    // soon as there is a name or company.
    if (fnLines.empty()) {
        return values;
    }
    // Must be composed the same way as formatted in Contact, which compares the two to decide
    // whether FN is rewritten.
    std::string parsed = T::Trim(F(values, "first") + " " + F(values, "last"));
    values["parsedName"] = parsed.empty() ? F(values, "org") : parsed;
    return values;
}

// Writes a new card or, when "card" is present, changes the lines of edited fields and keeps the
// other properties as they were read.
std::string QrTemplates::Contact(const Values& values) {
    const bool edit = Has(values, "card");
    CardLines lines(edit ? Split(Get(values, "card"), "\r\n")
                         : std::vector<std::string>{
                               "BEGIN:VCARD",
                               F(values, "version") == "4.0" ? "VERSION:4.0" : "VERSION:3.0",
                               "END:VCARD"});
    const auto changed = [&](const std::string& key) {
        return F(values, key) != F(values, key + ".original");
    };
    const auto fieldValue = [&](const std::string& key, std::string_view tag, auto transform) {
        if (!edit || changed(key)) {
            const std::string v = F(values, key);
            // An empty value skips transform, which could turn it into text such as "tel:", so
            // that Write removes the line.
            lines.Write(values, key, tag, v.empty() ? std::string() : transform(v));
        }
    };
    const auto escape = [](const std::string& v) { return CardEscape(v); };

    const std::string last = F(values, "last");
    const std::string first = F(values, "first");
    if (!edit || changed("last") || changed("first")) {
        // Components after the first two are carried over: "A;B;C;;" with the first name changed
        // to "D" becomes "A;D;C;;".
        auto parts = CardParts(Has(values, "structured") ? Get(values, "structured") : ";;;;");
        if (parts.size() < 2) {
            parts.emplace_back();
        }
        if (!edit || changed("last")) {
            parts[0] = CardEscape(last);
        }
        if (!edit || changed("first")) {
            parts[1] = CardEscape(first);
        }
        // An edited card without an N line gets one if a last name is present; a first name alone
        // goes into FN.
        if (!edit || Has(values, "structured.line") || !last.empty()) {
            lines.Write(values, "structured", "N", Join(parts, ";"));
        }
    }
    std::string formatted = T::Trim(first + " " + last);
    if (formatted.empty()) {
        formatted = F(values, "org");
    }
    // While the composed name is the one computed on reading, FN stays, so a display name spelled
    // differently from N survives edits of other fields.
    if (!(edit && formatted == F(values, "parsedName"))) {
        lines.Write(values, "formatted",
                    Has(values, "newFormattedTag") ? Get(values, "newFormattedTag") : "FN",
                    CardEscape(formatted));
    }
    if (!edit || changed("org")) {
        // Later components stay: "A;B" with the company changed to "C" becomes "C;B".
        auto parts = CardParts(Get(values, "orgParts"));
        parts[0] = CardEscape(F(values, "org"));
        lines.Write(values, "org", "ORG", Join(parts, ";"));
    }
    fieldValue("title", "TITLE", escape);
    for (const auto& field : PhoneFields(values)) {
        const std::string& k = field.Key;
        const bool tagged = Has(values, k + ".tag");
        std::string tag = Get(values, k + ".tag");
        // A phone without a tag gets one from what was typed: parameters, "tel:" or another scheme
        // need the URI form, a plain number the text form.
        if (!tagged) {
            const std::string v = F(values, k);
            const bool uri =
                !PhoneParts(v).second.empty() || T::StartsWithNoCase(v, "tel:") || OtherScheme(v);
            tag = uri ? "TEL;VALUE=uri;TYPE=CELL" : "TEL;TYPE=CELL";
        }
        const bool uriTag = PhoneUri(tag);
        fieldValue(k, tag, [&](const std::string& v) {
            if (uriTag) {
                return TelephoneUri(v);
            }
            // A number with a tag from the card is written as typed; a new one is reduced to
            // digits and a leading plus.
            return tagged ? CardEscape(v) : CardEscape(Phone(v));
        });
    }
    fieldValue("email", "EMAIL", escape);
    fieldValue("url", "URL", [](const std::string& v) { return CardEscape(Url(v)); });
    if (!edit || changed("address")) {
        auto parts =
            CardParts(Has(values, "addressParts") ? Get(values, "addressParts") : ";;;;;;");
        // The street is the third component, so a shorter value is padded until parts[2] exists.
        while (parts.size() < 3) {
            parts.emplace_back();
        }
        parts[2] = CardEscape(F(values, "address"));
        // Clearing the street removes the line if the other components are empty too; otherwise
        // they are kept.
        const bool empty =
            std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); });
        lines.Write(values, "address", "ADR;TYPE=WORK", empty ? "" : Join(parts, ";"));
    }
    return lines.Text();
}

}  // namespace daduz
