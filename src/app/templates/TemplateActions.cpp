// What the sheet layouts window changes in the own library: categories, the row menu of an
// own layout, new layouts, copies, deletion and the recovery of a damaged library.
#include <QPointer>

#include "app/commands/LocalMenu.h"
#include "app/templates/TemplateWindow.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "core/json/ValueRules.h"
#include "templates/SheetTemplates.h"
#include "templates/TemplateLibrary.h"
#include "templates/TemplateSections.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

// Searches a fresh snapshot of the store's index and returns a copy of the row, so a caller may
// keep it across a wait. The result is nullopt when no row carries the id.
std::optional<JsonValue> RowOf(const ManagedStore& store, const std::string& id) {
    for (const JsonValue& row : ManagedStore::SnapshotRows(store.Index()))
        if (TemplateSections::Id(row) == id)
            return row;
    return std::nullopt;
}

// Renames the row with this id in place, or appends one when none matches. A category that
// vanished while its dialog was open is therefore added again under the same id.
void StoreCategory(ManagedStore& categories, const std::string& id, const std::string& name) {
    categories.Mutate([&](JsonValue::Array& rows) {
        for (JsonValue& row : rows) {
            if (TemplateSections::Id(row) == id) {
                row.Set("name", JsonValue::String(name));
                return;
            }
        }
        // The limit is tested only on the way to appending, so a full store still accepts renames.
        if (rows.size() >= static_cast<size_t>(TemplateLibrary::kCategoryRows))
            throw InvalidDataError(TemplateLibrary::kStoreFull);
        JsonValue row = JsonValue::MakeObject();
        row.Set("id", JsonValue::String(id));
        row.Set("name", JsonValue::String(name));
        rows.push_back(std::move(row));
    });
}

// An id that is no longer there leaves the rows as they are, so a repeated call does no harm.
void DropCategory(ManagedStore& categories, const std::string& id) {
    categories.Mutate([&](JsonValue::Array& rows) {
        const auto first = std::find_if(rows.begin(), rows.end(), [&](const JsonValue& row) {
            return TemplateSections::Id(row) == id;
        });
        if (first != rows.end())
            rows.erase(first);
    });
}

}  // namespace

// The flow is a static coroutine that gets alive_ as an argument of its own. It can still read
// that flag after the window has gone; the other entry points here work the same way.
Task<void> TemplateWindow::EditCategory(std::optional<std::string> id) {
    return Flows::EditCategory(*this, alive_, std::move(id));
}

Task<void> TemplateWindow::Flows::EditCategory(TemplateWindow& w, Alive alive,
                                               std::optional<std::string> id) {
    if (!*alive)
        co_return;
    // An id that matches no row leaves this empty, and the dialog then opens as for a new
    // category.
    const std::optional<JsonValue> existing =
        id ? RowOf(w.library_.Categories(), *id) : std::nullopt;
    std::string kind("template-category-name");
    std::string title(existing ? "Переименовать категорию" : "Добавить категорию");
    std::string initial(existing ? ValueRules::S(*existing, "name") : std::string());
    const std::optional<std::string> answer =
        co_await Dialogs::Input(FlowContext(), w.builder_.Context(), w, std::move(kind),
                                std::move(title), std::move(initial));
    // The window may have closed or been destroyed during the dialog. alive is tested first
    // because reading open_ already touches the window.
    if (!*alive || !w.open_)
        co_return;
    const std::optional<std::string> name = TemplateSections::CategoryName(answer);
    if (!name)
        co_return;
    StoreCategory(w.library_.Categories(), id ? *id : Guid::New().Hyphenated(), *name);
    w.RefreshList();
}

Task<void> TemplateWindow::DeleteCategory(std::string id, std::string name) {
    return Flows::DeleteCategory(*this, alive_, std::move(id), std::move(name));
}

