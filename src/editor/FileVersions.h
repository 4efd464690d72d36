#pragma once

#include <functional>
#include <string>

#include "core/json/Json.h"
#include "editor/EditableDocument.h"

namespace daduz {

// The label on disk kept in the label's version history just before a save overwrites it.
class FileVersions {
  public:
    using SaveHistory = std::function<void(const JsonValue& snapshot)>;
    using Status = std::function<void(const std::string& text)>;

    static const char kFailed[];

    // Reads the file the document is about to be saved over and, when it is the same document
    // (same "id"), hands it to `saveHistory`. Never fails: a failure only sets the status
    // text, and the save goes on.
    static void RememberFileVersion(const EditableDocumentBase& document, const std::string& path,
                                    const SaveHistory& saveHistory, const Status& status);

    // Appends to the document's history in the profile folder (at most 128 versions); the
    // history store's warnings go to `status`.
    static SaveHistory IntoHistory(std::string profileFolder, std::string workspaceId,
                                   std::string sourcePath, Status status);
};

}  // namespace daduz
