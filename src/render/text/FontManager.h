#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "render/text/Typeface.h"

namespace daduz {

// What the text engine asks of the platform's fonts: the installed family names and, per
// family, a style set whose faces are created by index.
class FontManager {
  public:
    virtual ~FontManager() = default;
    virtual std::vector<std::string> FamilyNames() = 0;
    // Whether FamilyNames() holds the name; a manager that keeps its list answers without
    // copying it.
    virtual bool HasFamily(const std::string& family) {
        const auto names = FamilyNames();
        return std::find(names.begin(), names.end(), family) != names.end();
    }
    // Number of faces in the family's style set (0 for a family that is not installed).
    virtual int StyleCount(const std::string& family) = 0;
    // The face at `index` of the family's style set, or none.
    virtual std::shared_ptr<Typeface> CreateTypeface(const std::string& family, int index) = 0;
};

}  // namespace daduz
