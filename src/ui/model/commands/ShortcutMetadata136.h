#pragma once

#include <string_view>
#include <vector>

#include "ui/model/commands/AppCommand.h"

namespace daduz {

// The commands whose shortcuts the user sees and edits: section, title, context and
// reference id of each. Row order is the order of the shortcuts window.
class ShortcutMetadata136 {
  public:
    struct Row {
        std::string_view ReferenceID;
        std::string_view CommandId;
        std::string_view Section;
        std::string_view Title;
        std::string_view Context;
    };

    static const std::vector<Row>& Rows();
    // The sections in the order the shortcuts window shows them.
    static const std::vector<std::string_view>& Sections();
    // Gives the listed commands their catalogue texts; other rows stay as defined.
    static std::vector<AppCommand> Apply(std::vector<AppCommand> commands);
    // Position of the row with this reference id; the row count when there is none.
    static size_t Position(std::string_view referenceId);
};

}  // namespace daduz
