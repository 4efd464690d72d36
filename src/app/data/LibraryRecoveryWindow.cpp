/*
 * Gives the library recovery logic its windows, timer and clock, while LibraryRecovery keeps the
 * decisions. RecoverLibrary hands over a callback that asks the question; both the start-up loop
 * and the button of the damaged row go through it. The loop and the button keep a plain pointer to
 * the host, so the host must outlive them.
 */
#include "app/data/LibraryRecoveryWindow.h"

#include <QVBoxLayout>

#include "app/data/DataWindowsHost.h"
#include "data/LibraryRecovery.h"
#include "ui/model/text/UiTimers.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

namespace {

// Turns a one-shot timer into something a coroutine can await: the callback holds its own copy of
// `due` and completes it when the time is up.
Task<void> Wait(UiTimers& timers, std::chrono::milliseconds span) {
    CompletionSource<void> due;
    timers.StartOnce(span.count(), [due]() mutable { due.SetResult(); });
    co_await due.Wait();
}

}  // namespace

Task<bool> LibraryRecoveryWindow::RecoverLibrary(DataWindowsHost& host, UiWindow& over) {
    UiContext& context = host.builder.Context();
    // Holds references to the context and to `over`, so both must stay valid until the recovery
    // has finished.
    std::function<Task<bool>()> ask = [&context, &over]() -> Task<bool> {
            Dialogs::Choices choices;
            choices.emplace_back(std::string("yes"), std::string("Восстановить"));
            choices.emplace_back(std::string("cancel"), std::string("Не сейчас"));
            std::string id(kId);
            std::string title(LibraryRecovery::kTitle);
            std::string question(LibraryRecovery::kQuestion);
            const std::string answer =
                co_await Dialogs::Choice(FlowContext(), context, over, std::move(id),
                                         std::move(title), std::move(question), std::move(choices));
            // An answer other than "yes" counts as a refusal.
            const bool yes = answer == std::string_view("yes");
            co_return yes;
    };
    co_return co_await LibraryRecovery::RecoverLibrary(host.state, std::move(ask));
}

void LibraryRecoveryWindow::AskLibraryRecovery(DataWindowsHost& host,
                                               std::function<bool()> mayPrompt) {
    DataWindowsHost* h = &host;
    LibraryRecovery::Loop loop;
    // Asks the library's state anew on each call instead of keeping the answer from start-up.
    loop.canRecover = [h] { return LibraryRecovery::LibraryCanRecover(h->state); };
    loop.mayPrompt = std::move(mayPrompt);
    loop.prompt = [h]() -> Task<bool> {
        try {
            co_return co_await RecoverLibrary(*h, h->owner);
        } catch (const std::exception& e) {
            // The restore failed: told, and the loop asks again later.
            h->state.Message(e.what());
            co_return false;
        }
    };
    loop.wait = [h](std::chrono::milliseconds span) { return Wait(h->builder.Timers(), span); };
    loop.now = [] { return std::chrono::steady_clock::now(); };
    // The loop is a parameter, so it is kept in the coroutine's frame. As a capture it would be
    // lost with the local `run` when this function returns, while the coroutine may still be
    // waiting.
    auto run = [](LibraryRecovery::Loop l) -> Task<void> {
        co_await LibraryRecovery::AskLibraryRecovery(std::move(l));
    };
    Start(run(std::move(loop)));
}

QWidget* LibraryRecoveryWindow::LibraryDamagedRow(DataWindowsHost& host) {
    const std::optional<LibraryRecovery::Row> row = LibraryRecovery::LibraryDamagedRow(host.state);
    if (!row)
        return nullptr;
    auto* panel = new QWidget;
    panel->setObjectName("editor.left.data.source.library-damaged");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 6, 18, 8);
    layout->setSpacing(6);
    auto* text = new TokenText(host.builder.Styles(), "ErrorText", row->text, 12);
    text->SetWrap(true);
    layout->addWidget(text);
    // Without a restore button the row is just the error text.
    if (row->restoreButton) {
        DataWindowsHost* h = &host;
        UButton* restore = host.builder.Async(
            "editor.left.data.source.library-recover", "Восстановить",
            [h]() -> Task<void> { co_await RecoverLibrary(*h, h->owner); });
        restore->SetHeightValue(26);
        layout->addWidget(restore, 0, Qt::AlignLeft);
    }
    return panel;
}

}  // namespace daduz
