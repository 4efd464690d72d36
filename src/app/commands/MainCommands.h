#pragma once

#include <exception>
#include <functional>
#include <string>

#include "authoring/CommandAvailability.h"
#include "authoring/Diagnostics.h"
#include "authoring/GuardedRunner.h"
#include "core/base/Task.h"
#include "ui/model/commands/AppCommand.h"

class QWidget;

namespace daduz {

class AppCommands;
class QtWindow;
class StageEditor;
class UiBuilder;
class UiWindow;

// The main window's own commands: availability from the window's state at the moment of
// the question, the run of each id under the guarded runner, the text-field forms of the
// object commands, and Escape. The operations of windows built elsewhere come in as hooks;
// an empty hook makes its id do nothing.
class MainCommands {
  public:
    struct Host {
        UiBuilder* Builder = nullptr;
        QtWindow* Main = nullptr;
        StageEditor* Editor = nullptr;
        AppCommands* Router = nullptr;
        std::function<bool()> DocumentOpen;
        std::function<QWidget*()> Canvas;
        std::function<QWidget*()> Layers;
        std::function<void(double)> ZoomBy;
        std::function<void()> Fit;
        std::function<void()> Actual;
        // "close" in the main window with a label open: the label's tab closes, after the
        // unsaved-changes question.
        std::function<Task<void>()> CloseDocument;
        std::function<Diagnostics::Setup()> DiagnosticsSetup;
        // "integrations" and "honest-codes": the window over the one the command came from.
        std::function<void(UiWindow& over)> ShowIntegrations;
        std::function<void(UiWindow& over)> ShowHonestCodes;
        // Typed inspector values not yet applied, and refilling the inspector over them.
        std::function<bool()> DraftPending;
        std::function<void()> DiscardDraft;
        // The apply-or-discard question over typed values, asked before the commands that
        // would overtake them: true when the way is clear, false when the command stops.
        std::function<Task<bool>()> SettleDraft;
        // Filled by the canvas and clipboard issues: tools, object clipboard, panning.
        std::function<Task<void>(std::string)> RunTool;
        std::function<Task<void>(std::string)> ClipboardObjects;
        // The "Объект" menu's rows, by the text after "object.": a QR code by template, a
        // barcode of that kind, or the drawing tool of that kind.
        std::function<Task<void>(std::string)> InsertObject;
        // The guide commands, by the text after "guide.", and the canvas's guide selection.
        std::function<Task<void>(std::string)> GuideAction;
        std::function<bool()> GuideSelected;
        // "delete" and "delete-key" on the selection: the inspector's deletion, which asks
        // first when typed values would go with it; without one the selection goes at once.
        std::function<Task<void>()> DeleteSelected;
    };

    // What Escape ends on the canvas, lent by the canvas authoring once it exists; an
    // empty hook says nothing of that kind goes on.
    struct CanvasKeys {
        std::function<bool()> Inline;     // a text is edited in place
        std::function<void()> EndInline;  // ... given up, the canvas takes the keyboard
        std::function<bool()> Armed;      // a creation tool waits for its drag
        // A pointer gesture runs, a guide is selected or the rotate tool is on.
        std::function<bool()> Ongoing;
        std::function<void()> Disarm;  // the guide selection cleared, the tool put down
        std::function<void()> StopPanning;
    };

    explicit MainCommands(Host host);

    GuardedRunner& Runner() { return runner_; }
    const Host& Hosted() const { return host_; }

    // Whether the router's row runs here at all: the rest stays with the window's own
    // toolbar actions.
    static bool Handles(const std::string& id);
    // The window's state for the id's rule; an empty id reads everything.
    CommandState State(QWidget* window, const std::string& id = "") const;
    bool Can(const AppCommand& command, QWidget* window, bool keyboard) const;
    Task<void> Execute(const AppCommand& command, QWidget* window);
    bool Cancel(QWidget* window, const std::string& source);
    void SetCanvasKeys(CanvasKeys keys) { canvasKeys_ = std::move(keys); }
    const CanvasKeys& LentCanvasKeys() const { return canvasKeys_; }

  private:
    Task<void> General(AppCommand command, QWidget* window);
    Task<void> Help(std::string id, UiWindow& over);
    void InField(const std::string& id, QWidget* field);

    Host host_;
    CanvasKeys canvasKeys_;
    GuardedRunner runner_;
};

}  // namespace daduz
