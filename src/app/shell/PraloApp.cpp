/*
 * Chooses the first window from the start-up failure stored in ProgramState, and runs the steps
 * that follow the main window's opening.
 */
#include "app/shell/PraloApp.h"

#include "app/shell/AppFaults.h"
#include "app/shell/ExternalOpen.h"
#include "app/shell/ProgramState.h"
#include "core/base/Errors.h"

namespace daduz {

PraloApp::FirstWindow PraloApp::FrameworkInitialized(Executor& ui) {
    AppFaults::Install(args_);
    const std::exception_ptr failure = ProgramState::StartupFailure();
    if (!failure) {
        // Skipped after a failure, so a process without an editor never takes files from the
        // channel.
        ExternalOpen::Listen(args_);
        ExternalOpen::AttachUi(ui);
        return FirstWindow::Editor;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const PraloError& e) {
        // Only this code leads to the dialog; other codes and other exception types fall through
        // to the error window.
        if (e.Code() == "HUNG_COPY") {
            return FirstWindow::HungCopy;
        }
    } catch (...) {
    }
    return FirstWindow::StartupError;
}

void PraloApp::MainWindowOpened(StartupMainWindow& window) {
    window.ShowStart();
    ExternalOpen::Ready(window);
    window.AskLibraryRecovery();
}

}  // namespace daduz
