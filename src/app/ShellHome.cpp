/*
 * Makes the main window's home window, sends opened paths to its recent list and turns the
 * callback-style open into an awaitable one that rethrows failures. Until Make runs, the profile
 * folder is a default path; Make replaces it with the shell's own.
 */
#include "app/ShellHome.h"

#include <unistd.h>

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
    while (!rest.empty()) {
        // A short write loops with what is left; a failed one drops the rest without an error.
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

std::unique_ptr<QtWindow> ShellHome::Make(PraloShell& shell) {
    profile_ = shell.ProfileFolder();
    auto window = std::make_unique<HomeWindow>(*this, shell.Builder(), &shell.Windows());
    // The caller gets ownership; this QPointer turns null once the window is destroyed, and Opened
    // then goes through RememberClosed.
    window_ = window.get();
    return window;
}

void ShellHome::Opened(const std::string& path) {
    if (window_ && window_->isVisible())
        window_->Remember(path);
    else
        HomeWindow::RememberClosed(ProfileFolder(), path);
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
