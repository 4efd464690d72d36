#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editor/IEditorWorkspace.h"

namespace daduz {

// An open document as a possible source of the sheet workspace; a reloaded or replaced
// document shows as a changed generation or id.
struct WorkspaceSource {
    std::string Id;
    std::optional<std::string> FilePath;
    std::optional<std::string> DocumentID;
    std::optional<std::string> Title;
    int64_t Generation = 0;

    static WorkspaceSource Of(const IEditorWorkspace& workspace);
    bool operator==(const WorkspaceSource&) const = default;
};

}  // namespace daduz
