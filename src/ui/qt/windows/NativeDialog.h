#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"

class QWidget;

namespace daduz {

class UiBuilder;

// The toolkit's stand-in for the system's file panel, opened without a nested loop and
// awaited through its signals; buttons and default keys of our windows rest meanwhile.
class NativeDialog {
  public:
    // One existing file; none when the panel closed without a choice. With `allFilesName`
    // the panel also offers that filter for every file ("Все файлы").
    static Task<std::optional<std::string>> OpenFile(UiBuilder& builder, QWidget* owner,
                                                     std::string title, std::string filterName,
                                                     std::vector<std::string> patterns,
                                                     std::string allFilesName = {});
    // Run these through the builder's NativeDialog. The chosen file; none when cancelled, an
    // empty text for a file without a local path. `extension` has no dot ("txt").
    static Task<std::optional<std::string>> Save(QWidget* parent, std::string title,
                                                 std::string suggestedName,
                                                 std::string extension);
    // The chosen files in order, an empty text for one without a local path; none chosen
    // when cancelled. `endings` carry their dot (".pdf").
    static Task<std::vector<std::string>> Open(QWidget* parent, std::string title,
                                               std::string filterName,
                                               std::vector<std::string> endings);
    // One existing folder; none when cancelled, an empty text for one without a local path.
    static Task<std::optional<std::string>> Folder(QWidget* parent, std::string title);
};

}  // namespace daduz