// Asks, drops the category, then takes it off the layouts that belonged to it. An empty id ends
// the flow before any question.
Task<void> TemplateWindow::Flows::DeleteCategory(TemplateWindow& w, Alive alive, std::string id,
                                                 std::string name) {
    if (!*alive || id.empty())
        co_return;
    // Members are gathered before the question because its wording depends on whether there are
    // any. The same rows go to Put later as the versions the changes were made from.
    std::vector<JsonValue> holding;
    for (const JsonValue& row : ManagedStore::SnapshotRows(w.library_.Store().Index()))
        if (TemplateSections::InCategory(row, id))
            holding.push_back(row);
    std::string dialog("templates.category.delete");
    std::string question = TemplateSections::DeleteCategoryQuestion(name, !holding.empty());
    std::string button("Удалить");
    const bool confirmed =
        co_await Dialogs::Confirm(FlowContext(), w.builder_.Context(), w, std::move(dialog),
                                  std::move(question), std::move(button), true, std::nullopt);
    if (!confirmed || !*alive || !w.open_)
        co_return;
    DropCategory(w.library_.Categories(), id);
    // The layouts stay; only their membership goes.
    for (const JsonValue& record : holding)
        w.library_.Put(TemplateSections::WithoutCategory(record, id), &record);
    // When the deleted category is the section on show, its key no longer names anything, so the
    // window falls back to "own" before the list is refreshed.
    if (w.section_ == std::string(TemplateSections::kCategoryPrefix) + id)
        w.section_ = "own";
    w.RefreshList();
}

Task<void> TemplateWindow::RowMenu(QWidget* row, std::string id) {
    // The row widget can be destroyed while the question about unsaved changes is open. QPointer
    // turns null then, and the flow checks it before opening a menu there.
    return Flows::RowMenu(*this, alive_, QPointer<QWidget>(row), std::move(id));
}

Task<void> TemplateWindow::Flows::RowMenu(TemplateWindow& w, Alive alive, QPointer<QWidget> row,
                                          std::string id) {
    if (!*alive)
        co_return;
    // Unsaved changes are settled first, and a refusal opens no menu. The record is looked up only
    // afterwards, since saving may just have replaced it in the store.
    Task<bool> ask = ResolveDirty(w, alive);
    const bool go = co_await std::move(ask);
    if (!go || !*alive || !w.open_ || !row)
        co_return;
    // The unsaved new layout is not in the store and has no menu.
    const std::optional<JsonValue> found = RowOf(w.library_.Store(), id);
    if (found)
        OpenRowMenu(w, alive, row, *found);
}

// Turns the menu items for this record into rows with actions. The actions run after this call has
// returned, so they capture copies of the record, id and category instead of references to its
// locals.
void TemplateWindow::Flows::OpenRowMenu(TemplateWindow& w, Alive alive, QPointer<QWidget> row,
                                        const JsonValue& record) {
    const std::string id = TemplateSections::Id(record);
    const std::vector<JsonValue> categories =
        ManagedStore::SnapshotRows(w.library_.Categories().Index());
    TemplateWindow* window = &w;
    std::vector<LocalMenuRow> rows;
    for (const TemplateSections::MenuItem& item : TemplateSections::RowMenu(record, categories)) {
        LocalMenuRow menuRow{item.Id, item.Caption, nullptr, item.Enabled};
        if (item.Id == "edit") {
            menuRow.Action = [window, alive, id, record] {
                // Edit and ToggleCategory make no check of their own, so the action tests the
                // window here. Rename and DeleteOne do it themselves when they start.
                if (*alive && window->open_)
                    Edit(*window, id, record);
                return Nothing();
            };
        } else if (item.Id == "rename") {
            menuRow.Action = [window, alive, record] { return Rename(*window, alive, record); };
        } else if (item.Id == "delete") {
            menuRow.Action = [window, alive, id] { return DeleteOne(*window, alive, id); };
        } else if (!item.Category.empty()) {
            // Category items are recognised by their Category value, after the three fixed ids. An
            // item that fits no branch keeps a null action.
            const std::string category = item.Category;
            menuRow.Action = [window, alive, record, category] {
                if (*alive && window->open_)
                    ToggleCategory(*window, record, category);
                return Nothing();
            };
        }
        rows.push_back(std::move(menuRow));
    }
    LocalMenu::Open(w.builder_, w, row, "templates.row.menu", std::move(rows),
                    [window, alive] { return *alive && window->open_; });
}

