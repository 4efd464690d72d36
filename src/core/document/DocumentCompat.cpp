/*
 * Removes from a document the members, elements and variables that this program does not know but
 * the document itself declares in "featureNames", and collects a note for each. Strip works from
 * the root inwards: root members, the "daduz" object, elements, and last the variables, whose
 * tokens in the remaining texts are replaced first. Unknown things without a declaration stay in
 * place for validation to judge. One Stripper holds the declarations and notes for the whole run,
 * and Notice joins the notes into the sentence for the user.
 */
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

// Joins the names given here with the member names of one section of the definitions. A section
// that is absent or not an object leaves just the given names.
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

// Holds the declared names and the notes of one run. It must be built before anything is removed,
// since its declarations come from the document being stripped.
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
            // A declaration that is not a string is skipped, so the thing it names counts as
            // undeclared and is not removed.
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
            // A display text that is empty or too long is replaced by the raw name, which keeps
            // the notice readable.
            if (length >= 1 && length <= 120) {
                return *hit->second;
            }
        }
        return std::string(name);
    }

    // Hostile files may carry millions of removable things (Strip runs before the
    // validation's counts), so neither the de-duplication nor the removal is quadratic.
    void Note(std::string text) {
        // The set takes a copy and the list the original, so notes keep the order in which they
        // first appeared.
        if (seen_.insert(text).second) {
            notes_.push_back(std::move(text));
        }
    }

    // Removes the declared members that are not known.
    void Members(JsonValue& object, const Names& known) {
        // Compacts in place in a single pass. With members 1 and 3 of five removed, members 0, 2
        // and 4 end up at 0, 1 and 2, and the tail is cut off at the end.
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

// The view points into the object's own text, so callers copy it before they change the object.
std::string_view StringOr(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v && v->IsString() ? std::string_view(v->AsString()) : std::string_view();
}

// Replacing one variable's tokens reads every element's text again, and a replacement may
// grow the text: work past these bounds leaves the variables whole for validation.
constexpr size_t kMostReplacementWork = 256u << 20;  // bytes of text searched

// Works in two stages: the new texts are prepared aside, and only when all limits hold are they,
// the notes and the shorter list put in place. An early return therefore leaves variables and
// tokens as they were on entry.
void StripVariables(JsonValue& document, JsonValue& elements, Stripper& strip) {
    JsonValue* variables = document.Find("variables");
    if (!variables || !variables->IsArray()) {
        return;
    }
    struct Removal {
        std::string name;
        std::string replacement;
        std::string kind;
    };
    std::vector<Removal> removals;
    std::vector<bool> removed(variables->Size(), false);
    size_t staying = 0;
    for (size_t i = 0; i < variables->Size(); ++i) {
        const JsonValue& variable = (*variables)[i];
        const std::string kind(variable.IsObject() ? StringOr(variable, "kind") : "");
        const bool known = std::find(DocumentFields::Kinds.begin(), DocumentFields::Kinds.end(),
                                     kind) != DocumentFields::Kinds.end();
        if (!variable.IsObject() || known || !strip.Declared(kind)) {
            ++staying;
            continue;
        }
        const std::string name(StringOr(variable, "name"));
        const JsonValue* sample = variable.Find("sample");
        // A token is replaced by the variable's sample text, or by its name when there is no
        // sample string.
        removals.push_back({name, sample && sample->IsString() ? sample->AsString() : name, kind});
        removed[i] = true;
    }
    // More stay than validation allows: it refuses the list whatever is removed.
    if (staying > DocumentFields::kMaxVariables) {
        return;
    }
    // The texts that tokens can be in, rewritten aside and put in place only at the end.
    struct Text {
        JsonValue* member;
        std::string text;
        bool changed = false;
    };
    std::vector<Text> texts;
    size_t total = 0;
    for (JsonValue& element : elements.Items()) {
        const auto slot = DocumentFields::Slot(element);
        JsonValue* member = slot ? element.Find(*slot) : nullptr;
        // The pointer kept for each text stays good because the elements are not touched until the
        // texts are written back.
        if (member && member->IsString() && member->AsString().find('{') != std::string::npos) {
            texts.push_back({member, member->AsString()});
            total += member->AsString().size();
        }
    }
    size_t work = 0;
    for (const Removal& removal : removals) {
        // A variable without a name has no token to look for, but it is still removed and noted.
        if (removal.name.empty()) {
            continue;
        }
        const std::string token = DocumentFields::Token(removal.name);
        for (Text& t : texts) {
            // The work is counted for every pair of variable and text, found or not: 300 removed
            // variables over 1 MiB of texts pass the bound of 256 MiB.
            work += t.text.size() + token.size();
            if (work > kMostReplacementWork) {
                return;
            }
            if (t.text.find(token) == std::string::npos) {
                continue;
            }
            std::string replaced = TextForms::ReplaceAll(t.text, token, removal.replacement);
            // Keeps a running size of the collected texts: when one of 100 bytes grows to 140, a
            // total of 1000 becomes 1040.
            total = total - t.text.size() + replaced.size();
            // Past the size validation allows for the whole document.
            if (total > DocumentValues::kMaxCompactBytes) {
                return;
            }
            // The next variable searches the replaced text, so a token that a sample brings in is
            // replaced too if its variable comes later in the list.
            t.text = std::move(replaced);
            t.changed = true;
        }
    }
    for (Text& t : texts) {
        if (t.changed) {
            *t.member = JsonValue::String(std::move(t.text));
        }
    }
    // Noted only after the last early return, so the notice does not name variables that stayed.
    for (const Removal& removal : removals) {
        strip.Note("переменная «" + removal.name + "» (" + strip.Display(removal.kind) + ")");
    }
    JsonValue::Array keep;
    keep.reserve(staying);
    for (size_t i = 0; i < variables->Size(); ++i) {
        if (!removed[i]) {
            keep.push_back(std::move((*variables)[i]));
        }
    }
    variables->Items() = std::move(keep);
    if (variables->Size() == 0) {
        // Removing a root member may move the others, so neither the variables nor the elements
        // pointer may be used after this.
        document.Remove("variables");
    }
}

}  // namespace

