#pragma once

#include <string>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Makes documents from a newer program readable: a document names in "featureNames" the
// features it uses that an older program may lack (members, element kinds, variable
// kinds). Strip removes what this program does not know and the document declared, and
// says in the user's words what was dropped. Undeclared unknowns stay for validation to
// refuse, and so does a list that validation refuses whatever is stripped from it (more
// elements than it allows, more variables of known kinds) or whose tokens would take
// unbounded work or size to replace.
class DocumentCompat {
  public:
    static constexpr const char* KnownRootMembers[] = {
        "id",         "title",     "daduz",        "elements",        "createdAt",
        "modifiedAt", "variables", "featureNames", "preferredPrinter"};
    static constexpr const char* KnownLabelMembers[] = {"name", "widthMM", "heightMM"};
    static constexpr const char* KnownElementMembers[] = {
        "id", "kind", "name", "xMM", "yMM", "widthMM", "heightMM", "frameAuto", "shrinkToFit"};

    // Changes the document in place; returns the notes in the order found, each once.
    // Never raises for bad content: what it does not remove is left for validation.
    static std::vector<std::string> Strip(JsonValue& document);
    // What the user is told of the notes Strip returned.
    static std::string Notice(const std::vector<std::string>& notes);
};

}  // namespace daduz
