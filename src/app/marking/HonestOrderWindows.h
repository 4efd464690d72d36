#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "core/base/Task.h"
#include "integrations/base/IntegrationKeys.h"

namespace daduz {

class HonestSignConnector;
class UiBuilder;
class UiWindow;

// The order dialog "honest-order" and the order list "honest-orders" of one marking-system
// connection, opened over an owner. The station's work is HonestOrderStation's; these
// windows collect the input, follow the order and ask the user.
class HonestOrderWindows {
  public:
    // Places an order (once: a second "Заказать" follows the same order) and follows it
    // until its codes are in; `changed` runs after every status update. Completes when the
    // window has closed.
    static Task<void> ShowOrder(UiBuilder& builder, UiWindow& owner,
                                std::shared_ptr<HonestSignConnector> connector, IntegrationKeys keys,
                                std::string key, std::function<void()> changed);
    // The journal's orders of the connection `key`, newest first, with "Получить" for the
    // unfinished ones.
    static Task<void> ShowList(UiBuilder& builder, UiWindow& owner,
                               std::shared_ptr<HonestSignConnector> connector, IntegrationKeys keys,
                               std::string key);

    // The pause between polls; none: the interface timers. Tests give their own clock.
    using Pause = std::function<Task<void>(std::chrono::seconds, std::stop_token)>;
    static Pause& PauseForTesting();
};

}  // namespace daduz
