#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "core/base/MmRect.h"
#include "core/base/Task.h"
#include "core/storage/Paths.h"
#include "render/pdf/PdfPages.h"

class QWidget;

namespace daduz {

class GuardedRunner;
class JsonValue;
class MyColorStore;
class QtWindow;
class StageEditor;
class UDaduz;
class UiBuilder;

// What the picture flows ask of the main window they work in.
class IPictureFlowsOwner {
  public:
    virtual ~IPictureFlowsOwner() = default;
    // The window the dialogs open over, which also keeps the flows' state and their timers;
    // what a flow left running does once it is gone is nothing.
    virtual QtWindow& PictureWindow() = 0;
    virtual UiBuilder& Builder() = 0;
    virtual StageEditor& Editor() = 0;
    virtual bool LabelOpen() = 0;
    // The runner of the window's user actions, one at a time.
    virtual GuardedRunner& ActionRunner() = 0;
    // The status line's message area (null before it is built) and its error text.
    virtual UDaduz* StatusMessage() = 0;
    virtual std::string StatusError() = 0;
    virtual void ClearStatusError() = 0;
    virtual void ShowFailure(const std::exception_ptr& failure) = 0;
    virtual MyColorStore& SavedColors() = 0;
    // The colour the paint tools start from next, by kind ("fill").
    virtual void KeepWorkingColor(const std::string& kind, const JsonValue& colour) = 0;
};

// Pictures and PDF pages from the open panel, the image tool and drops on the main window,
// and the label background colour; written as flows over the window (GCC 12 miscompiles
// coroutine members of window classes).
//
// A PDF is read once, its page count and the chosen page come from those bytes on the PDF
// workers, and the file is read again before the page goes in: a file changed meanwhile is
// refused rather than mixing two versions. One PDF insertion at a time is the window's
// current PDF work, which quitting stops.
class PictureFlows {
  public:
    // The open panel, then InsertImageFile without a drop point.
    static Task<void> InsertEditorImage(IPictureFlowsOwner& shell);
    // A picture file or one PDF page into the label; nothing when `context` (the editor's
    // authoring context at the request) is no longer current.
    static Task<void> InsertImageFile(IPictureFlowsOwner& shell, Paths::Selection file, std::string name,
                                      std::string context, std::optional<MmPoint> drop);
    // Which page of a PDF of `count` pages (its bytes, to mark damaged pages); none when
    // cancelled.
    static Task<std::optional<int>> ChooseEditorPdfPage(IPictureFlowsOwner& shell, std::string name,
                                                        int count, std::stop_token stop,
                                                        PdfPages::Bytes bytes = {});
    // Cancels the current PDF work and waits up to 2 s for the running action to end.
    static Task<void> StopPdfForQuit(IPictureFlowsOwner& shell);
    // "Фон макета": the label background through the colour popup, one edit. Ends when
    // the popup closes; a label closed or replaced meanwhile gets nothing.
    static Task<void> EditDaduzFill(IPictureFlowsOwner& shell);

    // What the flows ask of the user, replaceable for tests: the chosen file ("" for one
    // without a local path, none when cancelled) and the chosen page.
    struct Prompts {
        std::function<Task<std::optional<std::string>>()> OpenPanel;
        std::function<Task<std::optional<int>>(std::string name, int count, std::stop_token)>
            ChoosePage;
    };
    static Prompts& PromptsOf(IPictureFlowsOwner& shell);
    // The PDF work of the moment, for its tests.
    static bool PdfWorkRunning(IPictureFlowsOwner& shell);
    static QWidget* WaitLine(IPictureFlowsOwner& shell);
};

}  // namespace daduz
