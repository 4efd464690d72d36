#pragma once

#include "core/json/Json.h"
#include "render/budget/ITextBudget.h"
#include "render/scene/Scene.h"
#include "render/text/TextShaper.h"

namespace daduz {

// The one way a sheet of a composition becomes a scene, for its picture on screen, its
// thumbnails, printing and export: each placed label built as it prints (no counters
// advanced), all of them charging one budget.
class SheetRendering {
  public:
    // `budget`: the sheet's; none gives a fresh one for this sheet. The failures of the
    // sheet scene and of each label's scene.
    static Scene Build(const JsonValue& sheet, TextShaper* shaper, bool withPaper,
                       ITextBudget* budget = nullptr);
};

}  // namespace daduz
