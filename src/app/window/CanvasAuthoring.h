#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "app/window/PraloShell.h"

class QWidget;

namespace daduz {

class CanvasTextProblems;
class InlineEditing;
class PaperCanvas;

// The main window's side of the canvas: a double click on a text edits it in place, a box
// drawn with a creation tool becomes the new element (a text is then edited at once), and
// the tool column's select, rotate and drawing tools arm the canvas.
class CanvasAuthoring final : public QObject {
  public:
    // Installs the window's step and the tools' actions.
    static void Install(PraloShell::Extensions& extensions);
    static CanvasAuthoring* Of(PraloShell& shell);

    CanvasAuthoring(PraloShell& shell, PaperCanvas& canvas);
    ~CanvasAuthoring() override;

    // A tool of the tool column; no effect without an open label.
    void RunTool(const std::string& tool);
    InlineEditing& Inline() { return *inline_; }
    // The value edit of an element (its id) whose value shows the label's fields, with the
    // value's own editor: true when it took the edit over.
    std::function<bool(const std::string& id, std::function<Task<void>()> valueEditor)> BoundValueEdit;
    // The data panel's field rows and the inspector's add-field button take no focus while
    // on, so clicking them leaves the caret in the text edited in place.
    static void GuardFocus(QWidget* window, bool on);

  private:
    PraloShell& shell_;
    PaperCanvas& canvas_;
    std::unique_ptr<InlineEditing> inline_;
    std::unique_ptr<CanvasTextProblems> problems_;
};

}  // namespace daduz
