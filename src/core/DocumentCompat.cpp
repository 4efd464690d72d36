/*
 * Takes out of a parsed document what this program does not know but the document's own
 * "featureNames" declares: members of the root, the label and the elements, then whole elements
 * and variables of unknown kinds. Strip edits the document in place and collects one note per
 * distinct removal text through a Stripper. Unknown things that are not declared stay, so the
 * validation that DocumentCodec::Read runs next still meets them.
 */
#include "core/DocumentCompat.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>

#include "core/DocumentFields.h"
#include "core/DocumentText.h"
#include "core/DocumentValues.h"
#include "core/ValueRules.h"

namespace daduz {

namespace {

using Names = std::set<std::string, std::less<>>;

// Joins the fixed names with the member names the rule definitions list for the section. A section
// that is absent or not an object adds nothing.
template <size_t N>
Names Known(std::string_view section, const char* const (&extra)[N]) {
    Names names(std::begin(extra), std::end(extra));
    if (const JsonValue* policy = ValueRules::Definitions().Find(section);
        policy && policy->IsObject()) {
        for (const auto& [key, value] : policy->Members()) {
            names.insert(*key);
        }
    }
    return names;
}

class Stripper {
  public:
    explicit Stripper(const JsonValue& document) {
        const JsonValue* f = document.Find("featureNames");
        // With no usable "featureNames" nothing counts as declared.
        features_ = f && f->IsObject() ? f : nullptr;
    }

    bool Declared(std::string_view name) const {
        const JsonValue* v = features_ ? features_->Find(name) : nullptr;
        return v && v->IsString();
    }

    // The declared text serves as the user's wording only when it is 1 to 120 long by
    // DocumentText::Length; otherwise the raw name is shown.
    std::string Display(std::string_view name) const {
        const JsonValue* v = features_ ? features_->Find(name) : nullptr;
        if (v && v->IsString()) {
            const size_t length = DocumentText::Length(v->AsString());
            if (length >= 1 && length <= 120) {
                return v->AsString();
            }
        }
        return std::string(name);
    }

    void Note(std::string text) {
        // The same feature may be removed from many elements; the user reads it once, in the order
        // of first removal.
        if (std::find(notes_.begin(), notes_.end(), text) == notes_.end()) {
            notes_.push_back(std::move(text));
        }
    }

    // Removes the declared members that are not known.
    void Members(JsonValue& object, const Names& known) {
        auto& members = object.Members();
        for (size_t i = 0; i < members.size();) {
            const std::string& name = *members[i].first;
            if (!known.count(name) && Declared(name)) {
                Note(Display(name));
                // The index stays put after an erase, because the next member slides into this
                // place: with a, b, c, erasing b at 1 brings c to 1.
                members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
    }

    std::vector<std::string> Take() { return std::move(notes_); }

  private:
    const JsonValue* features_;
    std::vector<std::string> notes_;
};

// The view points into the object's own string, so callers copy it when they need it for longer.
std::string_view StringOr(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v && v->IsString() ? std::string_view(v->AsString()) : std::string_view();
}

}  // namespace

std::vector<std::string> DocumentCompat::Strip(JsonValue& document) {
    if (!document.IsObject()) {
        return {};
    }
    // The declarations are read before anything is removed; "featureNames" itself is a
    // known member and stays.
    Stripper strip(document);
    strip.Members(document, Known("document", KnownRootMembers));
    if (JsonValue* label = document.Find("daduz"); label && label->IsObject()) {
        strip.Members(*label, Known("daduz", KnownLabelMembers));
    }
    JsonValue* elements = document.Find("elements");
    // Without an array of elements the variables are left as they are too.
    if (!elements || !elements->IsArray()) {
        return strip.Take();
    }
    const Names knownElement = Known("element", KnownElementMembers);
    JsonValue::Array kept;
    for (JsonValue& item : elements->Items()) {
        if (item.IsObject()) {
            const std::string kind(StringOr(item, "kind"));
            // An element of a declared unknown kind goes as a whole, with its name in the note
            // when it has one. Other objects lose only single members, and items that are not
            // objects are kept untouched.
            if (!DocumentValues::IsKnownKind(kind) && strip.Declared(kind)) {
                std::string note = strip.Display(kind);
                if (const JsonValue* name = item.Find("name"); name && name->IsString()) {
                    note += " («" + name->AsString() + "»)";
                }
                strip.Note(std::move(note));
                continue;
            }
            strip.Members(item, knownElement);
        }
        kept.push_back(std::move(item));
    }
    // The kept elements go back before the variables are handled, so the token replacement below
    // works on the remaining ones.
    elements->Items() = std::move(kept);

    JsonValue* variables = document.Find("variables");
    if (!variables || !variables->IsArray()) {
        return strip.Take();
    }
    JsonValue::Array keep;
    for (JsonValue& variable : variables->Items()) {
        if (!variable.IsObject()) {
            keep.push_back(std::move(variable));
            continue;
        }
        const std::string kind(StringOr(variable, "kind"));
        const std::string name(StringOr(variable, "name"));
        const bool known = std::find(DocumentFields::Kinds.begin(), DocumentFields::Kinds.end(),
                                     kind) != DocumentFields::Kinds.end();
        if (known || !strip.Declared(kind)) {
            keep.push_back(std::move(variable));
            continue;
        }
        const JsonValue* sample = variable.Find("sample");
        // The sample stands in for the variable, even when it is an empty string; without one the
        // name does. For a variable "shift" with sample "2", its token in a text becomes "2", and
        // without a sample "shift".
        const std::string replacement = sample && sample->IsString() ? sample->AsString() : name;
        // A variable without a name has no token to look for, so it is dropped and noted with the
        // texts unchanged.
        if (!name.empty()) {
            const std::string token = DocumentFields::Token(name);
            for (JsonValue& element : elements->Items()) {
                auto slot = DocumentFields::Slot(element);
                JsonValue* text = slot ? element.Find(*slot) : nullptr;
                if (text && text->IsString() && text->AsString().find(token) != std::string::npos) {
                    *text = JsonValue::String(
                        DocumentText::ReplaceAll(text->AsString(), token, replacement));
                }
            }
        }
        strip.Note("переменная «" + name + "» (" + strip.Display(kind) + ")");
    }
    variables->Items() = std::move(keep);
    // An array left with no entries is removed altogether, also when it arrived empty.
    if (variables->Size() == 0) {
        document.Remove("variables");
    }
    return strip.Take();
}

}  // namespace daduz
