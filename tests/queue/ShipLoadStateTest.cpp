/*
 * Checks the state kept while shipments and their label previews are loaded from a marketplace.
 * Failures are turned into texts for three places: the list, a single picture and the send. A load
 * runs from Begin to Finish, with one load at a time across the shops; Begin also clears the
 * shop's last error and decides which previews are forgotten. Previews are keyed by shop and
 * shipment, and Request says whether a fetch should be started for a key.
 */
#include "queue/ShipLoadState.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationProblem.h"

namespace daduz {
namespace {

TEST(ShipLoadStateTest, FailuresBecomeTheShopsErrorOnlyWhenTheyAreTheMarketplaces) {
    // One failure and the text expected from each of the three functions. An empty value means
    // that the failure is not turned into a text at all.
    struct Case {
        std::string name;
        std::exception_ptr failure;
        std::optional<std::string> load, picture, send;
    };
    // A cancelled operation has no wording of its own here, so each place uses a different ready
    // text for no answer. The next four kinds pass on the message they carry, with the shipment or
    // "Печать не начата." put in front where needed. A logic_error gives nothing, so an internal
    // fault is not shown as a marketplace error.
    const std::vector<Case> cases = {
        {"time limit", std::make_exception_ptr(OperationCancelled()),
         "Площадка не отвечает. Повторите попытку позже", "Этикетка WB-1: площадка не ответила.",
         "Печать не начата.\nПлощадка не ответила. Проверьте подключение к интернету и повторите "
         "печать."},
        {"problem", std::make_exception_ptr(IntegrationProblem("Ключ отклонён")), "Ключ отклонён",
         "Этикетка WB-1: Ключ отклонён", "Печать не начата.\nКлюч отклонён"},
        {"transport", std::make_exception_ptr(HttpRequestFailure("Нет связи")), "Нет связи",
         "Этикетка WB-1: Нет связи", "Печать не начата.\nНет связи"},
        {"disk", std::make_exception_ptr(IoError("Диск полон")), "Диск полон",
         "Этикетка WB-1: Диск полон", "Печать не начата.\nДиск полон"},
        {"data", std::make_exception_ptr(InvalidDataError("Слишком много этикеток в файле.")),
         "Слишком много этикеток в файле.", "Этикетка WB-1: Слишком много этикеток в файле.",
         "Печать не начата.\nСлишком много этикеток в файле."},
        {"a fault of ours", std::make_exception_ptr(std::logic_error("bug")), std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShipLoadState::LoadFailure(c.failure), c.load) << c.name;
        EXPECT_EQ(ShipLoadState::PictureFailure("WB-1", c.failure), c.picture) << c.name;
        EXPECT_EQ(ShipLoadState::SendFailure(c.failure), c.send) << c.name;
    }
    EXPECT_EQ(ShipLoadState::KeyMissing("Wildberries"),
              "Ключ Wildberries не найден. Подключите магазин заново в «Интеграциях».");
}

TEST(ShipLoadStateTest, OneLoadAtATimeAndItsErrorReplacesTheLast) {
    ShipLoadState state;
    state.SetError("ozon", "старая ошибка");
    // Begin returns an optional list, and an empty list is still a success: the assertion asks
    // whether the load may start, not whether a preview was released.
    ASSERT_TRUE(state.Begin("ozon", {}));
    EXPECT_TRUE(state.Loading());
    // The old error goes as soon as a load begins, so it is not shown next to a running load.
    EXPECT_EQ(state.Error("ozon"), nullptr);
    EXPECT_FALSE(state.Begin("wildberries", {}));  // a second load waits for none
    state.Finish("ozon", std::string("Площадка не отвечает. Повторите попытку позже"));
    EXPECT_FALSE(state.Loading());
    // Error returns a pointer that is null when the shop has no error, so it is checked before it
    // is read.
    ASSERT_NE(state.Error("ozon"), nullptr);
    EXPECT_EQ(*state.Error("ozon"), "Площадка не отвечает. Повторите попытку позже");
    ASSERT_TRUE(state.Begin("ozon", {}));
    // Finishing without an error leaves none behind and ends the load in the same way.
    state.Finish("ozon", std::nullopt);
    EXPECT_EQ(state.Error("ozon"), nullptr);
}

TEST(ShipLoadStateTest, AReloadForgetsFetchedPreviewsAndEmptyOnesButKeepsOthers) {
    ShipLoadState state;
    // The first request for a key returns true and the next one false, which keeps a preview from
    // being fetched twice.
    for (const std::string key : {"ozon#1", "ozon#2", "ozon#3", "ozon~a#1", "ozon#4"}) {
        EXPECT_TRUE(state.Request(key));
    }
    EXPECT_FALSE(state.Request("ozon#1"));
    state.Picture("ozon#1", true);     // fetched, shown
    state.Picture("ozon#2", false);    // its fetch failed and removed itself
    state.Picture("ozon~a#1", false);  // another shop's
    state.Picture("ozon#4", true);     // shown, but its fetch entry is not among those passed
    // The shipments passed are 1 and 3. Both are forgotten, but only 1 has a picture on show, so
    // it alone is returned for release; 3 was requested and never got one.
    const auto released = state.Begin("ozon", {"1", "3"});
    ASSERT_TRUE(released);
    EXPECT_EQ(*released, (std::vector<std::string>{"ozon#1"}));
    EXPECT_EQ(state.PictureShown("ozon#1"), std::nullopt);
    // Shipment 2 was not passed, but its empty result is dropped as well, so a failed preview gets
    // another try after a reload.
    EXPECT_EQ(state.PictureShown("ozon#2"), std::nullopt);
    // The key "ozon~a#1" begins with "ozon" too, so the shop has to be matched up to the "#" and
    // not by its first letters.
    EXPECT_EQ(state.PictureShown("ozon~a#1"), false);
    EXPECT_EQ(state.PictureShown("ozon#4"), true);
    // Forgotten previews are asked for again; the others are not.
    EXPECT_TRUE(state.Request("ozon#1"));
    EXPECT_TRUE(state.Request("ozon#2"));
    EXPECT_TRUE(state.Request("ozon#3"));
    EXPECT_FALSE(state.Request("ozon~a#1"));
    EXPECT_FALSE(state.Request("ozon#4"));
}

}  // namespace
}  // namespace daduz
