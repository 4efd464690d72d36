#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "codes/HonestCodeStore.h"
#include "codes/HonestOrders.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "integrations/base/IntegrationKeys.h"
#include "marking/HonestSignConnector.h"

namespace daduz {

// Code orders at the marking system's order station: each request signed in and, with a
// body, signed; a new order posted once and kept in the journal; an order followed until
// its codes have arrived, each batch imported into the code store as the one code file of
// that order. The journal itself is HonestOrders.
//
// The tasks run their work on the worker pool; the …Now forms block the calling thread.
class HonestOrderStation {
  public:
    using Order = HonestOrders::Order;

    static constexpr std::string_view kService = "СУЗ";
    static constexpr int32_t kBatch = 150'000;
    static constexpr std::string_view kNoLink = "Нет связи с СУЗ.";
    static constexpr std::string_view kExpired =
        "Срок авторизации в СУЗ истёк. Нажмите «Проверить» и повторите заказ.";
    static constexpr std::string_view kIncomplete = "СУЗ вернула неполный ответ. Повторите позже.";
    static constexpr std::string_view kRefusalAdvice = "Проверьте заказ в СУЗ и повторите.";

    // One authorised request; with a body, the detached signature of exactly the bytes sent
    // goes in "X-Signature".
    static Task<JsonValue> Call(std::shared_ptr<HonestSignConnector> connector, IntegrationKeys keys,
                                std::string method, std::string path, std::optional<JsonValue> body,
                                std::stop_token cancel);
    // Posts a new order. The sign-in and the signature come first, so their failures leave
    // nothing behind; from the moment the order is sent every failure is
    // HonestOrders::OrderUnknown carrying the pending order, as is an identical order another
    // copy is posting right now.
    static Task<Order> Create(std::shared_ptr<HonestSignConnector> connector, IntegrationKeys keys,
                              std::string key, HonestOrders::Group group, std::string gtin,
                              int32_t quantity, std::string release, std::stop_token cancel);
    // Asks the station about an order, imports the codes that are due and saves the order.
    static Task<Order> Update(std::shared_ptr<HonestSignConnector> connector, IntegrationKeys keys,
                              Order order, HonestCodeStore store, std::stop_token cancel);

    static JsonValue CallNow(HonestSignConnector& connector, const IntegrationKeys& keys,
                             const std::string& method, const std::string& path,
                             const std::optional<JsonValue>& body, std::stop_token cancel);
    static Order CreateNow(HonestSignConnector& connector, const IntegrationKeys& keys,
                           const std::string& key, const HonestOrders::Group& group,
                           const std::string& gtin, int32_t quantity, const std::string& release,
                           std::stop_token cancel);
    static Order UpdateNow(HonestSignConnector& connector, const IntegrationKeys& keys, Order order,
                           const HonestCodeStore& store, std::stop_token cancel);

    // `path` + ("&" when it holds a "?", else "?") + "omsId=" + the escaped OMS ID.
    static std::string WithOms(std::string_view path, std::string_view oms);
    // The body of a new order, its members in the station's order.
    static JsonValue OrderBody(const HonestOrders::Group& group, const std::string& gtin,
                               int32_t quantity, const std::string& release);

  private:
    struct Prepared;
    static Prepared Prepare(HonestSignConnector& connector, const IntegrationKeys& keys,
                            const std::string& path, const std::optional<JsonValue>& body,
                            std::stop_token cancel);
    static JsonValue Send(const Prepared& prepared, const std::string& method,
                          const std::optional<JsonValue>& body, std::stop_token cancel);
};

}  // namespace daduz
