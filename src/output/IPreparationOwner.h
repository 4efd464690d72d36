#pragma once

#include <string>
#include <vector>

#include "core/json/Json.h"
#include "render/scene/Scene.h"

namespace daduz {

// What windows that prepare many labels ask of the main window before they print: the
// scene of a label as the editor builds it, and the barcode errors that stop a label at
// the output resolution. Interface thread.
class IPreparationOwner {
  public:
    virtual ~IPreparationOwner() = default;
    // The label's scene, owned by the caller; fails as the editor's builder fails.
    virtual Scene Preflight(const JsonValue& document) = 0;
    // The message of every barcode issue of level "error", in their order.
    virtual std::vector<std::string> BarcodeErrors(const JsonValue& document) = 0;
};

}  // namespace daduz
