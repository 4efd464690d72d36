#pragma once

#include <memory>
#include <optional>

#include "barcode/BarcodeIssues.h"
#include "core/json/Json.h"
#include "render/scene/Scene.h"
#include "render/text/TextShaper.h"

namespace daduz {

// The visible-ink test the barcode checks consult: one quality scene of the whole
// document, built the first time a check needs it and kept until Dispose. A text whose
// frame stands apart from the area asked about has no ink there (its outlines are cut at
// its frame), so it needs no scene. The document and the shaper outlive the object.
class BarcodeVisibleContent final : public IBarcodeInk {
  public:
    // Without a shaper the scene is built on a temporary one.
    BarcodeVisibleContent(const JsonValue& document, TextShaper* shaper);

    bool HasInk(const JsonValue& other, const std::array<BarcodePoint, 4>& polygon,
                const std::optional<std::string>& below) override;

    const Scene& VisibleScene();
    bool Built() const { return scene_.has_value(); }
    void Dispose() noexcept;

  private:
    const JsonValue* document_;
    TextShaper* shaper_;
    std::unique_ptr<TextShaper> temporary_;
    std::optional<Scene> scene_;
};

}  // namespace daduz
