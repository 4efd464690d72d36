#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "output/ExportChoice.h"
#include "output/OutputPreflight.h"
#include "output/OutputScene.h"
#include "output/OutputTables.h"

namespace daduz {

class IOutputData;
class TextShaperPool;
class UiContext;
class UiWindow;

// What the output flows ask of the main window: the open label and what makes it current,
// the settings outputs read, the windows that own the questions, the system save panel,
// the status line and the data. Interface thread only.
class IOutputOwner {
  public:
    virtual ~IOutputOwner() = default;

    // The open label's tree; null when no label is open.
    virtual const JsonValue* OpenLabel() = 0;
    // Changes with every edit, undo and redo and with another label; empty without one.
    virtual std::string ChangeKey() = 0;
    // The one selected element; none when nothing or several are selected.
    virtual std::optional<std::string> SelectedId() = 0;
    // Commits pending edits and gives the label to output; fails without one.
    virtual JsonValue PrepareSaveDraft() = 0;
    // The open label's file; none for a label never saved.
    virtual std::optional<std::string> DocumentFile() = 0;
    // The user's documents folder; none when there is none.
    virtual std::optional<std::string> DocumentsFolder() = 0;

    // The editor's scene builder and shapers for work off the interface thread.
    virtual OutputScene::Builder SceneBuilder() = 0;
    virtual std::shared_ptr<TextShaperPool> Shapers() = 0;
    virtual OutputPreflight::Settings Preflight() = 0;

    virtual UiContext& Context() = 0;
    // The window questions during output are asked over: the main window until print mode
    // exists, then the print screen while it is open.
    virtual UiWindow& PrintOwner() = 0;
    // The format choice over `owner`; none when cancelled.
    virtual Task<std::optional<ExportChoice::Result>> ChooseFormat(UiWindow& owner,
                                                                   std::string title,
                                                                   ExportChoice choice) = 0;
    // The system save panel: the chosen path, "" for an item without a local path, none
    // when cancelled. It asks before replacing a file.
    virtual Task<std::optional<std::string>> SavePanel(UiWindow& owner, std::string title,
                                                       std::optional<std::string> folder,
                                                       std::string name, std::string extension) = 0;
    // The system folder panel: the folder, "" for one without a local path, none when
    // cancelled.
    virtual Task<std::optional<std::string>> FolderPanel(UiWindow& owner, std::string title) = 0;
    // A small form of text fields (name, caption) over `owner`: the values applied, none
    // when cancelled. The form shows the text `check` throws and stays open.
    using FormFields = std::vector<std::pair<std::string, std::string>>;
    virtual Task<std::optional<JsonValue>> EditValues(UiWindow& owner, std::string id,
                                                      std::string title, JsonValue values,
                                                      FormFields fields,
                                                      std::function<void(const JsonValue&)> check) = 0;
    virtual void SetStatus(const std::string& text) = 0;

    virtual IOutputData& Data() = 0;
    // The warnings a running queue accepted; none outside a queue run (the queue run
    // fills it).
    virtual OutputPreflight::Accepted* QueueWarnings() = 0;
    // The table versions accepted while the print screen owns the question; none until
    // print mode exists.
    virtual OutputTables::Accepted* AcceptedTables() = 0;
    // Redraws the label after counters moved.
    virtual void RefreshCounterView() = 0;
    // Opens the marking-codes window for the label's codes.
    virtual void ShowHonestCodes(UiWindow& owner) = 0;
};

}  // namespace daduz
