/*
 * Checks the rules of the order form without a station or real waiting: which quantities it
 * accepts, how it follows an order, and what a row of the order list shows. Script supplies the
 * three callbacks that HonestOrderForm::Follow needs and records their use, so a test can compare
 * the number of polls and the time waited. Pending gives the unfinished order from which the tests
 * start.
 */
#include "marking/HonestOrderForm.h"

#include <gtest/gtest.h>

#include "core/base/Task.h"

namespace daduz {
namespace {

TEST(HonestOrderFormTest, QuantityRule) {
    EXPECT_EQ(HonestOrderForm::QuantityText(), "Количество: от 1 до 150\u00A0000.");
    // Spaces around the number are trimmed, but a sign, a separator inside it or a digit outside
    // ASCII is refused. Leading zeros are allowed up to six digits in all: "000100" is 100, while
    // "0000001" is refused.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"0", std::nullopt},       {"150001", std::nullopt}, {"1 000", std::nullopt},
        {"1\u00A0000", std::nullopt}, {"+5", std::nullopt},  {"-5", std::nullopt},
        {"", std::nullopt},        {"   ", std::nullopt},     {"5.0", std::nullopt},
        {"\u0665", std::nullopt},  {"99999999999999999999", std::nullopt},
        {"0000001", std::nullopt},  // more digits than any allowed quantity has
        {"150000", 150000},        {" 42 ", 42},             {"1", 1},
        {"000100", 100},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(HonestOrderForm::Quantity(text), expected) << text;
    }
}

// The station stand-in answers from a script and the pause is a clock moved by hand.
struct Script {
    int updates = 0;
    int changes = 0;
    std::chrono::seconds waited{0};
    std::vector<std::chrono::seconds> pauses;
    // Changes the order in place, as a poll would; the second argument is the number of the poll,
    // counted from 1. It must be set before Run whenever a poll can happen, since calling an empty
    // std::function throws.
    std::function<void(HonestOrders::Order&, int)> answer;

    HonestOrders::Order Run(HonestOrders::Order start) {
        WorkQueue queue;
        // The callbacks capture this. That holds because RunToEnd finishes the whole coroutine
        // before Run returns, while the Script is still alive.
        return RunToEnd(
            queue, HonestOrderForm::Follow(
                       std::move(start),
                       [this](HonestOrders::Order order) -> Task<HonestOrders::Order> {
                           ++updates;
                           answer(order, updates);
                           co_return order;
                       },
                       [this] { ++changes; },
                       [this](std::chrono::seconds pause) -> Task<void> {
                           waited += pause;
                           pauses.push_back(pause);
                           co_return;
                       }));
    }
};

// Received stays below the quantity of 5, so a test completes the order by setting Received to 5
// or settles it through State.
HonestOrders::Order Pending() {
    HonestOrders::Order order;
    order.Id = "0123abcd-0000-0000-0000-000000000000";
    order.Connection = "honest-sign";
    order.Quantity = 5;
    order.State = "PENDING";
    return order;
}

TEST(HonestOrderFormTest, FollowKeepsTheScheduleAndStopsWhenSettled) {
    Script never;
    never.answer = [](HonestOrders::Order&, int) {};
    const HonestOrders::Order last = never.Run(Pending());
    // An order that never settles is given up after 60 polls.
    EXPECT_EQ(never.updates, 60);
    EXPECT_EQ(never.changes, 60);
    // 5 × 2 + 55 × 5 = 285 seconds, which is sixty pauses: one follows the last poll too.
    EXPECT_EQ(never.waited, std::chrono::seconds(5 * 2 + 55 * 5));
    // Index 4 is the fifth pause, the last short one; from the sixth on they are five seconds
    // long.
    EXPECT_EQ(never.pauses[4], std::chrono::seconds(2));
    EXPECT_EQ(never.pauses[5], std::chrono::seconds(5));
    // Running out of polls does not settle the order: it is returned unfinished.
    EXPECT_FALSE(HonestOrders::Done(last));

    struct Case {
        const char* name;
        std::function<void(HonestOrders::Order&, int)> answer;
        int updates;
        std::chrono::seconds waited;
    };
    // Polling comes first and a pause follows only if the order is still open. Settling at poll 3
    // therefore costs two pauses (4 seconds), at poll 7 six pauses (5 × 2 + 5 = 15), and at poll 1
    // none.
    const Case cases[] = {
        {"complete at the third poll", [](HonestOrders::Order& o, int n) { if (n == 3) o.Received = 5; }, 3,
         std::chrono::seconds(4)},
        {"rejected at once", [](HonestOrders::Order& o, int) { o.State = "REJECTED"; }, 1, std::chrono::seconds(0)},
        {"closed at the seventh", [](HonestOrders::Order& o, int n) { if (n == 7) o.State = "CLOSED"; }, 7,
         std::chrono::seconds(5 * 2 + 1 * 5)},
        {"exhausted", [](HonestOrders::Order& o, int) { o.State = "EXHAUSTED"; }, 1, std::chrono::seconds(0)},
    };
    for (const Case& c : cases) {
        Script script;
        script.answer = c.answer;
        script.Run(Pending());
        EXPECT_EQ(script.updates, c.updates) << c.name;
        // The change callback runs once per poll, including the one that settles the order.
        EXPECT_EQ(script.changes, c.updates) << c.name;
        EXPECT_EQ(script.waited, c.waited) << c.name;
    }

    // An order already complete is not asked about again.
    Script done;
    done.answer = [](HonestOrders::Order&, int) {};
    HonestOrders::Order complete = Pending();
    complete.Received = 5;
    done.Run(complete);
    EXPECT_EQ(done.updates, 0);
}

TEST(HonestOrderFormTest, ListRows) {
    HonestOrders::Order mine = Pending();
    HonestOrders::Order other = Pending();
    // This key begins with "honest-sign" as well, so the filter has to compare whole keys.
    other.Connection = "honest-sign~17";
    HonestOrders::Order posting = Pending();
    posting.Id = "?0123456789abcdef0123456789abcdef";
    const auto rows = HonestOrderForm::OfConnection({mine, other, posting}, "honest-sign");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Id, posting.Id) << "the journal's order kept";
    EXPECT_TRUE(HonestOrderForm::OfConnection({other}, "honest-sign").empty());

    EXPECT_EQ(HonestOrderForm::GetId(mine), "honest-orders.get.0123abcd");
    // The leading "?" of a local id is dropped before the first eight characters are taken.
    EXPECT_EQ(HonestOrderForm::GetId(posting), "honest-orders.get.01234567");

    EXPECT_EQ(HonestOrderForm::FileCell(mine), std::nullopt) << "still to fetch";
    mine.Received = 5;
    // An empty text differs from no value: all codes have arrived, but the order names no file.
    EXPECT_EQ(HonestOrderForm::FileCell(mine), "");
    // U+202E would reverse the direction of the text after it, so the cell shows U+FFFD in its
    // place.
    mine.File = "Заказ 0123abcd от 01.06.2025\u202E";
    EXPECT_EQ(HonestOrderForm::FileCell(mine), "«Заказ 0123abcd от 01.06.2025\uFFFD»");

    ::setenv("TZ", "Europe/Moscow", 1);
    HonestOrders::Order at = Pending();
    at.At = 1'748'768'400'000;  // 2025-06-01T09:00:00Z
    // The time is shown in the local zone: 09:00 UTC is 12:00 in Moscow.
    EXPECT_EQ(HonestOrderForm::When(at), "01.06 12:00");
    ::unsetenv("TZ");
}

}  // namespace
}  // namespace daduz
