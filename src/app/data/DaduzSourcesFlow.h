#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>

#include "core/base/Task.h"
#include "datapanel/JoinedTables.h"

class QWidget;
class QVBoxLayout;

namespace daduz {

class CodeWindows;
class DaduzSourcesFile;
class DataPanelState;
class JsonValue;
class MarketSources;
class QtWindow;
class UiWindow;
struct DataWindowsHost;

// What the sources flow asks of the data panel it works for.
class IDaduzSourcesOwner {
  public:
    virtual ~IDaduzSourcesOwner() = default;
    // The open label's tree; null without one.
    virtual const JsonValue* LabelTree() = 0;
    virtual DataPanelState& PanelState() = 0;
    virtual MarketSources& PanelMarkets() = 0;
    virtual JoinedTables::Shared PanelTable() = 0;
    // The codes store as it stands, read again when it changed since the panel read it.
    virtual Task<void> CodesNow() = 0;
    virtual Task<bool> RemovePanelSource(std::string id, UiWindow* owner) = 0;
    // The panel built again once the event that asked has ended; RefreshPanel builds only
    // when its state key changed.
    virtual void RebuildPanel() = 0;
    virtual void RefreshPanel() = 0;
    // The label's sources were stored: the panel's mode, its reads, its rows and the
    // properties follow them.
    virtual void SourcesStored() = 0;
    virtual void ShowPanelMessage(const std::string& text) = 0;
};

// The label's sources chosen through the sources dialog, its code files attached and
// reloaded, and the marking-code card of the properties panel, for one main window.
class DaduzSourcesFlow {
  public:
    DaduzSourcesFlow(DataWindowsHost& host, QtWindow& main, IDaduzSourcesOwner& owner,
                     DaduzSourcesFile& sources, CodeWindows& windows);
    ~DaduzSourcesFlow();
    DaduzSourcesFlow(const DaduzSourcesFlow&) = delete;
    DaduzSourcesFlow& operator=(const DaduzSourcesFlow&) = delete;

    // After a table or a Google sheet was connected: its file is watched.
    std::function<void()> connected;
    // The editor's selection emptied, and the card's section opened and scrolled to.
    std::function<void()> clearSelection;
    std::function<void()> showCard;
    // The file panel asking for a moved code file; the toolkit's unless a test sets one.
    std::function<Task<std::optional<std::string>>(std::string title)> pickCodeFile;

    // The chooser loop of the open label; `preferred` opens as the main source.
    Task<void> ChooseDaduzSources(std::optional<std::string> preferred);
    // Reloads the label's code files from their sources; the outcome is reported.
    Task<void> RefreshHonestFiles();
    // The marking-codes window awaited; the files it loaded are attached to the label.
    Task<void> AddCodeFile();
    // A local path for the moved file of that name; none when the panel was cancelled.
    Task<std::optional<std::string>> PickCodeFile(std::string name);

    // The card, made hidden as the first row of `body` (the label section's rows, a box);
    // none when `body` has no box of rows.
    QWidget* BuildHonestCard(QWidget* body);
    void RefreshHonestCard();
    void SelectHonest();
    QWidget* Card() const { return card_; }

  private:
    class Actions;
    DataWindowsHost& host_;
    QtWindow& main_;
    IDaduzSourcesOwner& owner_;
    DaduzSourcesFile& sources_;
    CodeWindows& windows_;
    QPointer<QWidget> card_;
    QVBoxLayout* cardRows_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
