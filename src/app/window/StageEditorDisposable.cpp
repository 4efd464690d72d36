/*
 * Creates a text engine and an editor over it, and takes them down in reverse: document closed,
 * editor freed, engine disposed. A null editor marks the disposed state, in which Editor() throws
 * and a repeated Dispose returns at once.
 */
#include "app/window/StageEditorDisposable.h"

#include <stdexcept>

#include "editor/StageEditor.h"
#include "render/text/TextShaper.h"

namespace daduz {

StageEditorDisposable::StageEditorDisposable()
    : shaper_(std::make_unique<TextShaper>()), editor_(std::make_unique<StageEditor>(*shaper_)) {
    editor_->New(58, 40);
}

StageEditorDisposable::~StageEditorDisposable() { Dispose(); }

StageEditor& StageEditorDisposable::Editor() const {
    if (!editor_)
        throw std::logic_error("the throw-away editor was disposed");
    return *editor_;
}

void StageEditorDisposable::Dispose() {
    if (!editor_)
        return;
    // The editor goes before the engine it draws with.
    editor_->CurrentDocument().Close();
    editor_.reset();
    shaper_->Dispose();
    shaper_.reset();
}

}  // namespace daduz
