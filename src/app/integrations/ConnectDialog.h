#pragma once

#include <memory>

#include "core/base/Task.h"
#include "integrations/base/IntegrationConnector.h"

namespace daduz {

class IntegrationsWindow;

// The connect dialog "integration-connect" of one connection: the service (for a new
// connection), the connector's fields, "Проверить ключ", the shop the account offers, and
// "Подключить"/"Сохранить" or "Отключить". Only a check of exactly the keys in the dialog
// can be saved; keys are stored sealed, never in the status file.
class ConnectDialog {
  public:
    // Runs the dialog's passes (a switch of the service starts the next); completes when the
    // dialog has closed.
    static Task<void> Run(IntegrationsWindow& window, std::shared_ptr<IntegrationConnector> connector);
};

}  // namespace daduz
