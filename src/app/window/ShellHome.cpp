#include "app/window/ShellHome.h"

#include <unistd.h>

#include <optional>

#include "app/home/HomePreparation.h"
#include "app/window/PraloShell.h"
#include "core/storage/Paths.h"
#include "ui/qt/windows/NativeDialog.h"

namespace daduz {

namespace {

// The line a test of the whole program waits for, as the shell writes it for handed-over
// paths.
void Say(const std::string& text) {
    const std::string line = text + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(1, rest.data(), rest.size());
        if (n <= 0)
            return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

ShellHome::ShellHome(Open open)
    : open_(std::move(open)), preparation_(HomePreparation::Make()),
      profile_(Paths::At("runtime/profile")) {}

ShellHome::~ShellHome() = default;

std::string ShellHome::ProfileFolder() {
    return profile_;
}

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

bool ShellHome::CanHomeAction(const std::string&) {
    // The tiles run the router's "new-manual", "choose-format" and "open" commands, none of
    // which the main window runs yet.
    return false;
}

std::unique_ptr<QtWindow> ShellHome::Make(PraloShell& shell) {
    shell_ = &shell;
    profile_ = shell.ProfileFolder();
    auto window = std::make_unique<HomeWindow>(*this, shell.Builder(), &shell.Windows());
    window_ = window.get();
    return window;
}

void ShellHome::Opened(const std::string& path) {
    if (window_ && window_->isVisible())
        window_->Remember(path);
    else
        HomeWindow::RememberClosed(ProfileFolder(), path);
}

std::vector<std::pair<std::string, std::string>> ShellHome::MenuEntries() {
    return HomeWindow::MenuEntries(window_.data(), ProfileFolder());
}

Task<void> ShellHome::OpenMenuEntry(std::string id) {
    Task<void> open = HomeWindow::OpenMenuEntry(window_.data(), *this, ProfileFolder(), std::move(id));
    co_await std::move(open);
}

Task<void> ShellHome::OpenDocument() {
    if (!shell_)
        co_return;
    QWidget* over = window_ ? static_cast<QWidget*>(window_.data()) : shell_.data();
    std::string title = "Открыть этикетки";
    std::string filter = "Этикетка .qx";
    std::vector<std::string> patterns{"*.qx"};
    Task<std::optional<std::string>> panel = NativeDialog::OpenFile(
        shell_->Builder(), over, std::move(title), std::move(filter), std::move(patterns));
    const std::optional<std::string> chosen = co_await std::move(panel);
    if (!chosen || chosen->empty())
        co_return;
    Task<bool> open = OpenPath(*chosen);
    (void)co_await std::move(open);
}

Task<bool> ShellHome::OpenPath(std::string path) {
    CompletionSource<std::exception_ptr> checked;
    auto wait = checked.Wait();
    open_(path, [checked](std::exception_ptr failure) mutable { checked.SetResult(failure); });
    const std::exception_ptr failure = co_await std::move(wait);
    if (failure)
        std::rethrow_exception(failure);
    Say("open " + path);
    co_return true;
}

}  // namespace daduz
