#include "app/window/ShellIntegrations.h"

#include "app/integrations/IntegrationsWindow.h"
#include "app/marking/HonestCodesWindow.h"
#include "app/window/PraloShell.h"
#include "core/base/Task.h"
#include "output/OutputNumbering.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

struct Open {
    std::unique_ptr<IntegrationsWindow> Integrations;
    std::unique_ptr<HonestCodesWindow> Codes;
};

Open& Windows() {
    static Open open;
    return open;
}

UiWindow& OwnerOf(PraloShell& shell, QWidget* over) {
    QtWindow* owner = QtWindow::Of(over ? over->window() : nullptr);
    return owner ? static_cast<UiWindow&>(*owner) : static_cast<UiWindow&>(shell);
}

Task<void> Shown(Task<void> open, IntegrationsWindow* made) {
    co_await std::move(open);
    if (Windows().Integrations.get() == made)
        Windows().Integrations.reset();
}

Task<void> ShownCodes(Task<void> open, HonestCodesWindow* made) {
    co_await std::move(open);
    if (Windows().Codes.get() == made)
        Windows().Codes.reset();
}

}  // namespace

std::unique_ptr<IntegrationsWindow> ShellIntegrations::MakeIntegrations(PraloShell& shell) {
    PraloShell* owner = &shell;
    return std::make_unique<IntegrationsWindow>(
        shell.Builder(), IntegrationStatusStore::Default(),
        [owner](UiWindow& over, std::string message) -> Task<void> {
            Task<void> shown = OutputNumbering::ShowMarkShortage(
                FlowContext{}, owner->Builder().Context(), over, std::move(message),
                [owner](UiWindow&) { ShellIntegrations::ShowHonestCodes(*owner, nullptr); });
            co_await std::move(shown);
        });
}

std::unique_ptr<HonestCodesWindow> ShellIntegrations::MakeHonestCodes(PraloShell& shell) {
    // The reprint history comes with its own window; until then the button says so.
    return std::make_unique<HonestCodesWindow>(shell.Builder(), HonestCodeStore(), nullptr, nullptr);
}

void ShellIntegrations::ShowIntegrations(PraloShell& shell, QWidget* over) {
    if (Windows().Integrations) {
        Windows().Integrations->Window().Activate();
        return;
    }
    Windows().Integrations = MakeIntegrations(shell);
    IntegrationsWindow* made = Windows().Integrations.get();
    Start(Shown(made->Open(OwnerOf(shell, over)), made), QtExecutor::Interface());
}

void ShellIntegrations::ShowHonestCodes(PraloShell& shell, QWidget* over) {
    if (Windows().Codes) {
        Windows().Codes->Window().Activate();
        return;
    }
    Windows().Codes = MakeHonestCodes(shell);
    HonestCodesWindow* made = Windows().Codes.get();
    Start(ShownCodes(made->Open(OwnerOf(shell, over)), made), QtExecutor::Interface());
}

}  // namespace daduz