void TemplateWindow::Flows::Edit(TemplateWindow& w, const std::string& id, const JsonValue& record) {
    w.selection_.Set({id});
    w.Load(&record);
    w.RefreshList();
    // Field is asked after Load, because Load rebuilds the fields and earlier pointers would be
    // stale. A built-in layout has no entry fields, so nothing is focused for it.
    if (UField* width = w.Field("pageWidthMM"))
        width->FocusAndSelect();
}

void TemplateWindow::Flows::ToggleCategory(TemplateWindow& w, const JsonValue& record,
                                           const std::string& category) {
    w.library_.Put(TemplateSections::ToggledCategory(record, category), &record);
    w.RefreshList();
}

// The record is taken by value, since the coroutine is suspended at the dialog and must not depend
// on the menu action that started it.
Task<void> TemplateWindow::Flows::Rename(TemplateWindow& w, Alive alive, JsonValue record) {
    if (!*alive || !w.open_)
        co_return;
    std::string kind("templates.rename");
    std::string title("Переименовать шаблон");
    std::string initial = ValueRules::S(record, "name");
    const std::optional<std::string> answer =
        co_await Dialogs::Input(FlowContext(), w.builder_.Context(), w, std::move(kind),
                                std::move(title), std::move(initial));
    if (!*alive || !w.open_ || !answer)
        co_return;
    // An answer of blanks only counts as no name and leaves the layout alone; "  A4 " is stored as
    // "A4".
    const std::string name = TextForms::TrimWhiteSpace(*answer);
    if (name.empty())
        co_return;
    const std::string id = TemplateSections::Id(record);
    const JsonValue renamed = TemplateSections::Renamed(record, name);
    w.library_.Put(renamed, &record);
    // If the renamed layout is the loaded one, it is loaded again. Otherwise base_ would keep the
    // old name and serve as the previous version at the next save.
    if (w.current_ && TemplateSections::Id(*w.current_) == id)
        w.Load(&renamed);
    w.RefreshList();
}

// Delete works from the selection, so the selection is narrowed to this row first. It stays that
// way if the question is declined.
Task<void> TemplateWindow::Flows::DeleteOne(TemplateWindow& w, Alive alive, std::string id) {
    if (!*alive || !w.open_)
        co_return;
    w.selection_.Set({id});
    Task<void> remove = Delete(w, alive);
    co_await std::move(remove);
}

Task<void> TemplateWindow::New() {
    return Flows::New(*this, alive_);
}

// Starts a layout that lives only in temporary_ until Persist stores it. It is made from the
// loaded layout's sheet, if there is one, and the current category.
Task<void> TemplateWindow::Flows::New(TemplateWindow& w, Alive alive) {
    if (!*alive)
        co_return;
    Task<bool> ask = ResolveDirty(w, alive);
    const bool go = co_await std::move(ask);
    if (!go || !*alive || !w.open_)
        co_return;
    // This points into current_, so it has to be used before Load replaces that value.
    // ResolveDirty may have emptied current_, and then no sheet is passed.
    const JsonValue* sheet = w.current_ ? w.current_->Find("sheet") : nullptr;
    const std::optional<std::string> category = w.CurrentCategory();
    const JsonValue record = SheetTemplates::NewLayout(
        sheet && sheet->IsObject() ? sheet : nullptr, category ? &*category : nullptr);
    if (!category)
        w.section_ = "own";
    w.temporary_ = record;
    w.suppress_ = true;
    w.search_.clear();
    w.search_field_->SetText("");
    w.suppress_ = false;
    w.selection_.Set({TemplateSections::Id(record)});
    w.Load(&record);
    w.RefreshList();
}

Task<void> TemplateWindow::Copy() {
    return Flows::Copy(*this, alive_);
}

