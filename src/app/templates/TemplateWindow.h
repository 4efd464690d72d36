#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "settings/DatasetSelection.h"
#include "templates/TemplateDraft.h"
#include "ui/qt/base/QtWindow.h"

class QGridLayout;
class QVBoxLayout;

namespace daduz {

class ITemplateWindowOwner;
class RecycledRowsPanel;
class TemplateDiagramView;
class TemplateLibrary;
class TokenText;
class UButton;
class UDaduz;
class UField;
class UiBuilder;
class UScroll;
class UPanel;

// The sheet layouts window ("Раскладки листа"): the built-in and own sheet layouts by
// section and own category, found by size or name, with favourites; the parameter form of
// the loaded layout with its live diagram, unsaved-change questions and saving; the
// management of own layouts and categories; and the chosen layout as the result. Made by
// its caller over a main window, given the current layout with SelectRecord and shown as a
// modal dialog (Choose). Interface thread only.
class TemplateWindow final : public QtWindow {
  public:
    static constexpr const char* kId = "templates";
    static constexpr const char* kTitle = "Раскладки листа";
    static constexpr const char* kInputRequest = "runtime/temp/template-input.request";
    static constexpr const char* kInputRequestText = "204 tprhwxrzg";

    // The chosen layout, and whether closing stored it in the own templates (it had been
    // edited here or was new).
    struct Result {
        JsonValue Record;
        bool Stored = false;
    };

    // "Это окно уже открыто." while one is open; "Неверный запрос проверки ввода" for a
    // malformed input-check request.
    explicit TemplateWindow(ITemplateWindowOwner& owner);
    ~TemplateWindow() override;

    // Shows the window over `over` with `selected` loaded and gives its result; `made` sees
    // the window before it is shown.
    static Task<std::optional<Result>> Choose(ITemplateWindowOwner& owner, UiWindow& over,
                                              std::optional<std::string> selected,
                                              std::function<void(TemplateWindow&)> made = {});

    void SelectRecord(const std::string& id);
    bool CanCommand(const std::string& commandId);
    Task<void> InvokeCommand(std::string commandId);

    // The list.
    std::vector<JsonValue> All() const;
    void RefreshList();
    void RefreshActions();
    Task<void> ChooseSection(std::string section);
    // A click on a row with the modifiers of its press (Ctrl toggles, Shift extends).
    Task<void> ClickRow(std::string id, bool toggle, bool extend);
    Task<void> ToggleFavorite(std::string id);
    Task<void> Apply();
    Task<void> Cancel();

    // The form.
    bool Builtin() const;
    bool Temporary() const;
    double Unit() const;
    std::string Signature() const;
    bool Dirty() const;
    void Load(const JsonValue* record);
    void Update();
    JsonValue ReadDraft() const;
    Task<bool> ResolveDirty();
    JsonValue Persist();

    // Managing own layouts and categories.
    void RefreshOwnCategories(const std::vector<JsonValue>& records);
    Task<void> EditCategory(std::optional<std::string> id);
    Task<void> DeleteCategory(std::string id, std::string name);
    Task<void> RowMenu(QWidget* row, std::string id);
    Task<void> New();
    Task<void> Copy();
    Task<void> Delete();
    Task<void> Recover();

    // State, for the owner and for checks.
    const std::string& Section() const { return section_; }
    const std::string& SearchText() const { return search_; }
    const DatasetSelection& Selection() const { return selection_; }
    const std::vector<JsonValue>& ShownRecords() const { return shown_; }
    const std::optional<JsonValue>& Current() const { return current_; }
    const std::optional<JsonValue>& Draft() const { return draft_; }
    const std::optional<JsonValue>& TemporaryRecord() const { return temporary_; }
    bool Open() const { return open_; }
    int64_t LoadGeneration() const { return loadGeneration_; }
    // Set by the closing rules: the result stands, or closing resolved the changes.
    bool ClosingWithResult() const { return closingWithResult_; }

    // Controls, for the owner and for checks.
    UField* SearchField() const { return search_field_; }
    UField* NameField() const { return nameField_; }
    UField* Field(const std::string& key) const;
    UButton* CentringToggle() const;
    UButton* FooterButton(const std::string& key) const;
    UButton* SectionButton(const std::string& key) const;
    UButton* NewButton() const { return newButton_; }
    UDaduz* ErrorLine() const { return error_; }
    UDaduz* SheetTitle() const { return title_; }
    TemplateDiagramView* Diagram() const { return diagram_; }
    RecycledRowsPanel* Rows() const { return rows_; }
    QWidget* EmptyPlaceholder() const { return empty_; }
    // The count shown beside a section row or an own category ("cat:" + id).
    std::string CountText(const std::string& section) const;
    // The own category rows in order: (section key, name).
    std::vector<std::pair<std::string, std::string>> CategoryRows() const;
    // The window's own failures outside buttons are shown over it; their last message.
    const std::string& LastFailure() const { return lastFailure_; }
    // Told after every rebuild of the list (checks on a display follow the list by it).
    std::function<void(const TemplateWindow&)> ListRefreshed;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    struct SideRow {
        UButton* Button = nullptr;
        TokenText* Caption = nullptr;
        TokenText* Count = nullptr;
        std::string Name;
    };

    // The unsaved-changes question while it is open: whoever else asks meanwhile waits for
    // the same answer.
    struct Pending {
        std::vector<CompletionSource<bool>> Waiters;
    };

