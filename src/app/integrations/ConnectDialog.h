#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/base/Task.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationStatusStore.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// What the dialog needs of the window that opens it.
struct ConnectOwner {
    UiBuilder* Builder = nullptr;
    IntegrationStatusStore Store{""};
    UiWindow* Window = nullptr;
    // The connector of a new connection of a service (a new cabinet when it has a status).
    std::function<std::shared_ptr<IntegrationConnector>(std::shared_ptr<IntegrationConnector>)> Fresh;
    // Drops the message of the connection's last failed check.
    std::function<void(const std::string& key)> ForgetProblem;
};

// The connect dialog "integration-connect" of one connection: the service (for a new
// connection), the connector's fields, "Проверить ключ", the shop the account offers, and
// "Подключить"/"Сохранить" or "Отключить". Only a check of exactly the keys in the dialog
// can be saved; keys are stored sealed, never in the status file.
class ConnectDialog {
  public:
    // Runs the dialog's passes (a switch of the service starts the next); completes when the
    // dialog has closed.
    static Task<void> Run(ConnectOwner owner, std::shared_ptr<IntegrationConnector> connector);
};

}  // namespace daduz
