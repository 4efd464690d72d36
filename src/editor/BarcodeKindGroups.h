#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace daduz {

struct BarcodeKindGroup {
    std::string Title;
    std::vector<std::string_view> Kinds;
    bool operator==(const BarcodeKindGroup&) const = default;
};

// The barcode kinds as the kind chooser shows them: five groups and a one-line hint under
// each kind.
class BarcodeKindGroups {
  public:
    // Built once per process; every kind of the document model is in exactly one group.
    static const std::vector<BarcodeKindGroup>& Groups();
    // Empty for a text that is not a kind with a hint.
    static std::string_view Hint(std::string_view kind);
};

}  // namespace daduz
