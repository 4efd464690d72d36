/*
 * Wires the settings window, the adaptive arrangement and the update icon into the main window
 * through callbacks. Install fills the shared service table at once, but the rest is stored as
 * lambdas that do their work when the shell calls them with a window. The adaptive setup step also
 * adds the update icon and registers openers, which hold the window weakly and do nothing once it
 * is gone. The icon gets a quit callback that reports whether the window really finished.
 */
#include "app/settings/EditorSettings.h"

#include <QPointer>

#include "app/commands/ShellCommands.h"
#include "app/settings/EditorAdaptive.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/UpdateNotices.h"
#include "app/updates/ProgramUpdates.h"
#include "core/base/Task.h"
#include "core/document/Program.h"
#include "print/runs/PrintTargetMemory.h"
#include "print/transport/PrinterCatalog.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/layouts/QtStackLayout.h"

namespace daduz {

namespace {

// Fills only the slots that are still empty, so a service set before Install is kept and a
// repeated call replaces nothing.
void DefaultServices() {
    SettingsServices& services = SettingsWindow::Services();
    // Static because the service table keeps its bare address after this function returns.
    static ProgramUpdatesSource updates;
    if (!services.Updates)
        services.Updates = &updates;
    if (!services.Remembered)
        services.Remembered = [] {
            std::vector<RememberedPrinter> out;
            for (const auto& [key, queue] : PrintTargetMemory::All(PrintTargetMemory::Read()))
                out.push_back({key, queue});
            return out;
        };
    if (!services.Forget)
        services.Forget = [](const std::string& key) { PrintTargetMemory::Store(key, std::nullopt); };
    if (!services.Installed)
        services.Installed = [] {
            std::vector<std::pair<std::string, std::string>> out;
            for (const PrinterDescription& printer : PrinterCatalog::List())
                out.emplace_back(printer.Queue, printer.DisplayName);
            return out;
        };
    if (services.DisplayVersion.empty())
        services.DisplayVersion = Program::DisplayVersion();
}

// The window's quit for a restart: true when it finished the window.
Task<bool> QuitForRestart(QPointer<PraloShell> weak) {
    // A window that is already gone counts as finished.
    if (!weak)
        co_return true;
    IShellSession* session = weak->Session();
    if (!session) {
        weak->Close();
        // Closing can leave the window on screen, so a window that still exists and is visible
        // gives false.
        co_return !weak || !weak->Visible();
    }
    Task<void> quitting = session->Quit(false);
    co_await std::move(quitting);
    // The window is tested first: if it went away during the wait, the short circuit keeps the
    // session pointer from being used.
    co_return !weak || session->Closed();
}

void ShowUpdateIcon(PraloShell& shell) {
    QWidget* group = shell.Parts().SettingsGroup;
    auto* stack = group ? dynamic_cast<QtStackLayout*>(group->layout()) : nullptr;
    IUpdateSource* source = SettingsWindow::Services().Updates;
    if (!stack || !source)
        return;
    // The restart is the window's quit without keeping the session, which asks about the
    // unsaved labels; finished when the window was closed by it.
    QPointer<PraloShell> weak(&shell);
    // The weak pointer is passed by value, so the coroutine holds its own copy while it is
    // suspended.
    auto quit = [weak] { return QuitForRestart(weak); };
    auto* icon = new UpdateIcon(shell, *source, SettingsWindow::Services().PrintingNow,
                                std::move(quit));
    stack->Add(icon, LayoutCell{{10, 0, 0, 0}, Qt::AlignVCenter});
    icon->Sync();
}

}  // namespace

// The canvas changes first, then the stored choice, and an open settings window is refreshed last;
// a closed one is not created for this.
void EditorSettings::SetHints(PraloShell& shell, bool on) {
    shell.SetCanvasOption([on](CanvasOptions& options) { options.Badges = on; });
    ViewBadges::Save(shell.SettingsFile().BadgesPath(), on);
    if (SettingsWindow* open = SettingsWindow::Find(shell))
        open->Refresh();
}

void EditorSettings::Install(PraloShell::Extensions& extensions) {
    DefaultServices();
    extensions.LoadLayout = [](PraloShell& shell) { EditorAdaptive::Of(shell).LoadLayout(); };
    extensions.SaveLayout = [](PraloShell& shell) { EditorAdaptive::Of(shell).SaveLayout(); };
    extensions.SetupAdaptive = [](PraloShell& shell) {
        EditorAdaptive& adaptive = EditorAdaptive::Of(shell);
        adaptive.SetupAdaptive();
        if (shell.Settings().captions)
            adaptive.ApplyButtonCaptions();
        ShowUpdateIcon(shell);
        QPointer<PraloShell> weak(&shell);
        auto& openers = ShellCommands::Openers();
        openers["preferences"] = [weak](QWidget*) {
            if (weak)
                SettingsWindow::Show(*weak);
        };
        openers["badges"] = [weak](QWidget*) {
            // Passes the opposite of the current state: with Badges true, SetHints gets false and
            // the hints go off.
            if (weak)
                weak->Run([&] { SetHints(*weak, !weak->Canvas().Badges); });
        };
        openers["density"] = [weak](QWidget*) {
            // Started on the interface executor because EditorAdaptive belongs to that thread; the
            // opener does not wait for the result.
            if (weak)
                Start(EditorAdaptive::Of(*weak).RunDensity(), QtExecutor::Interface());
        };
        openers["toolbar"] = [weak](QWidget*) {
            if (weak)
                Start(EditorAdaptive::Of(*weak).CustomizeToolbar(), QtExecutor::Interface());
        };
    };
    // Uses Find rather than Of, so a toolbar change before the arrangement exists is skipped
    // instead of creating it early.
    extensions.ArrangeToolbar = [](PraloShell& shell) {
        if (EditorAdaptive* adaptive = EditorAdaptive::Find(shell))
            adaptive->ArrangeToolbar();
    };
    extensions.Actions["settings"] = [](PraloShell& shell) { SettingsWindow::Show(shell); };
    extensions.Actions["left"] = [](PraloShell& shell) { EditorAdaptive::Of(shell).TogglePanel(true); };
    extensions.Actions["right"] = [](PraloShell& shell) { EditorAdaptive::Of(shell).TogglePanel(false); };
}

}  // namespace daduz
