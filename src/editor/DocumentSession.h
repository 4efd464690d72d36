#pragma once

#include <functional>

#include "editor/EditableDocument.h"
#include "editor/EditorClock.h"
#include "render/build/SceneBuilder.h"
#include "render/scene/Scene.h"
#include "render/text/TextShaper.h"

namespace daduz {

// The program's editable document: scenes built with the program's text shaper (without
// data rows or counters), and every changed barcode proved encodable as it is shown, its
// field placeholders filled. Every state it takes passes the full document rules, pictures
// included, before it is drawn.
class DocumentSession : public EditableDocument<Scene> {
  public:
    // The shaper must outlive the session.
    explicit DocumentSession(TextShaper& shaper,
                             EditorClock::Monotonic clock = EditorClock::MonotonicMilliseconds);

    TextShaper& Shaper() const { return shaper_; }

    // Makes the scenes BuildScene makes, through the same builder, with a shaper the
    // calling thread holds alone: for builds off the window's thread (the session's own
    // shaper belongs to that thread). Holds nothing of the session, so a job may keep it
    // after the session closed.
    using OffThreadBuilder =
        std::function<Scene(const JsonValue& document, TextShaper& shaper)>;
    OffThreadBuilder OffThread() const;

    // The element validator: encodes the barcode as shown; the symbol is dropped.
    static void CheckBarcode(const JsonValue& element);

    // Scenes through the given builder: the program's shows counters at the counter
    // store's next number (FieldCounterNumbers::Builder).
    DocumentSession(TextShaper& shaper, EditorClock::Monotonic clock, daduz::SceneBuilder builder);

  private:
    static Scene Build(const daduz::SceneBuilder& builder, const JsonValue& document,
                       TextShaper& shaper);

    TextShaper& shaper_;
    // Shared with the scene builds of the editing state (copies share what they keep).
    daduz::SceneBuilder builder_;
};

}  // namespace daduz
