#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/commands/IApplicationCommandOwner.h"
#include "ui/model/commands/ShortcutBrowser.h"

class QWidget;

namespace daduz {

class AppCommands;
class InterfaceStyles;
class NativeMenuBar;
class QtWindow;
class ShortcutWindow;
class UiBuilder;

// The command owner of the program's main window while the editor is not built: the whole
// command table, of which the application commands run (About, the shortcuts window, quit,
// the window commands, the themes and the interface language); every other row is shown
// disabled. It makes the router and the menu bar and gives the main window its bar.
class ShellCommands final : public IApplicationCommandOwner {
  public:
    struct Services {
        UiBuilder& Builder;
        InterfaceStyles& Styles;
        QtWindow& Main;
        std::function<void()> Quit;
        std::string ProfileFolder;
        // The main window's own commands: the rows not run here are asked of it.
        IApplicationCommandOwner* Editor = nullptr;
        // Opens the printers window, or brings the open one forward; none: not offered.
        std::function<void(QWidget* window)> Printers;
        // "data": connecting a table (the table windows' entry point).
        std::function<Task<void>()> ConnectTable;
        // "home" (menu "Окно" → "Начало работы"): shows the home window; none leaves the
        // command unavailable.
        std::function<void()> ShowHome = nullptr;
        // Asked before a command runs here for the editor's window: false stops it (typed
        // values the user kept); none lets every command run.
        std::function<Task<bool>(const AppCommand& command, QWidget* window)> Settle = nullptr;
        // The recent-files submenu: (id, title) newest first, and the open of a chosen id;
        // none leaves the submenu empty.
        std::function<std::vector<std::pair<std::string, std::string>>()> RecentEntries = nullptr;
        std::function<Task<void>(std::string id)> OpenRecent = nullptr;
        // The theme the user chose ("Dark" or "Light"), kept in the settings; none: applied
        // to the styles only.
        std::function<void(const std::string& theme)> ChooseTheme = nullptr;
        // Keeps a changed interface language in the settings; none: the language is set for
        // this run only.
        std::function<void()> SaveSettings = nullptr;
    };
    explicit ShellCommands(Services services);
    ~ShellCommands() override;

    AppCommands& Router() { return *router_; }
    NativeMenuBar& Menus() { return *menus_; }
    ShortcutWindow* Shortcuts() const { return shortcuts_.get(); }
    const std::optional<ShortcutSessionState>& Session() const { return session_; }

    // Whether the command runs here at all (any window, any state).
    static bool Runnable(const std::string& id);
    // Windows other parts of the program open for a command id (the support windows), over
    // the window the command came from; set before the main window is made.
    static std::map<std::string, std::function<void(QWidget* window)>>& Openers();
    // Where an opener runs only for some windows: whether it runs for this one (none: for
    // every window).
    static std::map<std::string, std::function<bool(QWidget* window)>>& OpenerWindows();

    std::vector<AppCommand> DefineCommands() override;
    bool CanCommand(const AppCommand& command, QWidget* window, bool fromKey) override;
    Task<void> ExecuteCommand(const AppCommand& command, QWidget* window) override;
    bool CancelCommand(QWidget* window, const std::string& source) override;
    bool CommandsBusy(QWidget* window) override {
        return services_.Editor && services_.Editor->CommandsBusy(window);
    }
    std::vector<std::pair<std::string, std::string>> MenuRecentEntries() override;
    Task<void> ExecuteRecentMenu(std::string id) override;
    bool MenuHidden136(const std::string& id) override;
    std::optional<bool> MenuChecked136(const std::string& id) override;
    std::string ProfileFolder() override { return services_.ProfileFolder; }

  private:
    Task<void> ShowShortcuts(QWidget* window);
    void StepLanguage(int step);

    Services services_;
    std::unique_ptr<AppCommands> router_;
    std::unique_ptr<NativeMenuBar> menus_;
    std::unique_ptr<ShortcutWindow> shortcuts_;
    std::optional<ShortcutSessionState> session_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
