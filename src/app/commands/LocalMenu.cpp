/*
 * Builds a context menu from row descriptions, opens it at a control and runs the chosen row's
 * action as a task. Open fills the menu through AddRows, which connects each runnable row to a
 * handler; the handler checks at the moment of the choice that the row still applies, then starts
 * RunRow. The menu deletes itself on closing, so whatever a running action needs is copied out of
 * it. A property on the anchor remembers the open menu, which keeps it to one per control.
 */
#include "app/commands/LocalMenu.h"

#include <QCursor>
#include <QMenu>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "authoring/MenuRowCheck.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

// Name of the anchor's dynamic property that holds its open menu.
constexpr const char* kAttached = "daduzLocalMenu";

// The row's action; the program's own errors (coded ones and refused data) are shown over
// the owner while it is on screen, any other failure goes on to the fault hook.
Task<void> RunRow(std::function<Task<void>()> action, UiBuilder* builder,
                  QPointer<QtWindow> owner) {
    // The failure is kept and shown after the handlers, because C++ allows no co_await inside a
    // catch block.
    std::exception_ptr failure;
    try {
        Task<void> running = action();
        co_await std::move(running);
    } catch (const PraloError&) {
        failure = std::current_exception();
    } catch (const InvalidDataError&) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The window may have been closed or destroyed while the action ran; the guarded pointer is
    // then null and the message is dropped.
    if (!owner || !owner->isVisible())
        co_return;
    const std::string message = R::Error(failure);
    const std::string details = Dialogs::ErrorDetails(failure);
    Task<void> shown = Dialogs::Failure(FlowContext{}, builder->Context(), *owner, message,
                                        details, std::nullopt);
    co_await std::move(shown);
}

// The rows into `menu`; a submenu row (only at the top) takes its own rows.
void AddRows(QMenu& menu, const std::string& prefix, std::vector<LocalMenuRow>& rows,
             const LocalMenuOptions& options,
             const std::shared_ptr<std::function<bool()>>& valid, const QPointer<QtWindow>& window,
             const QPointer<QWidget>& anchored, UiBuilder& builder, bool top) {
    for (LocalMenuRow& row : rows) {
        if (row.Id == "-") {
            menu.addSeparator();
            continue;
        }
        const bool information = row.Id.starts_with('#');
        // Strips the leading marks for the object name: "#size" becomes "size", and an id of marks
        // only becomes empty.
        const std::string bare = row.Id.substr(row.Id.find_first_not_of('#') == std::string::npos
                                                   ? row.Id.size()
                                                   : row.Id.find_first_not_of('#'));
        // Rows carry names from labels and tables: plain text, no mnemonics.
        QString text = QString::fromStdString(UiLanguage::Text(row.Text)).replace('&', "&&");
        const std::string name = prefix + "." + bare;
        // A submenu row below the top level, or one marked as information, falls through and
        // becomes a plain action.
        if (row.Submenu && top && !information) {
            QMenu* sub = menu.addMenu(text);
            sub->setObjectName(QString::fromStdString(name));
            // The submenu's row in the parent menu is a separate action object, so name and
            // enabled state are set on both.
            sub->menuAction()->setObjectName(QString::fromStdString(name));
            sub->setEnabled(row.Enabled);
            sub->menuAction()->setEnabled(row.Enabled);
            AddRows(*sub, prefix, *row.Submenu, options, valid, window, anchored, builder, false);
            continue;
        }
        // Qt shows the text after a tab in the shortcut column. It is display only: no key is
        // bound to the action.
        if (!information && options.Shortcut) {
            const std::string keys = options.Shortcut(row.Id);
            if (!keys.empty())
                text += "\t" + QString::fromStdString(keys);
        }
        QAction* action = menu.addAction(text);
        action->setObjectName(QString::fromStdString(name));
        action->setEnabled(!information && row.Enabled);
        // Only rows that are checked now become checkable; the others get no check state at all.
        if (!information && options.Checked && options.Checked(row.Id)) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (information)
            continue;
        QObject::connect(action, &QAction::triggered, &menu,
                         [run = row.Action, valid, window, anchored, &builder] {
                             // Tested at the choice, not at opening, since the document can change
                             // under an open menu. An empty validity function means no such
                             // condition.
                             if (!run || (*valid && !(*valid)()))
                                 return;
                             if (!window || !window->isVisible() || !anchored ||
                                 !anchored->window()->isVisible())
                                 return;
                             // RunRow takes its arguments by value, so the task keeps its own
                             // action after the menu is deleted. The builder is held by address
                             // and must outlive it.
                             Start(RunRow(run, &builder, window), QtExecutor::Interface());
                         });
    }
}

}  // namespace

// Both callbacks move into the returned check, so whatever they capture must live as long as the
// menu does.
std::function<bool()> LocalMenu::WhileUnchanged(std::function<std::string()> workspace,
                                                std::function<int64_t()> version) {
    return MenuRowCheck::WhileUnchanged(
        [workspace = std::move(workspace), version = std::move(version)] {
            return MenuStamp{workspace(), version()};
        });
}

QMenu* LocalMenu::Open(UiBuilder& builder, UiWindow& owner, QWidget* anchor,
                       const std::string& prefix, std::vector<LocalMenuRow> rows,
                       std::function<bool()> stillValid, Options options) {
    if (auto* open = anchor->property(kAttached).value<QMenu*>())
        open->close();
    auto* menu = new QMenu(anchor);
    menu->setObjectName(QString::fromStdString(prefix));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (options.Shortcut)
        menu->setMinimumWidth(kShortcutWidth);
    // An owner that is not a QtWindow gives a null pointer here, and the rows' handlers then do
    // nothing.
    QPointer<QtWindow> window(dynamic_cast<QtWindow*>(&owner));
    QPointer<QWidget> anchored(anchor);
    auto valid = std::make_shared<std::function<bool()>>(std::move(stillValid));
    AddRows(*menu, prefix, rows, options, valid, window, anchored, builder, true);
    anchor->setProperty(kAttached, QVariant::fromValue(menu));
    // A replaced menu may be destroyed after its successor is stored, as deletion on close is
    // deferred. The comparison keeps the old menu from clearing the new one's entry.
    QObject::connect(menu, &QObject::destroyed, anchor, [anchor, menu] {
        if (anchor->property(kAttached).value<QMenu*>() == menu)
            anchor->setProperty(kAttached, QVariant());
    });
    const QPoint at = options.At ? *options.At
                      : options.DropBelow ? anchor->mapToGlobal(QPoint(0, anchor->height()))
                                        : QCursor::pos();
    // Does not wait for a choice. The returned pointer is valid only until the menu closes.
    menu->popup(at);
    return menu;
}

}  // namespace daduz
