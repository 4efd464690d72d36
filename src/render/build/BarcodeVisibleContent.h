#pragma once

#include <memory>
#include <optional>

#include "barcode/BarcodeIssues.h"
#include "core/json/Json.h"
#include "render/scene/Scene.h"
#include "render/text/TextShaper.h"

namespace daduz {

// The visible-ink test the barcode checks consult: one quality scene of the whole
// document, built at construction and kept until Dispose.
class BarcodeVisibleContent final : public IBarcodeInk {
  public:
    // Without a shaper the scene is built on a temporary one.
    BarcodeVisibleContent(const JsonValue& document, TextShaper* shaper);

    bool HasInk(const JsonValue& other, const std::array<BarcodePoint, 4>& polygon,
                const std::optional<std::string>& below) override;

    const Scene& VisibleScene() const { return *scene_; }
    void Dispose() noexcept;

  private:
    std::optional<Scene> scene_;
};

}  // namespace daduz
