#include "integrations/goods/GoodsLoad.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationStatusStore.h"

namespace daduz {

namespace {

// Fires `source` once `limit` has passed, unless it is let go first.
class Deadline {
  public:
    Deadline(std::stop_source source, std::chrono::milliseconds limit)
        : thread_([this, source, limit](std::stop_token released) mutable {
              std::unique_lock lock(mutex_);
              wake_.wait_for(lock, released, limit, [] { return false; });
              if (!released.stop_requested()) {
                  fired_ = true;
                  source.request_stop();
              }
          }) {}

    bool Fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool fired_ = false;
    std::jthread thread_;  // last: stopped and joined before the members it uses go
};

}  // namespace

Task<std::vector<IntegrationProduct>> GoodsLoad::Load(std::shared_ptr<IntegrationConnector> connector,
                                                      std::string key,
                                                      std::optional<IntegrationKeys> keys,
                                                      std::chrono::milliseconds limit) {
    if (!keys) {
        keys = co_await IntegrationSecrets::Load(key);
        if (!keys)
            throw IntegrationProblem(kNoKey);
        std::string shop;
        try {
            const auto statuses = IntegrationStatusStore::Default().Read();
            if (const auto it = statuses.find(key); it != statuses.end())
                shop = it->second.Shop;
        } catch (const std::exception&) {
            // An unreadable status file only leaves the shop unknown.
        }
        keys = keys->WithKnownShop(std::move(shop));
    }
    std::stop_source cancel;
    Deadline deadline(cancel, limit);
    std::vector<IntegrationProduct> cards;
    try {
        cards = co_await connector->Products(std::move(*keys), cancel.get_token());
    } catch (const OperationCancelled&) {
        if (deadline.Fired())
            throw IntegrationProblem(kTimedOut);
        throw;
    } catch (const IntegrationProblem&) {
        // A connector that ends the request its own way once cancelled.
        if (deadline.Fired())
            throw IntegrationProblem(kTimedOut);
        throw;
    }
    if (cards.empty())
        throw IntegrationProblem(kEmpty);
    co_return cards;
}

std::string GoodsLoad::Report(std::string_view title, std::string_view message) {
    // A cabinet's title is the service's, " · " and the shop; the messages name the service.
    const std::string_view service = title.substr(0, title.find(" · "));
    if (!service.empty() && message.starts_with(service) &&
        message.substr(service.size()).starts_with(":")) {
        return std::string(title) + std::string(message.substr(service.size()));
    }
    if (!service.empty() && service == title && message.find(service) != std::string_view::npos) {
        return std::string(message);
    }
    return std::string(title) + ": " + std::string(message);
}

}  // namespace daduz
