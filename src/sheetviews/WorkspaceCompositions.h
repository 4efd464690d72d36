#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "sheets/Composition.h"
#include "sheetviews/CompositionFile.h"

namespace daduz {

// The compositions of one main window: the shared one and one per document key, each
// wired to its file in the profile's "sheet-sets" folder. A key keeps its composition for
// the window's life, so returning to a tab returns to its placements and undo history.
class WorkspaceCompositions {
  public:
    // A new composition with the owner's row callbacks installed.
    using Factory = std::function<Composition()>;
    // The status line: a load refused, a write that failed.
    using ErrorSink = std::function<void(const std::string&)>;

    WorkspaceCompositions(std::string profileFolder, Factory make, ErrorSink error);
    WorkspaceCompositions(const WorkspaceCompositions&) = delete;
    WorkspaceCompositions& operator=(const WorkspaceCompositions&) = delete;
    ~WorkspaceCompositions();

    // The shared composition in shared mode, else the one of the active document (or of
    // "starter" without one); made and loaded on first use.
    Composition& Current(bool shared, const std::optional<std::string>& activeDocumentId);
    // The shared composition once it has been used; null before.
    Composition* Shared();
    // The file record of a composition made here; null for any other.
    const CompositionFile* FileOf(const Composition& composition) const;

  private:
    struct Entry;
    // A new composition wired to the file of `key`, kept under the key.
    Composition& Load(const std::string& key);
    std::string folder_;
    Factory make_;
    ErrorSink error_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace daduz
