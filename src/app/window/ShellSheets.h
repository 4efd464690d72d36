#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sheets/SheetWindow.h"
#include "app/window/PraloShell.h"
#include "core/base/Task.h"
#include "ui/model/layout/Section.h"

class QWidget;

namespace daduz {

class Composition;
class JsonValue;
class SheetGridView;
class IWorkspaceSources;

// The main window's sheets: its workspace compositions and their files, the open tabs as
// sheet sources, the editor's sheet sidebar in the "Лист печати" section and the grid
// commands it and the window's own commands run. Interface thread only.
class ShellSheets final : public IShellSheets, public ISheetWindowHost {
  public:
    explicit ShellSheets(PraloShell& shell);
    // The toolbar's "Раскладка на листе" (the command "sheets") opens the sheet layout window.
    static void Install(PraloShell::Extensions& extensions);
    ~ShellSheets() override;
    ShellSheets(const ShellSheets&) = delete;
    ShellSheets& operator=(const ShellSheets&) = delete;

    // The sidebar's controls, appended to the section's stack; `folded` runs after one of
    // its own sections was folded or unfolded.
    void Build(QtStackLayout& stack, std::function<void()> folded) override;
    // The shared composition in shared mode, else the active document's.
    Composition& Current();
    // Follows the current composition: grid, status line, orientation, used list.
    void Update() override;
    // A change of the editor's document: the sources follow 0.2 s after the last one.
    void Schedule() override;
    const IWorkspaceSources& Workspace() const;

    // The sidebar grid holds the keyboard focus within it.
    bool GridFocused() const override;
    SheetGridView* Grid() const;
    Task<void> InvokeGridCommand(std::string command) override;
    void ShowSheets() override;
    bool CloseSheets() override;
    void EndSheetWindow() override;
    SheetWindow* SheetWindowOf(QWidget* window) const override;
    SheetWindow* OpenSheetWindow() const;

    // What the sheet layout window asks of the main window.
    UiBuilder& SheetBuilder() override;
    bool SharedSheets() const override;
    std::vector<WorkspaceSource> SheetTabs() const override;
    JsonValue SheetTabDocument(const WorkspaceSource& tab) const override;
    DocumentSession::OffThreadBuilder SheetLabelBuilder() const override;
    std::string SheetProfileFolder() const override;
    Task<void> ChangeSheetFormat(QtWindow& over, Composition& composition) override;
    Task<void> ImportComposition(QtWindow& over, Composition& composition) override;
    Task<void> ExportSheets(QtWindow& over, Composition& composition, bool all) override;
    Task<void> PrintSheets(QtWindow& over, Composition& composition, bool all) override;
    Task<void> SheetClipboard(Composition& composition, std::string operation) override;
    void RemoveSheetSources(Composition& composition, const std::vector<std::string>& ids) override;
    QWidget* OpenSheetMenu(QtWindow& over, QWidget* anchor, const std::string& prefix,
                           std::vector<SheetMenuRow> rows, std::function<bool()> current,
                           bool below) override;
    QWidget* SheetParameterRows(Composition& composition, const std::string& prefix,
                                std::function<void()>& refresh) override;
    Task<void> ReadSheetTables(const Composition& composition) override;
    Task<void> SetOrientation(bool landscape);
    Task<void> ChangeFormat();
    Task<void> Import();
    std::string StatusText() const;
    // Cut, copy and paste of placed labels through the system clipboard ("copy", "cut",
    // anything else pastes).
    Task<void> SheetClipboard(std::string operation);
    // The grid's cell menu at the pointer, after a right press on a cell.
    void OpenCellMenu();
    // The open tabs' list at the "grid.add" tool.
    void OpenTabMenu();
    // Places the label of an open tab into the selected cells, as its source.
    Task<void> PlaceTab(WorkspaceSource tab);

    // The parameter rows: a typed value committed, an edit of the active template (centred
    // when it centres automatically), a group of keys reset from the library's template.
    void Commit(const std::string& key, const std::string& text);
    void Change(const std::function<void(JsonValue&)>& edit);
    void Reset(const std::vector<std::string>& keys);

  private:
    Task<void> ChangeFormatOver(QtWindow& over, Composition& composition, bool followCurrent);
    Task<void> ImportOver(QtWindow& over, Composition& composition, bool followCurrent);
    Task<void> ClipboardOver(QtWindow& over, Composition& composition, std::string operation,
                             bool followCurrent);
    Section::Toggled FoldSaver() const;
    void BuildParameters(QtStackLayout& stack);
    void RefreshParameters();
    struct ParameterRows;
    QWidget* ParameterRowsOf(std::shared_ptr<ParameterRows> set, const std::string& prefix,
                             bool window);
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace daduz
