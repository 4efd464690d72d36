#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "settings/HostJsonShape.h"

namespace daduz {

// One recent document of the home window: an id (a GUID in the 8-4-4-4-12 form) and
// the document's full path.
class Recent {
  public:
    Recent(std::string Id, std::string Path);

    const std::string& Id() const { return Id_; }
    const std::string& Path() const { return Path_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const Recent& a, const Recent& b);
    size_t Hash() const;
    // "Recent { member = value, ... }".
    std::string ToString() const;

  private:
    std::string Id_;
    std::string Path_;
};

// The recent-documents file: an array of entries.
using Recents = std::vector<Recent>;

template <>
struct HostJsonShape<Recent> {
    static const HostJsonRecordEntry<Recent>& Entry();
};

}  // namespace daduz
