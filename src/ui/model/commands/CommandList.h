#pragma once

#include <string_view>
#include <vector>

#include "ui/model/commands/AppCommand.h"

namespace daduz {

// The application command table of the main window as data: every row with its id, title,
// group, context, keys and flags, after the shortcut catalogue has given the listed rows
// their own texts. What a row does and when it may run is the owner's.
class CommandList {
  public:
    static std::vector<AppCommand> Define();
    // The kinds that "object." rows insert, in the document rules' order.
    static const std::vector<std::string_view>& ElementKinds();
};

}  // namespace daduz