    // The window's flows, as static functions over the window: GCC 12 does not resume
    // coroutine members of a class with a virtual base (QtWindow's UiWindow) correctly. Each
    // is given the window's life flag and touches the window after an await only while the
    // flag holds. Braced lists and lambdas stay out of the flows' bodies (GCC 12 mishandles
    // both inside coroutines); the lambdas the flows hand on are made in plain functions.
    class Flows {
      public:
        using Alive = std::shared_ptr<bool>;

        static Task<bool> ResolveDirty(TemplateWindow& w, Alive alive);
        static Task<bool> Resolve(TemplateWindow& w, Alive alive);
        static Task<void> ChooseSection(TemplateWindow& w, Alive alive, std::string section);
        static Task<void> ClickRow(TemplateWindow& w, Alive alive, std::string id, bool toggle,
                                   bool extend, uint64_t generation);
        static Task<void> ToggleFavorite(TemplateWindow& w, Alive alive, std::string id);
        static Task<void> Apply(TemplateWindow& w, Alive alive);
        static Task<void> Cancel(TemplateWindow& w, Alive alive);
        static Task<void> Searched(TemplateWindow& w, Alive alive);
        static Task<void> CloseAfterResolving(TemplateWindow& w, Alive alive);
        static Task<void> EditCategory(TemplateWindow& w, Alive alive, std::optional<std::string> id);
        static Task<void> DeleteCategory(TemplateWindow& w, Alive alive, std::string id,
                                         std::string name);
        static Task<void> RowMenu(TemplateWindow& w, Alive alive, QPointer<QWidget> row,
                                  std::string id);
        static Task<void> Rename(TemplateWindow& w, Alive alive, JsonValue record);
        static Task<void> DeleteOne(TemplateWindow& w, Alive alive, std::string id);
        static Task<void> New(TemplateWindow& w, Alive alive);
        static Task<void> Copy(TemplateWindow& w, Alive alive);
        static Task<void> Delete(TemplateWindow& w, Alive alive);
        static Task<void> Recover(TemplateWindow& w, Alive alive);
        static Task<void> Nothing();
        // A flow no button started: its failure is shown over the window.
        static Task<void> Reporting(TemplateWindow& w, Alive alive, Task<void> flow);

        // Plain steps the flows call.
        static void OpenRowMenu(TemplateWindow& w, Alive alive, QPointer<QWidget> row,
                                const JsonValue& record);
        static void ApplyNow(TemplateWindow& w);
        static void Edit(TemplateWindow& w, const std::string& id, const JsonValue& record);
        static void ToggleCategory(TemplateWindow& w, const JsonValue& record,
                                   const std::string& category);
    };

    void BuildContent();
    QWidget* BuildSidebar();
    QWidget* BuildList();
    QWidget* BuildBody();
    QWidget* BuildFooter();
    QWidget* SectionRow(const std::string& key, const std::string& caption, bool category);
    QWidget* ListRow(int32_t index);
    QWidget* EmptyList();
    void BuildForm();
    void ReadInputRequest();
    void FitToScreen();
    // The first size and the minimum for a working area of this size.
    void FitToArea(int areaWidth, int areaHeight);
    void RevealLoaded();
    void ThemeChanged();
    void Searched();
    TemplateDraft::Inputs Inputs() const;
    void Report(std::exception_ptr failure);
    bool RowCurrent(uint64_t generation) const;
    const JsonValue* ShownById(const std::string& id) const;
    std::vector<std::string> ShownIds() const;
    std::optional<std::string> CurrentCategory() const;

    ITemplateWindowOwner& owner_;
    UiBuilder& builder_;
    TemplateLibrary& library_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::string section_ = "all";
    std::string search_;
    DatasetSelection selection_;
    std::optional<JsonValue> current_;
    std::optional<JsonValue> base_;
    std::optional<JsonValue> temporary_;
    std::optional<JsonValue> draft_;
    std::vector<JsonValue> shown_;
    uint64_t listGeneration_ = 0;
    int64_t loadGeneration_ = 0;
    bool open_ = true;
    bool closingWithResult_ = false;
    bool closingResolution_ = false;
    bool suppress_ = false;
    bool storeBroken_ = false;
    std::shared_ptr<Pending> pending_;
    std::string savedSignature_;
    std::optional<Result> result_;
    std::string lastFailure_;
    uint64_t paintSubscription_ = 0;

    // Controls.
    UField* search_field_ = nullptr;
    UField* nameField_ = nullptr;
    UDaduz* title_ = nullptr;
    UDaduz* error_ = nullptr;
    TemplateDiagramView* diagram_ = nullptr;
    // Holds the diagram and the error line, hidden, while no form does, so that they go with
    // the window (also when its making is refused before the first form).
    QWidget* parked_ = nullptr;
    QPointer<UPanel> preview_;
    RecycledRowsPanel* rows_ = nullptr;
    UScroll* listScroll_ = nullptr;
    UScroll* bodyScroll_ = nullptr;
    QWidget* empty_ = nullptr;
    QVBoxLayout* emptyHolder_ = nullptr;
    QWidget* formHost_ = nullptr;
    QVBoxLayout* formLayout_ = nullptr;
    QWidget* form_ = nullptr;
    UButton* deleteCategory_ = nullptr;
    UButton* newButton_ = nullptr;
    QVBoxLayout* categoryRows_ = nullptr;
    std::map<std::string, std::unique_ptr<SideRow>> sections_;
    std::map<std::string, UButton*> footer_;
    // The form's editable fields in form order, their toggle, and what each was given.
    std::vector<std::pair<std::string, UField*>> fields_;
    UButton* centring_ = nullptr;
    std::map<std::string, std::pair<std::string, double>> given_;
};

}  // namespace daduz
