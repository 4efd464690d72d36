#include "editor/DocumentSession.h"

#include "barcode/BarcodeRules.h"
#include "core/document/CompleteValues.h"
#include "render/build/BarcodePolicy.h"
#include "render/build/SceneBuilder.h"

namespace daduz {

DocumentSession::DocumentSession(TextShaper& shaper, EditorClock::Monotonic clock)
    : EditableDocument<Scene>(
          // One builder for the session's life: a drag previews the label many times
          // over, and the shapes and barcodes that did not move are taken from its cache.
          [&shaper, builder = daduz::SceneBuilder()](const JsonValue& document) {
              // Every tree the session takes (edits, pastes, imports, recovered copies) is
              // outside input until it passes the rules a file passes.
              CompleteValues::Validate(document);
              return builder.Build(document, &shaper);
          },
          CheckBarcode, std::move(clock)),
      shaper_(shaper) {
    SetCheckedBuilder([&shaper, builder = daduz::SceneBuilder()](const JsonValue& document,
                                                                  size_t length) {
        return builder.BuildChecked(document, &shaper, length);
    });
}

void DocumentSession::CheckBarcode(const JsonValue& element) {
    const std::optional<JsonValue> shown = BarcodePolicy::Shown(element);
    BarcodeRules::Encode(shown ? *shown : element);
}

}  // namespace daduz
