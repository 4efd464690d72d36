#pragma once

#include "editor/EditableDocument.h"
#include "editor/EditorClock.h"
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

    // The element validator: encodes the barcode as shown; the symbol is dropped.
    static void CheckBarcode(const JsonValue& element);

  private:
    TextShaper& shaper_;
};

}  // namespace daduz
