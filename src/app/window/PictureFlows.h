#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "app/window/PraloShell.h"
#include "core/base/MmRect.h"
#include "core/base/Task.h"
#include "core/storage/Paths.h"
#include "render/pdf/PdfPages.h"

namespace daduz {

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
    // The image and background tools, the "image-import" command and the drops.
    static void Install(PraloShell::Extensions& extensions);

    // The open panel, then InsertImageFile without a drop point.
    static Task<void> InsertEditorImage(PraloShell& shell);
    // A picture file or one PDF page into the label; nothing when `context` (the editor's
    // authoring context at the request) is no longer current.
    static Task<void> InsertImageFile(PraloShell& shell, Paths::Selection file, std::string name,
                                      std::string context, std::optional<MmPoint> drop);
    // Which page of a PDF of `count` pages (its bytes, to mark damaged pages); none when
    // cancelled.
    static Task<std::optional<int>> ChooseEditorPdfPage(PraloShell& shell, std::string name,
                                                        int count, std::stop_token stop,
                                                        PdfPages::Bytes bytes = {});
    // Cancels the current PDF work and waits up to 2 s for the running action to end.
    static Task<void> StopPdfForQuit(PraloShell& shell);
    // File drops on the main window: label files open, pictures go onto the canvas.
    static void SetupFileDrops(PraloShell& shell);
    // "Фон макета": the label background through the colour popup, one edit. Ends when
    // the popup closes; a label closed or replaced meanwhile gets nothing.
    static Task<void> EditDaduzFill(PraloShell& shell);

    // What the flows ask of the user, replaceable for tests: the chosen file ("" for one
    // without a local path, none when cancelled) and the chosen page.
    struct Prompts {
        std::function<Task<std::optional<std::string>>()> OpenPanel;
        std::function<Task<std::optional<int>>(std::string name, int count, std::stop_token)>
            ChoosePage;
    };
    static Prompts& PromptsOf(PraloShell& shell);
    // The PDF work of the moment, for its tests.
    static bool PdfWorkRunning(PraloShell& shell);
    static QWidget* WaitLine(PraloShell& shell);
};

}  // namespace daduz
