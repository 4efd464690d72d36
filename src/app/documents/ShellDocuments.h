#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/PraloShell.h"
#include "authoring/DocumentTabs.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "editor/EditableDocument.h"

class QHBoxLayout;
class QWidget;

namespace daduz {

class CanvasWorkspace;
class DocumentSession;
class PaperCanvas;
class TextShaperPool;
class UButton;
class UScroll;

// One open document tab: its document (owned) and what comes back when it is current again.
struct EditorWorkspace {
    std::string Identifier;
    std::unique_ptr<DocumentSession> Document;
    std::vector<std::string> Selection;
    std::optional<std::string> ReadyTemplate;
    double Zoom = 1.0;
    // It has been current and another tab took its place: its scene may show what has moved.
    bool Background = false;
    bool PrintMode = false;
    int64_t HistoryToken = 0;
    ~EditorWorkspace();
};

// The main window's open documents: the workspaces in tab order with one current, the tab
// strip in place of the window's tab placeholder, opening through the open panel or a path,
// saving through the save panel with the conflict question, closing with the question about
// unsaved changes, and the paper canvas in the workspace showing the current tab.
// Interface thread only.
class ShellDocuments final : public QObject, public IShellDocuments {
  public:
    using WorkspacePtr = std::shared_ptr<EditorWorkspace>;
    // The panels, replaceable for tests: the picked paths ("" for an item without a local
    // path), and the chosen save path (none when cancelled).
    using OpenPanel = std::function<Task<std::vector<std::string>>()>;
    using SavePanel = std::function<Task<std::optional<std::string>>(std::string suggested)>;

    // Fills the window's steps: the canvas, the documents and the toolbar's file actions.
    static void Install(PraloShell::Extensions& extensions);
    // The part a window was given, or null.
    static ShellDocuments* Of(PraloShell& shell);

    explicit ShellDocuments(PraloShell& shell);
    ~ShellDocuments() override;

    // IShellDocuments
    Task<void> OpenPath(std::string path) override;
    bool Handles(const std::string& commandId) const override;
    bool Can(const std::string& commandId) const override;
    Task<void> Run(std::string commandId) override;
    bool Saving() const override { return saving_; }
    std::optional<std::string> PathOfLabel(const std::string& labelId) const override;
    void ZoomBy(double factor) override;
    void Fit() override;
    void Actual() override;
    std::string CurrentWorkspace() const override {
        return current_ ? current_->Identifier : std::string();
    }
    void SwitchTab(const std::string& id) override;
    std::optional<std::vector<WorkspaceSource>> SheetSources() const override;
    JsonValue SheetDocument(const WorkspaceSource& source) const override;

    // Workspaces and tabs.
    const std::vector<WorkspacePtr>& Workspaces() const { return workspaces_; }
    EditorWorkspace* Current() const { return current_.get(); }
    Task<bool> SwitchWorkspace(WorkspacePtr workspace);
    Task<bool> AddDocument(std::optional<JsonValue> tree, std::optional<std::string> path,
                           bool clean);
    std::string TabName(const EditorWorkspace& workspace) const;
    void RefreshTabs();
    void MoveTab(const EditorWorkspace& workspace, long offset);
    Task<void> DuplicateTab();
    Task<void> Rename(WorkspacePtr workspace);
    Task<void> CloseWorkspace(WorkspacePtr workspace);
    JsonValue WorkspaceSnapshot(const EditorWorkspace& workspace);
    // The tab strip's buttons in order (for the window's tests).
    std::vector<UButton*> TabButtons() const;

