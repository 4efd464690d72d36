#pragma once

#include <QObject>
#include <QPointer>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/AppMenuTree.h"
#include "ui/model/text/UiLanguage.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace daduz {

class AppCommands;
class IApplicationCommandOwner;
class UiBuilder;

// The menu bar of the program's windows, built from the menu tree: each item runs its
// command through the router and shows the command's current shortcut as text after a tab
// (never as a Qt shortcut, so Qt never takes a key from the router). Enabled, visible and
// checked states and the shortcut texts are recomputed each time a menu opens; a change of
// interface language re-translates every title.
class NativeMenuBar final : public QObject {
  public:
    NativeMenuBar(AppCommands& router, IApplicationCommandOwner& owner, UiBuilder& builder);
    ~NativeMenuBar() override;

    // Gives `window` a menu bar of its own (once); windows registered later get theirs when
    // they are attached to the router.
    QMenuBar* Install(QWidget& window);
    // Re-translates every title of every bar (after a change of language or of shortcuts).
    void Relabel();

    // The text an item shows: the title in the interface language, a tab and the shortcut.
    std::string ItemText(const std::string& title, const std::string& command) const;

    // One menu of the tree with its items (public for the checks of a tree's odd nodes).
    QMenu* Build(const std::vector<AppMenuNode>& nodes, const std::string& title,
                 QWidget* parent);

  private:
    void AddItem(QMenu& menu, const AppMenuNode& node);
    void Update(QAction& item, const std::string& command);
    void FillRecent(QMenu& menu);
    void FillWindows(QMenu& menu);
    void Missing(const std::string& command);

    AppCommands& router_;
    IApplicationCommandOwner& owner_;
    UiBuilder& builder_;
    std::vector<QPointer<QMenuBar>> bars_;
    // (item, title, command) for every titled item, in creation order.
    struct Relabelled {
        QPointer<QAction> Item;
        std::string Title;
        std::string Command;
    };
    std::vector<Relabelled> relabel_;
    std::set<std::string> missing_;
    UiLanguage::Subscription language_ = 0;
};

}  // namespace daduz
