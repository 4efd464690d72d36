#include "app/data/DataPanelHooks.h"

#include "app/data/LibraryRecoveryWindow.h"
#include "app/data/TableConnectWindow.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

DataHooks DataPanelHooks::ForState() const {
    DataHooks hooks;
    hooks.rebuildPanel = rebuildPanel;
    hooks.clearReadCache = clearReadCache;
    hooks.showDataMessage = showDataMessage;
    return hooks;
}

ProgramDataWindows::ProgramDataWindows(UiBuilder& builder, QtWindow& main,
                                       std::string profileFolder, DataPanelHooks hooks)
    : builder_(builder),
      main_(main),
      state_(std::move(profileFolder), hooks.ForState()),
      host_{builder, main, state_, DataWindowsHost::SystemPicker(builder, main)},
      watch_(state_, builder.Timers()) {}

Task<void> ProgramDataWindows::ConnectCommand(bool main) {
    std::exception_ptr failure;
    try {
        const std::optional<std::string> id = co_await TableConnectWindow::ConnectTable(
            host_, main, std::nullopt, std::nullopt, std::nullopt);
        if (id)
            watch_.StartWatching();
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        std::optional<std::string> title = std::string("Подключить таблицу");
        co_await Dialogs::Error(FlowContext(), builder_.Context(), main_, failure,
                                std::move(title));
    }
}

void ProgramDataWindows::AfterMainWindowShown() {
    UiContext* context = &builder_.Context();
    QtWindow* main = &main_;
    // Never over another window of the user's: a dialog, or an offer at start-up.
    LibraryRecoveryWindow::AskLibraryRecovery(host_, [context, main] {
        for (UiWindow* open : context->OpenWindows())
            if (open != main && open->Visible())
                return false;
        return true;
    });
    // Data sets connected earlier keep being watched.
    try {
        for (const JsonValue& record : state_.Library().Records())
            if (const JsonValue* id = record.Find("id"); id && id->IsString())
                if (state_.Live().WatchFlag(id->AsString())) {
                    watch_.StartWatching();
                    break;
                }
    } catch (const std::exception&) {
        // A library that cannot be read has nothing to watch; its row and question say so.
    }
}

}  // namespace daduz
