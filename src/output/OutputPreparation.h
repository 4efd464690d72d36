#pragma once

#include "output/IOutputOwner.h"
#include "output/IPreparationOwner.h"

namespace daduz {

// The main window's preparation checks, over its output owner: the editor's scene builder
// on a leased shaper, and the barcode errors at the output quality setting or, when that is
// automatic, the label printer's resolution.
class OutputPreparation final : public IPreparationOwner {
  public:
    explicit OutputPreparation(IOutputOwner& owner) : owner_(owner) {}

    Scene Preflight(const JsonValue& document) override;
    std::vector<std::string> BarcodeErrors(const JsonValue& document) override;
    // The same at `dpi` with a shaper from `shapers`, on any thread.
    static std::vector<std::string> BarcodeErrors(const JsonValue& document, int32_t dpi,
                                                  TextShaperPool& shapers);

  private:
    IOutputOwner& owner_;
};

}  // namespace daduz
