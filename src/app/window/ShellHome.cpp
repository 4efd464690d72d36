/*
 * Serves the home window's requests by running the main window's commands, and records the labels
 * that window opens or saves. Follow supplies the shell; until then, and again once the shell is
 * destroyed, the actions return without doing anything. Make calls Follow itself before it creates
 * the home window. Recorded paths go to the home window while it is visible and to the list file
 * in the profile folder otherwise.
 */
#include "app/window/ShellHome.h"

#include <unistd.h>

#include <optional>

#include "app/home/HomePreparation.h"
#include "app/window/PraloShell.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

// The line a test of the whole program waits for, as the shell writes it for handed-over
// paths.
void Say(const std::string& text) {
    const std::string line = text + "\n";
    std::string_view rest = line;
    // One write may take just part of the text, so the loop drops what was written and sends the
    // remainder; `rest` points into `line`, which has to stay alive until the end. An error or a
    // zero count gives up on the rest quietly.
    while (!rest.empty()) {
        const ssize_t n = ::write(1, rest.data(), rest.size());
        if (n <= 0)
            return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

// The profile folder set here is a starting value that Follow replaces with the shell's own.
ShellHome::ShellHome()
    : preparation_(HomePreparation::Make()),
      profile_(Paths::At("runtime/profile")) {}

ShellHome::~ShellHome() = default;

std::string ShellHome::ProfileFolder() {
    return profile_;
}

// A length in millimetres divided by the factor gives the shown number: 50.8 with "in" is 50.8 /
// 25.4 = 2. An unknown or empty setting falls through to millimetres, which RecentUnits relies on
// when there is no shell.
IHomeWindowOwner::Units ShellHome::UnitsOf(const std::string& setting) {
    if (setting == "cm")
        return {"см", 10.0};
    if (setting == "in")
        return {"дюйм", 25.4};
    return {"мм", 1.0};
}

IHomeWindowOwner::Units ShellHome::RecentUnits() {
    return UnitsOf(shell_ ? shell_->Settings().units : std::string());
}

bool ShellHome::CanHomeAction(const std::string& actionId) {
    // The tiles run the router's "new-manual", "choose-format" and "open" commands.
    if (actionId == "home.actions.new")
        return shell_ && shell_->PartHandles("new-manual");
    if (actionId == "home.actions.templates")
        return shell_ && shell_->PartHandles("choose-format");
    return actionId == "home.actions.open" && shell_ && shell_->Documents();
}

Task<void> ShellHome::NewDaduzManual() {
    if (!shell_)
        co_return;
    // Held in a local so that the co_await expression has no temporary task of its own; the other
    // awaits here keep the same form.
    Task<void> run = shell_->RunPart("new-manual");
    co_await std::move(run);
}

Task<void> ShellHome::ChooseFormat() {
    if (!shell_)
        co_return;
    Task<void> run = shell_->RunPart("choose-format");
    co_await std::move(run);
}

void ShellHome::Follow(PraloShell& shell) {
    shell_ = &shell;
    profile_ = shell.ProfileFolder();
    // The shell and folder are refreshed on every call, but the subscriptions are made once per
    // shell; a second pair would record each label twice and print "saved" twice. A destroyed
    // shell clears `followed_`, so a new one is followed afresh.
    if (followed_ == &shell)
        return;
    followed_ = &shell;
    shell.DocumentOpened.Subscribe([this](const std::string& path) { Opened(path); });
    shell.DocumentSaved.Subscribe([this](const std::string& path) {
        Opened(path);
        Say("saved " + path);
    });
}

std::unique_ptr<QtWindow> ShellHome::Make(PraloShell& shell) {
    Follow(shell);
    auto window = std::make_unique<HomeWindow>(*this, shell.Builder(), &shell.Windows());
    // The caller owns the window; this pointer just observes it and becomes null when the window
    // is destroyed.
    window_ = window.get();
    return window;
}

void ShellHome::Opened(const std::string& path) {
    // A window that exists but is hidden counts as closed, so the path goes to the list file.
    if (window_ && window_->isVisible())
        window_->Remember(path);
    else
        HomeWindow::RememberClosed(ProfileFolder(), path);
}

std::vector<std::pair<std::string, std::string>> ShellHome::MenuEntries() {
    return HomeWindow::MenuEntries(window_.data(), ProfileFolder());
}

Task<void> ShellHome::OpenMenuEntry(std::string id) {
    // The main window's open of a recent path, which shows its own failure.
    const std::optional<std::string> path = HomeWindow::MenuPath(window_.data(), ProfileFolder(), id);
    if (!path || !shell_)
        co_return;
    Task<void> open = shell_->ExecuteRecentMenu(*path);
    co_await std::move(open);
}

Task<void> ShellHome::OpenDocument() {
    if (!shell_ || !shell_->Documents())
        co_return;
    Task<void> open = shell_->Documents()->Run("open");
    co_await std::move(open);
}

Task<bool> ShellHome::OpenPath(std::string path) {
    if (!shell_)
        co_return false;
    Task<void> open = shell_->OpenDocument(path);
    co_await std::move(open);
    // Written after the open has finished; if it throws, the line is skipped and the exception
    // reaches the caller. False is returned just when there is no shell.
    Say("open " + path);
    co_return true;
}

}  // namespace daduz
