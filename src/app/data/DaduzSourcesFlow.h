#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>

#include "core/base/Task.h"

class QWidget;
class QVBoxLayout;

namespace daduz {

class CodeWindows;
class DaduzSourcesFile;
class DataPanel;
class QtWindow;
struct DataWindowsHost;

// The label's sources chosen through the sources dialog, its code files attached and
// reloaded, and the marking-code card of the properties panel, for one main window.
class DaduzSourcesFlow {
  public:
    DaduzSourcesFlow(DataWindowsHost& host, QtWindow& main, DataPanel& panel,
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

    // The card, made hidden as the first child of `body` (the label section's content).
    QWidget* BuildHonestCard(QWidget* body);
    void RefreshHonestCard();
    void SelectHonest();
    QWidget* Card() const { return card_; }

  private:
    class Actions;
    DataWindowsHost& host_;
    QtWindow& main_;
    DataPanel& panel_;
    DaduzSourcesFile& sources_;
    CodeWindows& windows_;
    QPointer<QWidget> card_;
    QVBoxLayout* cardRows_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
