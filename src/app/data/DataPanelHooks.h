#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/data/DataNotesView.h"
#include "app/data/CodeWindows.h"
#include "app/data/DaduzSourcesFlow.h"
#include "app/data/DataCardsView.h"
#include "app/data/DataPanel.h"
#include "app/data/DataWatch.h"
#include "app/data/DataWindowsHost.h"
#include "core/base/Task.h"
#include "data/DataWindowState.h"
#include "datapanel/CanvasBadges.h"
#include "datapanel/RowScenes.h"

class QWidget;

namespace daduz {

class QtWindow;
class UiBuilder;
class UiContext;

// What the main window adds to the data panel's own hooks (rebuilding the panel, clearing
// its read cache, the data messages of the status line); each left empty is the panel's.
struct DataPanelHooks {
    std::function<void()> rebuildPanel;
    std::function<void()> clearReadCache;
    std::function<void(const std::string&)> showDataMessage;
    // The canvas: the data badges of the open label, and the picture of the label filled
    // with its preview row (null clears it; false when it could not be built).
    std::function<void(CanvasBadges::Map badges)> setCanvasBadges;
    std::function<bool(const JsonValue* filled)> setRowScene;
    // The open document's two change counters, "a|b".
    std::function<std::string()> documentCounters;

    DataHooks ForState() const;
};

// The table windows of one main window: its data state, the watched files' timer and the
// entry points its commands and start-up call.
class ProgramDataWindows {
  public:
    // `label` is the open label of the main window; the hooks left empty are filled with
    // the data panel's own (rebuild, read cache, main source, the label's sources).
    ProgramDataWindows(UiBuilder& builder, QtWindow& main, std::string profileFolder,
                       DataPanelHooks hooks, DataPanel::Label label = {});
    ~ProgramDataWindows();
    ProgramDataWindows(const ProgramDataWindows&) = delete;
    ProgramDataWindows& operator=(const ProgramDataWindows&) = delete;

    DataWindowState& State() { return state_; }
    DataWindowsHost& Host() { return host_; }
    DataPanel& Panel() { return panel_; }
    DataNotesView& Notes() { return notes_; }
    // The label filled with its preview row while the canvas shows it; null otherwise.
    std::shared_ptr<const JsonValue> RowDocument() const { return rowDocument_; }
    const RowScenes& Scenes() const { return scenes_; }
    DaduzSourcesFile& Sources() { return sources_; }
    // The marking-codes and integrations windows' entry points, and the label's sources
    // chosen through the sources dialog with its code files and card.
    CodeWindows& Windows() { return windows_; }
    DaduzSourcesFlow& Flow() { return flow_; }
    // The inspector's data cards over this panel.
    DataCardsView& Cards() { return cards_; }
    // The row of its table each label previews, for the life of the window: the panel's.
    PreviewRowMap& Rows() { return panel_.State().PreviewRows; }

    // The connect command: the file panel (or the Google dialog), the connect dialog, the
    // stored data set as the main source of the open label; a failure is shown over the
    // window.
    Task<void> ConnectCommand(bool main, bool google = false);
    // A label file read for a new tab: when another file carries its label id, the user
    // chooses whether the copy takes the same tables ("Источники копии").
    Task<SharedSourceId> ResolveSharedSource(JsonValue document, std::string openedPath);
    // A label file opened into a tab: its Google tables are downloaded again (not awaited)
    // and the panel shows its fields.
    void LabelOpened();
    // Once the main window is shown: the damaged-library question, never over another dialog.
    void AfterMainWindowShown();

  private:
    DaduzSourcesFile::Hooks SourcesHooks();
    void ConnectNotes();
    void NoteGroups(DataPanelState& state, const JsonValue* label, const TableData* table);
    void RefreshDataBadges();
    void RefreshRowScene();

    UiBuilder& builder_;
    QtWindow& main_;
    DataPanel::Label label_;
    DaduzSourcesFile sources_;
    DataWindowState state_;
    DataWindowsHost host_;
    DataWatch watch_;
    DataPanel panel_;
    DataPanelHooks hooks_;
    DataNotesView notes_;
    // The groups of the last build, for the badges it makes.
    DataNoteGroups sourceGroups_;
    DataNoteGroups honestGroups_;
    const TableData* notesTable_ = nullptr;
    // The source notes pass over every row of the table: worked out on the pool, kept by
    // the label's document key, the table's read key and whether it is a shop's; none are
    // shown while they are worked out.
    static constexpr size_t kNotesHere = 4096;
    std::string notesKey_;
    DataNoteGroups notesDone_;
    std::string notesPending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    RowScenes scenes_;
    std::shared_ptr<const JsonValue> rowDocument_;
    CodeWindows windows_;
    // The panel as the sources flow sees it; made before the flow and kept past it.
    std::unique_ptr<IDaduzSourcesOwner> panelSources_;
    DaduzSourcesFlow flow_;
    DataCardsView cards_;
};

}  // namespace daduz
