/*
 * Checks the rules behind the reprint question: the range of the count, the limit an answer gives
 * the send, and the name shown. The functions are called directly, without a window or a queue.
 */
#include "queue/QueueReprintRules.h"

#include <gtest/gtest.h>

#include <string>

namespace daduz {
namespace {

TEST(ReprintAskTest, CountStartsAtThePiecesUpToTenTheStepperAtAll) {
    // An upper of 0 leaves the pieces as the top of the range: 25 pieces start at 10 and reach 25,
    // while upper 7 brings both down to 7. No pieces still give 1.
    const struct {
        int64_t pieces;
        int64_t upper;
        ReprintCounts counts;
    } cases[] = {
        {1, 0, {1, 1, 1}},    {0, 0, {1, 1, 1}},  {5, 0, {5, 1, 5}},   {10, 0, {10, 1, 10}},
        {25, 0, {10, 1, 25}}, {25, 7, {7, 1, 7}}, {3, 40, {3, 1, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReprintAsk::Counts(c.pieces, c.upper), c.counts)
            << c.pieces << " pieces, upper " << c.upper;
    EXPECT_EQ(ReprintAsk::AllText(25), "Все (25 шт.)");
}

TEST(ReprintAskTest, TheAnswerDecidesTheSendsLimit) {
    const ReprintAnswer all = ReprintAsk::Answer(true, 10, true);
    EXPECT_FALSE(ReprintAsk::Limited(all));
    EXPECT_EQ(ReprintAsk::Limit(all), 0);
    const ReprintAnswer ten = ReprintAsk::Answer(true, 10, false);
    EXPECT_TRUE(ReprintAsk::Limited(ten));
    EXPECT_EQ(ReprintAsk::Limit(ten), 10);
    EXPECT_EQ(ReprintAsk::Answer(false, 10, true), (ReprintAnswer{false, 0, false}));
}

TEST(ReprintAskTest, TheNameIsOnePlainLine) {
    EXPECT_EQ(ReprintAsk::Name("A-1\u2067\r\nчай"), "A-1\uFFFD\uFFFD\uFFFDчай");
    EXPECT_EQ(ReprintAsk::Name(std::string(100, 'z')),
              std::string(ReprintAsk::kNameLimit, 'z') + "…");
}

}  // namespace
}  // namespace daduz
