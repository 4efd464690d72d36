/*
 * Inserts a picture into the label a symbol window was opened for, and refuses once that label is
 * no longer the open one. A session records the document's serial and generation; InsertSymbol
 * gets such a pair back and checks it through Holds before and after the inspector's wait. Only
 * then are the bytes imported and the canvas focused.
 */
#include "app/window/SymbolInsertion.h"

#include <span>

#include "app/authoring/InspectorPanel.h"
#include "core/base/Errors.h"
#include "editor/StageEditor.h"

namespace daduz {

namespace {

void FocusCanvas(PraloShell& shell) {
    if (QWidget* canvas = shell.CanvasControl())
        canvas->setFocus(Qt::OtherFocusReason);
}

// The bytes and texts are taken by value so that they live in the coroutine across the wait. The
// shell is only a reference, hence the QPointer below.
Task<void> InsertFlow(PraloShell& shell, std::vector<uint8_t> bytes, std::string mediaType,
                      std::string name, bool minimumSize, uint64_t document, int64_t generation) {
    if (!SymbolInsertionSession::Holds(shell, document, generation))
        throw InvalidDataError(SymbolInsertionSession::kClosed);
    QPointer<PraloShell> guard(&shell);
    if (InspectorPanel* inspector = shell.Inspector()) {
        Task<bool> resolving = inspector->Resolve();
        const bool go = co_await std::move(resolving);
        // The guard is tested before the shell is touched again. A refusal by the inspector ends
        // the flow silently, with nothing inserted and no error.
        if (!guard || !go)
            co_return;
    }
    // The label may have been replaced during the wait, so the first check no longer counts.
    if (!SymbolInsertionSession::Holds(shell, document, generation))
        throw InvalidDataError(SymbolInsertionSession::kChanged);
    // Refused before the picture is copied into the element's text.
    if (bytes.size() > StageEditor::kImportLimit)
        throw PraloError("IMAGE_LIMIT", "");
    shell.author().ImportBytes(std::span<const uint8_t>(bytes), mediaType, name, minimumSize,
                               std::nullopt);
    shell.ShowEditor();
    FocusCanvas(shell);
}

}  // namespace

SymbolInsertionSession::SymbolInsertionSession(PraloShell& shell)
    : shell_(&shell),
      document_(shell.author().DocumentBase().Serial()),
      generation_(shell.author().DocumentBase().Generation()) {}

// A pair recorded as serial 3, generation 5 fails once the generation is 6, even in the same
// document.
bool SymbolInsertionSession::Holds(const PraloShell& shell, uint64_t document, int64_t generation) {
    const EditableDocumentBase& open = shell.author().DocumentBase();
    return open.Serial() == document && open.View() != nullptr && open.Generation() == generation;
}

bool SymbolInsertionSession::IsCurrent() const {
    // shell_ turns null when the main window is destroyed, and the short circuit then skips the
    // dereference.
    return shell_ && Holds(*shell_, document_, generation_);
}

void SymbolInsertionSession::FocusEditor() const {
    if (IsCurrent())
        FocusCanvas(*shell_);
}

Task<void> PraloShell::InsertSymbol(std::vector<uint8_t> bytes, std::string mediaType,
                                    std::string name, bool minimumSize, uint64_t document,
                                    int64_t generation) {
    return InsertFlow(*this, std::move(bytes), std::move(mediaType), std::move(name), minimumSize,
                      document, generation);
}

}  // namespace daduz
