#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "output/PrintRun.h"
#include "output/PrintWindowModel.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// The window "Печать — <title>": printer, presets, media, copies and pages, the label
// printer's speed and density, layout and paper, a live preview of every label, and the
// print and PDF buttons.
class PrintWindow {
  public:
    static constexpr const char* kId = "print-window";
    static constexpr int kWidth = 860;
    static constexpr int kHeight = 640;
    static constexpr int kMaxWidth = 1000;
    static constexpr int kMaxHeight = 700;

    // What the window asks of the main window.
    struct Services {
        UiBuilder* Builder = nullptr;
        UiWindow* Owner = nullptr;
        PrintState* State = nullptr;
        std::vector<DaduzSize> Catalogue;
        // Blocking: called off the interface thread.
        std::function<std::vector<PrintTarget>()> Targets;
        std::function<std::optional<std::string>(const PrintTarget&)> Unreachable;
        PrintWindowModel::Prepare Prepare;
        PrintWindowModel::Drawing Drawing;
        // False when the label or its data changed since the window opened.
        std::function<Task<bool>()> CurrentPreview;
        // The save panel: a path, "" without a local one, none when cancelled.
        std::function<Task<std::optional<std::string>>(UiWindow& owner, std::string name)> SavePdf;
        // The main window's status line, for what failed after a print went out.
        std::function<void(const std::string&)> Status;
    };

    // Opens the window and waits until it closed and its delivery ended; the print media
    // is set back in every outcome.
    static Task<void> Open(Services services, PrintWindowInput input, bool sheetForm);
};

}  // namespace daduz
