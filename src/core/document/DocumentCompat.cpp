#include "core/document/DocumentCompat.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/base/TextForms.h"
#include "core/document/DocumentFields.h"
#include "core/document/DocumentText.h"
#include "core/document/DocumentValues.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

using Names = std::set<std::string, std::less<>>;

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
    // The declarations are indexed (a file may declare very many) and their texts
    // shared, not pointed into: removing root members moves "featureNames" too.
    explicit Stripper(const JsonValue& document) {
        const JsonValue* f = document.Find("featureNames");
        if (!f || !f->IsObject()) {
            return;
        }
        for (const auto& [name, value] : f->Members()) {
            if (value.IsString()) {
                declared_.emplace(*name, value.SharedString());
            }
        }
    }

    bool Declared(std::string_view name) const { return declared_.count(std::string(name)) > 0; }

    std::string Display(std::string_view name) const {
        auto hit = declared_.find(std::string(name));
        if (hit != declared_.end()) {
            const size_t length = DocumentText::Length(*hit->second);
            if (length >= 1 && length <= 120) {
                return *hit->second;
            }
        }
        return std::string(name);
    }

    // Hostile files may carry millions of removable things (Strip runs before the
    // validation's counts), so neither the de-duplication nor the removal is quadratic.
    void Note(std::string text) {
        if (seen_.insert(text).second) {
            notes_.push_back(std::move(text));
        }
    }

    // Removes the declared members that are not known.
    void Members(JsonValue& object, const Names& known) {
        auto& members = object.Members();
        size_t kept = 0;
        for (size_t i = 0; i < members.size(); ++i) {
            const std::string& name = *members[i].first;
            if (!known.count(name) && Declared(name)) {
                Note(Display(name));
                continue;
            }
            if (kept != i) {
                members[kept] = std::move(members[i]);
            }
            ++kept;
        }
        members.resize(kept);
    }

    std::vector<std::string> Take() { return std::move(notes_); }

  private:
    std::unordered_map<std::string, JsonString> declared_;
    std::vector<std::string> notes_;
    std::unordered_set<std::string> seen_;
};

std::string_view StringOr(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v && v->IsString() ? std::string_view(v->AsString()) : std::string_view();
}

}  // namespace

std::vector<std::string> DocumentCompat::Strip(JsonValue& document) {
    if (!document.IsObject()) {
        return {};
    }
    Stripper strip(document);
    strip.Members(document, Known("document", KnownRootMembers));
    if (JsonValue* label = document.Find("daduz"); label && label->IsObject()) {
        strip.Members(*label, Known("daduz", KnownLabelMembers));
    }
    JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray()) {
        return strip.Take();
    }
    const Names knownElement = Known("element", KnownElementMembers);
    JsonValue::Array kept;
    for (JsonValue& item : elements->Items()) {
        if (item.IsObject()) {
            const std::string kind(StringOr(item, "kind"));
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
    elements->Items() = std::move(kept);

    JsonValue* variables = document.Find("variables");
    if (!variables || !variables->IsArray()) {
        return strip.Take();
    }
    // No program writes more variables than validation allows; such a list is left for
    // validation to refuse, so that each removal's pass over the elements stays bounded.
    if (variables->Size() > DocumentFields::kMaxVariables) {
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
        const std::string replacement = sample && sample->IsString() ? sample->AsString() : name;
        if (!name.empty()) {
            const std::string token = DocumentFields::Token(name);
            for (JsonValue& element : elements->Items()) {
                auto slot = DocumentFields::Slot(element);
                JsonValue* text = slot ? element.Find(*slot) : nullptr;
                if (text && text->IsString() && text->AsString().find(token) != std::string::npos) {
                    *text = JsonValue::String(
                        TextForms::ReplaceAll(text->AsString(), token, replacement));
                }
            }
        }
        strip.Note("переменная «" + name + "» (" + strip.Display(kind) + ")");
    }
    variables->Items() = std::move(keep);
    if (variables->Size() == 0) {
        document.Remove("variables");
    }
    return strip.Take();
}

}  // namespace daduz
