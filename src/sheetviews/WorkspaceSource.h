#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace daduz {

// One open document of the editor's workspace as the sheets see it: the tab that holds it
// and what the tab's document was when it was described. `Generation` grows whenever
// another document is opened, made, restored or closed in the tab, so a source described
// before that no longer names the tab's document.
struct WorkspaceSource {
    std::string Id;
    std::optional<std::string> FilePath;
    std::string DocumentID;
    std::string Title;
    int64_t Generation = 0;
    bool operator==(const WorkspaceSource&) const = default;
};

}  // namespace daduz