std::vector<std::string> DocumentCompat::Strip(JsonValue& document) {
    if (!document.IsObject()) {
        return {};
    }
    Stripper strip(document);
    // Comes before the lookups below, because removing root members would leave earlier pointers
    // to "daduz" or "elements" stale.
    strip.Members(document, Known("document", KnownRootMembers));
    if (JsonValue* label = document.Find("daduz"); label && label->IsObject()) {
        strip.Members(*label, Known("daduz", KnownLabelMembers));
    }
    JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray()) {
        return strip.Take();
    }
    // Validation refuses more elements than this whatever is stripped, and every variable
    // removed below rewrites each element: such a list is left whole for validation.
    if (elements->Size() > DocumentValues::kMaxElements) {
        return strip.Take();
    }
    const Names knownElement = Known("element", KnownElementMembers);
    JsonValue::Array kept;
    for (JsonValue& item : elements->Items()) {
        if (item.IsObject()) {
            const std::string kind(StringOr(item, "kind"));
            // Both conditions are needed: a known kind stays even when it is declared, and an
            // unknown one without a declaration stays for validation.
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
    // The list must be in its final place before StripVariables, which keeps pointers into the
    // elements.
    elements->Items() = std::move(kept);
    StripVariables(document, *elements, strip);
    return strip.Take();
}

// The notes are joined in the order they were found; an empty list still gives the full sentence,
// with nothing after the colon.
std::string DocumentCompat::Notice(const std::vector<std::string>& notes) {
    std::string joined;
    for (size_t i = 0; i < notes.size(); ++i)
        joined += (i ? ", " : "") + notes[i];
    return "Этикетка создана в более новой версии Daduz Dorvane. Не поддерживается: " + joined + ".";
}

}  // namespace daduz
