#pragma once
// The parts of the sheet layouts window its three sources share: the sidebar rows, the
// pending unsaved-changes question and the window's flows.
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/templates/TemplateWindow.h"
#include "core/base/Task.h"

namespace daduz {

class TokenText;
class UButton;

struct TemplateWindow::SideRow {
    UButton* Button = nullptr;
    TokenText* Caption = nullptr;
    TokenText* Count = nullptr;
    std::string Name;
};

// The unsaved-changes question while it is open: whoever else asks meanwhile waits for
// the same answer.
struct TemplateWindow::Pending {
    std::vector<CompletionSource<bool>> Waiters;
};

// The window's flows, as static functions over the window: GCC 12 does not resume
// coroutine members of a class with a virtual base (QtWindow's UiWindow) correctly. Each
// is given the window's life flag and touches the window after an await only while the
// flag holds. Braced lists and lambdas stay out of the flows' bodies (GCC 12 mishandles
// both inside coroutines); the lambdas the flows hand on are made in plain functions.
class TemplateWindow::Flows {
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

}  // namespace daduz
