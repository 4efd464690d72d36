#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QPointer>

#include "app/window/PraloShell.h"

namespace daduz {

// Ties the symbol window to the label it was opened for: the main window, the document its
// editor had open then and that document's load generation. Edits of the label keep the
// tie; another label loaded into the document, a new one, recovery or closing end it.
class SymbolInsertionSession {
  public:
    static constexpr const char* kClosed = "Исходная этикетка закрыта или заменена.";
    static constexpr const char* kChanged = "Этикетка изменилась.";

    explicit SymbolInsertionSession(PraloShell& shell);

    // The window still edits that document, it holds a label and its generation is the one
    // recorded.
    bool IsCurrent() const;
    // Gives the canvas the keyboard focus while current.
    void FocusEditor() const;

    uint64_t Document() const { return document_; }
    int64_t Generation() const { return generation_; }

    // Whether the window's editor has the document `document` (its serial) open with a
    // label at `generation`.
    static bool Holds(const PraloShell& shell, uint64_t document, int64_t generation);

  private:
    QPointer<PraloShell> shell_;
    uint64_t document_ = 0;
    int64_t generation_ = 0;
};

}  // namespace daduz
