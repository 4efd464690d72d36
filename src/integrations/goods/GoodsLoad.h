#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationKeys.h"

namespace daduz {

// Loading a connection's goods for label data, bounded in time.
class GoodsLoad {
  public:
    static constexpr std::chrono::milliseconds kLimit = std::chrono::minutes(10);
    static constexpr const char* kNoKey = "ключ не найден. Подключите магазин заново";
    static constexpr const char* kEmpty = "в магазине нет товаров.";
    static constexpr const char* kTimedOut =
        "загрузка товаров прервана: превышено время ожидания. Повторите попытку позже";

    // The cards of connection `key` through `connector`, with the stored keys of the
    // connection when `keys` is none (told the shop its status names). IntegrationProblem
    // kNoKey, kEmpty or kTimedOut once `limit` has passed, or the connector's own.
    static Task<std::vector<IntegrationProduct>> Load(std::shared_ptr<IntegrationConnector> connector,
                                                      std::string key,
                                                      std::optional<IntegrationKeys> keys,
                                                      std::chrono::milliseconds limit = kLimit);
    // What the user is told: the connector's title, ": " and the message; a message that
    // already names the service is not told it again ("Ozon: …" takes the title in its
    // place, "Сервер Ozon …" stands alone unless the title adds a shop).
    static std::string Report(std::string_view title, std::string_view message);
};

}  // namespace daduz
