#include "editor/DocumentSession.h"

#include "barcode/BarcodeRules.h"
#include "core/document/CompleteValues.h"
#include "render/build/BarcodePolicy.h"
#include "render/build/SceneBuilder.h"

namespace daduz {

DocumentSession::DocumentSession(TextShaper& shaper, EditorClock::Monotonic clock)
    : DocumentSession(shaper, std::move(clock), daduz::SceneBuilder()) {}

DocumentSession::DocumentSession(TextShaper& shaper, EditorClock::Monotonic clock,
                                 daduz::SceneBuilder builder)
    : EditableDocument<Scene>(
          // One builder for the session's life: a drag previews the label many times
          // over, and the shapes and barcodes that did not move are taken from its cache.
          [&shaper, builder](const JsonValue& document) {
              return Build(builder, document, shaper);
          },
          CheckBarcode, std::move(clock)),
      shaper_(shaper),
      builder_(std::move(builder)) {
    SetCheckedBuilder([&shaper, builder = daduz::SceneBuilder()](const JsonValue& document,
                                                                  size_t length) {
        return builder.BuildChecked(document, &shaper, length);
    });
    SetFollowingBuilder([&shaper, builder = builder_](const JsonValue& document, const JsonValue& held,
                                                       std::optional<size_t> heldLength, size_t& length) {
        length = CompleteValues::ValidateMeasured(document, &held, heldLength);
        return builder.BuildChecked(document, &shaper, length);
    });
}

Scene DocumentSession::Build(const daduz::SceneBuilder& builder, const JsonValue& document,
                             TextShaper& shaper) {
    // Every tree the session takes (edits, pastes, imports, recovered copies) is outside
    // input until it passes the rules a file passes.
    // Checked once: the build takes the length measured here instead of checking it again.
    const size_t length = CompleteValues::ValidateMeasured(document);
    return builder.BuildChecked(document, &shaper, length);
}

DocumentSession::OffThreadBuilder DocumentSession::OffThread() const {
    return [builder = builder_](const JsonValue& document, TextShaper& shaper) {
        return Build(builder, document, shaper);
    };
}

void DocumentSession::CheckBarcode(const JsonValue& element) {
    const std::optional<JsonValue> shown = BarcodePolicy::Shown(element);
    BarcodeRules::Encode(shown ? *shown : element);
}

}  // namespace daduz
