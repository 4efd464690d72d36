/*
 * Turns the menu tree into menu bars inside the windows and keeps their items in step with the
 * router. Install calls Build for the top menus, Build and AddItem recurse into submenus, and both
 * record titled actions in relabel_, from which Update and Relabel later compose texts. Opening a
 * menu updates its command items and rebuilds the recent or window rows. A click acts on the
 * router's active window, not on the window that holds the bar. The router, owner and builder are
 * held by reference and must outlive this object.
 */
#include "app/commands/NativeMenuBar.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>

#include <chrono>

#include "app/commands/AppCommands.h"
#include "core/storage/FaultLog.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

// Property set on the separator of the "Окно" menu. FillWindows treats what follows it as window
// rows, so fixed items must stay before it.
constexpr const char* kWindowListMark = "daduzWindowList";

// Alt alone moves the keyboard into the menu bar, whatever the platform style says.
class AltNavigationStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* result) const override {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, result);
    }
};

QStyle& MenuBarStyle() {
    // One style is shared by the bars, since QWidget::setStyle takes no ownership. It is made on
    // first use and parented to qApp, so the application object must already exist and deletes it
    // at the end.
    static AltNavigationStyle* style = [] {
        auto* made = new AltNavigationStyle;
        made->setParent(qApp);
        return made;
    }();
    return *style;
}

// The shown form of one binding of a command.
std::string KeyText(const AppCommand& command, const CommandKey& key) {
    // Works on a copy, so narrowing the bindings to one key leaves the router's command as it was.
    AppCommand one = command;
    one.Win = {key};
    return AppCommand::Display(one, CommandSet::kMac);
}

}  // namespace

NativeMenuBar::NativeMenuBar(AppCommands& router, IApplicationCommandOwner& owner,
                             UiBuilder& builder)
    : router_(router), owner_(owner), builder_(builder) {
    // Both callbacks capture this, so the destructor has to undo them. The router's hook is
    // assigned, not added to: a second instance on the same router would replace this one's.
    language_ = UiLanguage::OnChanged([this] { Relabel(); });
    router_.RefreshShortcutMenus = [this] { Relabel(); };
}

NativeMenuBar::~NativeMenuBar() {
    UiLanguage::RemoveChanged(language_);
    router_.RefreshShortcutMenus = nullptr;
    // The bars are children of their windows. One that went with its window has a null QPointer
    // here, and deleting null does nothing.
    for (const QPointer<QMenuBar>& bar : bars_)
        delete bar.data();
}

std::string NativeMenuBar::ItemText(const std::string& title, const std::string& command) const {
    std::string text = UiLanguage::Text(title);
    const AppCommand* found = command.empty() ? nullptr : router_.Commands().Find(command);
    if (!found)
        return text;
    std::string shortcut;
    const KeyList& keys = CommandSet::Keys(*found);
    // The "delete-key" item shows its Backspace binding wherever that stands in the list. Without
    // one the item shows no shortcut, even if other keys are bound. Other commands show their
    // first binding.
    if (command == "delete-key") {
        for (const CommandKey& key : keys)
            if (key.key == Key::Back) {
                shortcut = KeyText(*found, key);
                break;
            }
    } else if (!keys.empty()) {
        shortcut = KeyText(*found, keys.front());
    }
    // QMenu draws the part after the tab as the shortcut column. A title "Copy" with the key text
    // "Ctrl+C" gives "Copy\tCtrl+C", which registers no key with Qt.
    return shortcut.empty() ? text : text + "\t" + shortcut;
}

QMenuBar* NativeMenuBar::Install(QWidget& window) {
    // A second call for the same window returns its present bar, so nothing is built or recorded
    // twice.
    for (const QPointer<QMenuBar>& bar : bars_)
        if (bar && bar->parentWidget() == &window)
            return bar;
    auto* bar = new QMenuBar(&window);
    bar->setObjectName("menu.bar");
    bar->setStyle(&MenuBarStyle());
    bar->setNativeMenuBar(false);
    for (const AppMenuNode& top : AppMenuTree::MenuTree())
        bar->addMenu(Build(*top.Children, top.Title, bar));
    if (window.layout())
        window.layout()->setMenuBar(bar);
    // Drops the entries of bars destroyed with their windows before the new one is added.
    bars_.erase(std::remove(bars_.begin(), bars_.end(), nullptr), bars_.end());
    bars_.emplace_back(bar);
    return bar;
}

QMenu* NativeMenuBar::Build(const std::vector<AppMenuNode>& nodes, const std::string& title,
                            QWidget* parent) {
    auto* menu = new QMenu(QString::fromStdString(UiLanguage::Text(title)), parent);
    // The empty command tells Relabel that this is a menu title, which is translated and gets no
    // shortcut.
    relabel_.push_back({menu->menuAction(), title, ""});
    for (const AppMenuNode& node : nodes)
        AddItem(*menu, node);
    // Compares the title as written in the tree, not the translated one, so the test holds in
    // every interface language.
    if (title == "Окно") {
        QAction* mark = menu->addSeparator();
        mark->setProperty(kWindowListMark, true);
    }
    QPointer<QMenu> weak(menu);
    connect(menu, &QMenu::aboutToShow, this, EventGuard::Wrap("menu", [this, weak, title] {
                if (!weak)
                    return;
                for (QAction* action : weak->actions()) {
                    const QVariant command = action->property("daduzCommand");
                    // Separators and submenu rows carry no "daduzCommand" property. Their QVariant
                    // is invalid and they are passed over.
                    if (command.isValid())
                        Update(*action, command.toString().toStdString());
                }
                if (title == "Окно")
                    FillWindows(*weak);
            }));
    return menu;
}