    // Files.
    Task<void> OpenDocument();
    Task<bool> SaveDocument(bool saveAs, bool report, std::optional<std::string> suggested,
                            bool overwrite);
    Task<bool> CanDiscard();
    Task<void> CloseDocument();
    JsonValue PrepareSaveDraft() const override;
    // Ends an inline text edit into the label; false while it cannot end (an open
    // composition or a text the label refuses), the field kept.
    bool CommitDrafts();
    // Ends inline editing and settles the inspector's typed values (asking when some are
    // pending): true when the document may be left.
    Task<bool> SettleDrafts();
    // Whether the inspector holds typed values not yet applied.
    bool InspectorDraftPending() const;
    std::string SaveContext() const;

    // Session recovery and quitting (defined with the session): recovered tabs come in
    // together, the active one (else the first) current; the taken tabs leave the list and
    // the engine shows an empty document. A document for a new tab.
    Task<bool> AdoptWorkspaces(std::vector<WorkspacePtr> restored,
                               std::optional<std::string> active);
    std::vector<WorkspacePtr> ReleaseWorkspaces();
    std::unique_ptr<DocumentSession> MakeSession();

    // The canvas of the workspace (null when the window has another one).
    PaperCanvas* Canvas() const { return canvas_; }
    CanvasWorkspace* CanvasArea() const { return area_; }
    void FitSoon();

    OpenPanel OpenFiles;
    SavePanel SaveFile;
    // Before a save overwrites the label's own file (the version history fills it): takes
    // what it needs on the window's thread and gives the work that keeps the file's present
    // content, run on the pool just before the write (none: nothing to keep).
    std::function<std::function<void()>(const EditableDocumentBase& document,
                                        const std::string& path)>
        RememberFileVersion;
    // After a tab has closed (the recovery record follows at once).
    std::function<void()> WorkspaceClosed;

  private:
    struct Flows;
    // After a label opened: the editor comes forward, or with the print screen up the
    // screen stays and the label joins its queue.
    void ShowOpened();
    // Rebuilds the print screen's queue when the tabs it lists changed.
    void FollowInPrintMode(std::vector<TabFacts> facts);
    // The save draft; with drawCheck, a label that cannot be drawn is refused here.
    JsonValue SaveDraft(bool drawCheck) const;
    void BuildStrip();
    void SetupCanvas();
    void ApplyCanvasOptions();
    void StoreInto(EditorWorkspace& workspace);
    void Activate(EditorWorkspace& workspace);
    void ActivateEmpty();
    void WireTab(UButton* button, QWidget* tab, const WorkspacePtr& workspace);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void CancelTabDrag();
    std::vector<TabFacts> Facts() const;
    WorkspacePtr Find(const EditorWorkspace* workspace) const;
    std::unique_ptr<DocumentSession> NewSession();
    UiWindow& Owner() const;

    PraloShell& shell_;
    std::vector<WorkspacePtr> workspaces_;
    // Files whose tab is being made: a second open of one while it reads adds no second tab.
    std::vector<std::string> opening_;
    WorkspacePtr current_;
    std::optional<std::string> signature_;
    // The tabs as the print screen lists them, when they last changed.
    std::string printTabs_;
    bool saving_ = false;
    // The shapers of saves' scene builds on the pool.
    std::shared_ptr<TextShaperPool> shapers_;
    // The tab strip.
    QPointer<UScroll> scroll_;
    QPointer<QWidget> strip_;
    QHBoxLayout* row_ = nullptr;
    QPointer<QWidget> parked_;
    std::vector<std::pair<UButton*, std::weak_ptr<EditorWorkspace>>> buttons_;
    // A tab drag: the button pressed, its workspace, the press point in strip coordinates.
    struct Drag {
        QPointer<UButton> Button;
        std::weak_ptr<EditorWorkspace> Workspace;
        QPoint Press;
        bool Moved = false;
    };
    std::optional<Drag> drag_;
    PaperCanvas* canvas_ = nullptr;
    CanvasWorkspace* area_ = nullptr;
    int64_t changed_ = 0;
    // A tab just opened is fitted again while the first layouts settle its area.
    std::weak_ptr<EditorWorkspace> fitFor_;
    std::chrono::steady_clock::time_point fitUntil_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
