/*
 * Runs the commands that belong to the application as a whole and passes the remaining ones to the
 * editor, when there is one. The router and the menu bar are built around this object and call
 * back into it to ask what exists, what is enabled and what to run. A chosen command goes either
 * to the editor or through the Settle question and then to one branch here. Optional services
 * decide whether some commands are offered at all. The shortcuts window is owned here, and its
 * last state is kept for the next opening.
 */
#include "app/commands/ShellCommands.h"

#include <QApplication>

#include <set>

#include "app/commands/AppCommands.h"
#include "app/commands/NativeMenuBar.h"
#include "app/commands/PlatformAbout.h"
#include "app/commands/ShortcutWindow.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/commands/CommandList.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// Commands that need no optional service to be offered. "home", "data" and "printers" are absent
// because CanCommand ties them to a service. An id added here is no longer passed to the editor,
// so it also needs a branch in ExecuteCommand, or choosing it does nothing.
const std::set<std::string, std::less<>>& RunnableIds() {
    static const std::set<std::string, std::less<>> ids = {"about",
                                                           "shortcuts",
                                                           "quit",
                                                           "minimize",
                                                           "window.zoom",
                                                           "fullscreen",
                                                           "window.front",
                                                           "theme.light",
                                                           "theme.dark",
                                                           "theme",
                                                           "theme-previous",
                                                           "language-next",
                                                           "language-previous"};
    return ids;
}

// The commands that act on the window they were chosen in.
bool NeedsWindow(std::string_view id) {
    return id == "minimize" || id == "window.zoom" || id == "fullscreen";
}

}  // namespace

// The order matters: the menu bar takes a reference to the router, and WindowAttached must be in
// place before the main window is attached, or that window would miss its menu bar.
ShellCommands::ShellCommands(Services services) : services_(std::move(services)) {
    router_ = std::make_unique<AppCommands>(*this, services_.Builder);
    services_.Builder.SetRouter(router_.get());
    menus_ = std::make_unique<NativeMenuBar>(*router_, *this, services_.Builder);
    // Every program window gets the menu bar; dialogs never do.
    router_->WindowAttached = [this](QWidget& window) {
        if (!dynamic_cast<DialogWindow*>(&window))
            menus_->Install(window);
    };
    router_->Attach(services_.Main);
}

// Tears down in reverse of use. The flag goes first so that a suspended ShowShortcuts can tell
// that this object is gone. The shortcuts window unsubscribes from the router in its destructor
// and the menu bar refers to it, so both go before the router, and the builder drops its pointer
// just before the router is freed.
ShellCommands::~ShellCommands() {
    *alive_ = false;
    router_->WindowAttached = nullptr;
    shortcuts_.reset();
    menus_.reset();
    services_.Builder.SetRouter(nullptr);
    router_.reset();
}

// A static inside the function exists from the first call on, so registration works from any
// place, even during static initialization. The table is shared by all instances.
std::map<std::string, std::function<void(QWidget*)>>& ShellCommands::Openers() {
    static std::map<std::string, std::function<void(QWidget*)>> openers;
    return openers;
}

std::map<std::string, std::function<bool(QWidget*)>>& ShellCommands::OpenerWindows() {
    static std::map<std::string, std::function<bool(QWidget*)>> windows;
    return windows;
}

bool ShellCommands::Runnable(const std::string& id) {
    return RunnableIds().count(id) != 0;
}

std::vector<AppCommand> ShellCommands::DefineCommands() {
    return CommandList::Define();
}

// The checks run from the most specific to the most general: commands tied to a service, then
// registered openers, then whatever is not run here, which the editor answers for. Without an
// editor those last ones are disabled.
bool ShellCommands::CanCommand(const AppCommand& command, QWidget* window, bool fromKey) {
    if (command.Id == "printers")
        return static_cast<bool>(services_.Printers);
    if (command.Id == "home")
        return services_.ShowHome != nullptr;
    if (command.Id == "data")
        return static_cast<bool>(services_.ConnectTable);
    if (Openers().count(command.Id)) {
        const auto only = OpenerWindows().find(command.Id);
        // An opener without a window filter is always enabled. A filter is given the top-level
        // window, or null when the command came from no window.
        return only == OpenerWindows().end() || only->second(window ? window->window() : nullptr);
    }
    if (!Runnable(command.Id))
        return services_.Editor && services_.Editor->CanCommand(command, window, fromKey);
    return window || !NeedsWindow(command.Id);
}

