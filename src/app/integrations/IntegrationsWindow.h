#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/base/Task.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationStatusStore.h"

class QWidget;

namespace daduz {

class QtDialogWindow;
class ShipmentsTab;
class UiBuilder;
class UiWindow;

// "Интеграции": every registered service and further cabinet with the state of its last
// check, "Проверить", "Подключить" or "Настроить", the marking system's order links and
// "＋ Подключить магазин". It holds no connection data: statuses, keys and load choices live
// in their stores; only the message of a failed check is kept, in memory.
class IntegrationsWindow {
  public:
    static constexpr int kSlotWidth = 120;
    static constexpr std::string_view kServiceColumns = "24,14,354,0,0,14,230,14,*,14,248";
    // The same with the fixed columns marked: the name and what is taken can be widened
    // (the state takes the rest), and their widths are remembered under kColumnsKey.
    static constexpr std::string_view kMarkedColumns = "24!,14!,354,0!,0!,14!,230,14!,*,14!,248!";
    static constexpr std::string_view kColumnsKey = "integrations-services-2";
    static constexpr std::array<std::string_view, 6> kShopFields = {"Площадка", "Артикул", "Название",
                                                                    "Размер",   "Цвет",    "Штрихкод"};
    static constexpr std::string_view kNoMarkingKey =
        "Ключ подключения «Честного знака» не найден. Нажмите «Настроить» и подключитесь заново.";
    static constexpr std::string_view kBadAnswer =
        "Неверный ответ сервиса.\nПовторите попытку позже. Если ошибка повторится, сохраните "
        "«Справка → Отчёт для поддержки».";

    // Reports a shortage of marking codes over the window (the output's shortage report).
    using Shortage = std::function<Task<void>(UiWindow& owner, std::string message)>;

    IntegrationsWindow(UiBuilder& builder, IntegrationStatusStore store, Shortage shortage);
    ~IntegrationsWindow();

    QtDialogWindow& Window() const;
    // Opens the window over `owner`; completes when it has closed.
    Task<void> Open(UiWindow& owner);

    // The connector for a new connection of that service: a new cabinet when the service
    // already has a status.
    std::shared_ptr<IntegrationConnector> Fresh(std::shared_ptr<IntegrationConnector> connector) const;
    // Opens the connect dialog for the connector; the window is filled again afterwards.
    Task<void> Connect(std::shared_ptr<IntegrationConnector> connector);
    Task<void> ConnectNew(std::string serviceKey);
    // Rebuilds the tab from the stores.
    void Fill();
    // Switches to the shipments tab for one connection and kind of items ("shipments", or a
    // further kind of the connector such as "boxes"), nothing ticked.
    void ShowShipmentsOf(std::string connection, std::string kind);
    ShipmentsTab& Shipments() const;
    // One work at a time with the footer's spinner; its failures reported on the window.
    Task<void> Run(std::string busyText, std::function<Task<void>(std::stop_token)> work);
    // Checks a saved connection again: its new status, or its problem.
    Task<void> Recheck(std::shared_ptr<IntegrationConnector> connector, std::stop_token cancel);

    const std::map<std::string, std::string>& Problems() const;
    void ForgetProblem(const std::string& key);
    bool Busy() const;
    UiBuilder& Builder() const;
    const IntegrationStatusStore& Store() const;

    // Tests see which connection a button connects instead of the connect dialog.
    using ConnectDialog = std::function<Task<void>(IntegrationsWindow& window,
                                                   std::shared_ptr<IntegrationConnector> connector)>;
    static ConnectDialog& ConnectForTesting();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace daduz
