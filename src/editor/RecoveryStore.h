#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/storage/RecoveryFiles.h"
#include "editor/IEditorWorkspace.h"

namespace daduz {

// Open documents as session-recovery entries.
class RecoveryStore {
  public:
    // The workspace's document as the recovery writer takes it: its tree is read when the
    // generation is written. The workspace must live until then.
    static RecoveryWorkspace Snapshot(const IEditorWorkspace& workspace);
    // Writes the entries of the workspaces, in order, as a new recovery generation and
    // returns its index hash (for the next write's check).
    static std::string Write(const std::string& sessionsFolder,
                             const std::vector<const IEditorWorkspace*>& workspaces,
                             const std::optional<std::string>& active,
                             const std::optional<std::string>& previousHash, bool checkIndex,
                             const RecoveryFiles::Warning& warning);
};

}  // namespace daduz