Task<void> ShellCommands::ExecuteCommand(const AppCommand& command, QWidget* window) {
    const std::string& id = command.Id;
    // The windows this shell opens itself are not the editor's to run.
    const bool opened = Openers().count(id) != 0;
    // Forwarded commands skip the Settle question below; it is asked only for what runs here.
    if (!Runnable(id) && id != "printers" && id != "data" && id != "home" && !opened && services_.Editor) {
        co_await services_.Editor->ExecuteCommand(command, window);
        co_return;
    }
    QWidget* target = window ? window->window() : nullptr;
    if (services_.Settle) {
        // False ends the command silently. Settle receives the widget the command came from, not
        // its top-level window.
        Task<bool> settling = services_.Settle(command, window);
        if (!co_await std::move(settling))
            co_return;
    }
    if (id == "data") {
        if (services_.ConnectTable)
            co_await services_.ConnectTable();
    } else if (id == "about") {
        QtWindow* owner = QtWindow::Of(target);
        co_await PlatformAbout::Show(services_.Builder, owner ? *owner : services_.Main);
    } else if (id == "printers") {
        if (services_.Printers)
            services_.Printers(target);
    } else if (opened) {
        Openers().at(id)(target);
    } else if (id == "shortcuts") {
        co_await ShowShortcuts(target);
    } else if (id == "quit") {
        if (services_.Quit)
            services_.Quit();
    } else if (id == "minimize" && target) {
        target->showMinimized();
    } else if (id == "window.zoom" && target) {
        if (target->isMaximized())
            target->showNormal();
        else
            target->showMaximized();
    } else if (id == "fullscreen" && target) {
        if (target->isFullScreen())
            target->showNormal();
        else
            target->showFullScreen();
    } else if (id == "home" && services_.ShowHome) {
        services_.ShowHome();
    } else if (id == "window.front") {
        for (UiWindow* open : services_.Builder.Context().OpenWindows())
            if (open->Visible())
                open->Activate();
    } else if (id == "theme.light" || id == "theme.dark" || id == "theme" ||
               id == "theme-previous") {
        // With two themes, next and previous are the same switch: from "Dark" both give "Light",
        // and from any other theme both give "Dark".
        const bool dark = id == "theme.dark" ||
                          (id != "theme.light" && services_.Styles.Theme() != "Dark");
        // ChooseTheme is called instead of SetTheme, not in addition, so it has to apply the theme
        // as well as keep it.
        if (services_.ChooseTheme)
            services_.ChooseTheme(dark ? "Dark" : "Light");
        else
            services_.Styles.SetTheme(dark ? "Dark" : "Light");
    } else if (id == "language-next" || id == "language-previous") {
        StepLanguage(id == "language-next" ? 1 : -1);
    }
}

// Steps through the choices in a ring. With three languages, going forward from index 2 gives (2 +
// 1) % 3 = 0, and going back from 0 adds count - 1 and gives 2. If the current language is not
// among the choices, index stays -1 and a forward step lands on the first.
void ShellCommands::StepLanguage(int step) {
    const std::vector<LanguageChoice>& choices = UiLanguage::Choices();
    if (choices.empty())
        return;
    const int count = int(choices.size());
    int index = -1;
    for (int n = 0; n < count; ++n)
        if (choices[size_t(n)].Code == UiLanguage::Current())
            index = n;
    const int next = ((index + (step > 0 ? 1 : count - 1)) % count + count) % count;
    UiLanguage::Set(choices[size_t(next)].Code);
    if (services_.SaveSettings)
        services_.SaveSettings();
}

Task<void> ShellCommands::ShowShortcuts(QWidget* window) {
    if (shortcuts_ && shortcuts_->Window() && shortcuts_->Window()->isVisible()) {
        shortcuts_->Window()->Activate();
        co_return;
    }
    QtWindow* owner = QtWindow::Of(window);
    shortcuts_ = std::make_unique<ShortcutWindow>(*router_, services_.Builder, session_);
    ShortcutWindow* shown = shortcuts_.get();
    // The coroutine holds its own copy of the flag, because this object may be destroyed while the
    // window is open.
    std::shared_ptr<bool> alive = alive_;
    co_await shown->Show(owner ? *owner : services_.Main);
    // The flag must be tested before any member is touched. The second test covers a newer window
    // having taken the place of this one while it was closing; that one must not be reset.
    if (!*alive || shortcuts_.get() != shown)
        co_return;
    // The state is read from the window's controls, so it has to be taken before the window is
    // destroyed.
    session_ = shown->CaptureSession();
    shortcuts_.reset();
}

bool ShellCommands::CancelCommand(QWidget* window, const std::string& source) {
    return services_.Editor && services_.Editor->CancelCommand(window, source);
}

std::vector<std::pair<std::string, std::string>> ShellCommands::MenuRecentEntries() {
    if (services_.RecentEntries)
        return services_.RecentEntries();
    return {};
}

// The id is taken by value so that it lives in the coroutine and does not depend on the caller's
// string.
Task<void> ShellCommands::ExecuteRecentMenu(std::string id) {
    if (services_.OpenRecent) {
        Task<void> open = services_.OpenRecent(std::move(id));
        co_await std::move(open);
    }
}

bool ShellCommands::MenuHidden136(const std::string& id) {
    return id == "printAll" || id == "preview" || id == "test-print";
}

// Any theme other than "Dark" counts as light, as in ExecuteCommand, so exactly one of the two
// entries is checked. Other commands have no check mark at all.
std::optional<bool> ShellCommands::MenuChecked136(const std::string& id) {
    if (id == "theme.dark")
        return services_.Styles.Theme() == "Dark";
    if (id == "theme.light")
        return services_.Styles.Theme() != "Dark";
    return std::nullopt;
}

}  // namespace daduz