// Chooses what to copy in three steps: the selected rows, else the loaded layout, else the draft
// read at the start. All copies end up selected and the last one is loaded.
Task<void> TemplateWindow::Flows::Copy(TemplateWindow& w, Alive alive) {
    if (!*alive)
        co_return;
    // An unsaved new layout is copied as its form reads now: an invalid form stops here.
    std::optional<JsonValue> draft;
    // The draft has to be taken before ResolveDirty, which forgets a new layout that is untouched
    // or discarded.
    if (w.Temporary())
        draft = w.ReadDraft();
    Task<bool> ask = ResolveDirty(w, alive);
    const bool go = co_await std::move(ask);
    if (!go || !*alive || !w.open_)
        co_return;
    std::vector<JsonValue> records;
    for (const JsonValue& record : w.All())
        if (w.selection_.Selected().contains(TemplateSections::Id(record)))
            records.push_back(record);
    if (records.empty() && w.current_)
        records.push_back(*w.current_);
    if (records.empty() && draft)
        records.push_back(*draft);
    if (records.empty())
        co_return;
    const std::vector<JsonValue> copies = w.library_.CopyMany(records);
    w.section_ = "own";
    std::vector<std::string> ids;
    for (const JsonValue& copy : copies)
        ids.push_back(TemplateSections::Id(copy));
    w.selection_.Set(ids);
    w.Load(&copies.back());
    w.RefreshList();
}

Task<void> TemplateWindow::Delete() {
    return Flows::Delete(*this, alive_);
}

// Deletes the selected own layouts after one question that lists their names. Built-in layouts and
// the unsaved new one are passed over; if nothing else is selected, no question appears.
Task<void> TemplateWindow::Flows::Delete(TemplateWindow& w, Alive alive) {
    if (!*alive)
        co_return;
    const std::string temporaryId = w.temporary_ ? TemplateSections::Id(*w.temporary_) : std::string();
    std::vector<std::string> ids;
    std::vector<std::string> names;
    for (const JsonValue& record : w.All()) {
        const std::string id = TemplateSections::Id(record);
        if (TemplateSections::Builtin(record) || id == temporaryId ||
            !w.selection_.Selected().contains(id))
            continue;
        ids.push_back(id);
        names.push_back(ValueRules::S(record, "name"));
    }
    if (ids.empty())
        co_return;
    // Load raises this counter. If it is 7 here and a layout is loaded while the question is open,
    // it reads 8 afterwards and the answer is dropped.
    const int64_t generation = w.loadGeneration_;
    const std::set<std::string> targets(ids.begin(), ids.end());
    std::string dialog("template-delete");
    std::string question = Dialogs::WithList(TemplateSections::DeleteQuestion(ids.size()), names);
    std::string button("Удалить");
    const bool confirmed =
        co_await Dialogs::Confirm(FlowContext(), w.builder_.Context(), w, std::move(dialog),
                                  std::move(question), std::move(button), true, std::nullopt);
    // A confirmation that comes back after another layout was loaded or the selection
    // changed deletes nothing.
    if (!confirmed || !*alive || !w.open_ || w.loadGeneration_ != generation ||
        w.selection_.Selected() != targets)
        co_return;
    w.library_.RemoveMany(ids);
    w.temporary_.reset();
    // The form is emptied too, so that a deleted layout cannot be saved again from it.
    w.Load(nullptr);
    w.selection_.Set({});
    w.RefreshList();
}

Task<void> TemplateWindow::Recover() {
    return Flows::Recover(*this, alive_);
}

Task<void> TemplateWindow::Flows::Recover(TemplateWindow& w, Alive alive) {
    if (!*alive)
        co_return;
    std::string dialog("templates-recover");
    std::string question("Восстановить «Мои шаблоны» из резервной копии?");
    std::string button("Восстановить");
    const bool confirmed =
        co_await Dialogs::Confirm(FlowContext(), w.builder_.Context(), w, std::move(dialog),
                                  std::move(question), std::move(button), false, std::nullopt);
    if (!confirmed || !*alive || !w.open_)
        co_return;
    w.library_.Store().RecoverPrevious();
    // The restored rows may lack the ids that were loaded or selected, so the unsaved layout, the
    // form and the selection are cleared before the list is refreshed.
    w.temporary_.reset();
    w.Load(nullptr);
    w.selection_.Set({});
    w.RefreshList();
}

}  // namespace daduz