void NativeMenuBar::AddItem(QMenu& menu, const AppMenuNode& node) {
    if (node.Separator) {
        menu.addSeparator();
        return;
    }
    if (node.Children) {
        QMenu* sub = Build(*node.Children, node.Title, &menu);
        menu.addMenu(sub);
        if (node.Command == AppMenuNode::kRecent) {
            QPointer<QMenu> weak(sub);
            // Connected after the handler made in Build, so it runs second: FillRecent clears the
            // menu once the update of its old items is over.
            connect(sub, &QMenu::aboutToShow, this, EventGuard::Wrap("recent menu", [this, weak] {
                        if (weak)
                            FillRecent(*weak);
                    }));
        }
        return;
    }
    auto* item = new QAction(QString::fromStdString(ItemText(node.Title, node.Command)), &menu);
    item->setProperty("daduzCommand", QString::fromStdString(node.Command));
    item->setObjectName(QString::fromStdString("menu." + node.Command));
    relabel_.push_back({item, node.Title, node.Command});
    // An item whose command the router doesn't know stays in the menu, disabled and logged. Update
    // keeps it disabled on later openings.
    if (!router_.Commands().Find(node.Command)) {
        item->setEnabled(false);
        Missing(node.Command);
    }
    const std::string command = node.Command;
    connect(item, &QAction::triggered, this, EventGuard::Wrap("menu item", [this, command](auto&&...) {
                // The target is looked up at the click, because the active window can change after
                // the bar is built. Without one, the click does nothing.
                QWidget* target = router_.Active();
                if (!target)
                    return;
                Start(router_.Invoke(command, router_.Revived(target), "native-menu"));
            }));
    menu.addAction(item);
}

void NativeMenuBar::Update(QAction& item, const std::string& command) {
    QWidget* target = router_.Active();
    const bool known = router_.Commands().Find(command) != nullptr;
    item.setEnabled(known && target && router_.Can(command, target));
    item.setVisible(!owner_.MenuHidden136(command));
    // An empty optional means the command has no on/off state. Checkable is set first because
    // QAction ignores setChecked on an item that isn't checkable.
    const std::optional<bool> checked = owner_.MenuChecked136(command);
    item.setCheckable(checked.has_value());
    if (checked)
        item.setChecked(*checked);
    for (const Relabelled& r : relabel_)
        if (r.Item == &item) {
            item.setText(QString::fromStdString(ItemText(r.Title, r.Command)));
            break;
        }
}

void NativeMenuBar::FillRecent(QMenu& menu) {
    // QMenu::clear deletes the actions the menu owns, so rows from the last opening don't pile up.
    menu.clear();
    for (const auto& [path, title] : owner_.MenuRecentEntries()) {
        // A file name is plain text: an ampersand in it is not a mnemonic mark.
        QAction* item = menu.addAction(QString::fromStdString(title).replace('&', "&&"));
        const std::string chosen = path;
        connect(item, &QAction::triggered, this, EventGuard::Wrap("recent item", [this, chosen](auto&&...) {
                    QWidget* target = router_.Active();
                    if (target)
                        Start(router_.InvokeRecent(chosen, router_.Revived(target),
                                                   "native-menu"));
                }));
    }
}

void NativeMenuBar::FillWindows(QMenu& menu) {
    // The open windows of the program after the mark, rebuilt on each opening.
    bool after = false;
    // actions() returns a copy of the list, so removing rows inside the loop is fine. With
    // [command, mark, A, B], the command and mark stay while A and B go. deleteLater leaves a
    // removed action alive until control returns to the event loop.
    for (QAction* action : menu.actions()) {
        if (after)
            menu.removeAction(action), action->deleteLater();
        else if (action->property(kWindowListMark).toBool())
            after = true;
    }
    QWidget* active = router_.Active();
    for (UiWindow* window : builder_.Context().OpenWindows()) {
        auto* ours = dynamic_cast<QtWindow*>(window);
        if (!ours || !ours->isVisible())
            continue;
        // Titles come from documents and files: plain text, never a mnemonic.
        QString title = QString::fromStdString(ours->Title()).replace('&', "&&");
        QAction* item = menu.addAction(title);
        item->setCheckable(true);
        item->setChecked(ours == active);
        // The window may close while its row still exists; the weak pointer then turns the click
        // into nothing.
        QPointer<QtWindow> weak(ours);
        connect(item, &QAction::triggered, this, [weak] {
            if (weak)
                weak->Activate();
        });
    }
}

void NativeMenuBar::Missing(const std::string& command) {
    // Each window's bar is built from the same tree, so an unknown command would come up again for
    // every bar. The set lets it into the log once per instance.
    if (!missing_.insert(command).second)
        return;
    FaultLog::Remember(FaultLog::Record(std::chrono::system_clock::now(),
                                        "Menu item without a command: " + command, ""));
}

void NativeMenuBar::Relabel() {
    // Entries whose action was destroyed with its window have a null Item and are skipped.
    for (const Relabelled& r : relabel_)
        if (r.Item)
            r.Item->setText(QString::fromStdString(
                r.Command.empty() ? UiLanguage::Text(r.Title) : ItemText(r.Title, r.Command)));
}

}  // namespace daduz
