#pragma once

#include <string>

namespace daduz {

class DataWindowState;
class EditableDocumentBase;

// The label's column fields changed from the data windows: each change is one edit of the
// open label (one undo step), then the data panel is rebuilt and the data message tells
// how to take it back.
class ColumnFieldEdits {
  public:
    // False when no document is open or no field is bound to the column.
    static bool RemoveColumnField(EditableDocumentBase& document, DataWindowState& state,
                                  const std::string& column);
    static bool ReplaceColumn(EditableDocumentBase& document, DataWindowState& state,
                              const std::string& from, const std::string& to);
};

}  // namespace daduz
