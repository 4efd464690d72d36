#include "queue/QueueTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace daduz {
namespace {

QueueDaduz Entry(int32_t row, int64_t pieces, bool warn = false) {
    QueueDaduz entry;
    entry.TabId = "t";
    entry.Row = row;
    entry.Article = "A" + std::to_string(row);
    entry.Pieces = pieces;
    entry.Warn = warn;
    return entry;
}

TEST(QueueFooterTest, SummaryAndStartCaption) {
    const std::vector<QueueDaduz> entries = {Entry(0, 5), Entry(1, 7), Entry(2, 0),
                                             Entry(3, 4, true), Entry(4, 9)};
    QueueState state;
    state.source = "S";
    state.switches[entries[4].Id()] = false;
    struct Case {
        const char* name;
        std::optional<std::string> conflict;
        std::string summary;
        std::string caption;
        bool startable;
    } cases[] = {
        {"ready", std::nullopt,
         "Отмечено: 4 из 5 · 2 с предупреждением не напечатается · всего 12 шт.",
         "Печатать 12 этикеток", true},
        {"conflict", "Две строки «B»", "Печать остановлена. Две строки «B»", "Печатать", false},
    };
    for (const Case& c : cases) {
        const QueueFooterText footer = QueueFooterText::Of(state, entries, c.conflict);
        EXPECT_EQ(footer.summary, c.summary) << c.name;
        EXPECT_EQ(footer.caption, c.caption) << c.name;
        EXPECT_EQ(footer.startable, c.startable) << c.name;
    }
    const QueueFooterText tabs = QueueFooterText::Of(QueueState{}, {Entry(-1, 1)}, std::nullopt);
    EXPECT_EQ(tabs.summary, "Отмечено: 1 из 1 · всего 1 шт.");
    EXPECT_EQ(QueueFooterText::Of(QueueState{}, {}, std::nullopt).startable, false);
}

TEST(QueueNavigationTest, WalksTheLabelsOfAllPrintedRows) {
    const std::vector<QueueDaduz> entries = {Entry(0, 3), Entry(1, 0), Entry(2, 2)};
    QueueState state;
    state.source = "S";
    state.currentRow = 0;
    state.previewStep = 2;
    EXPECT_EQ(QueueNavigation::Of(state, entries, 0).text, "Этикетка 3 из 5");

    // Next from the third label moves to the next printed row, skipping the empty one.
    ASSERT_TRUE(QueueNavigation::Move(state, entries, 0, +1));
    EXPECT_EQ(state.currentRow, 2);
    EXPECT_EQ(state.current, entries[2].Id());
    EXPECT_EQ(state.previewStep, 0);
    QueueNavigation nav = QueueNavigation::Of(state, entries, 2);
    EXPECT_EQ(nav.text, "Этикетка 4 из 5");
    EXPECT_TRUE(nav.previous);
    EXPECT_TRUE(nav.next);

    ASSERT_TRUE(QueueNavigation::Move(state, entries, 2, +1));
    nav = QueueNavigation::Of(state, entries, 2);
    EXPECT_EQ(nav.text, "Этикетка 5 из 5");
    EXPECT_FALSE(nav.next);
    EXPECT_FALSE(QueueNavigation::Move(state, entries, 2, +1));

    // Back over the start of the row lands on the last label of the one before.
    state.previewStep = 0;
    ASSERT_TRUE(QueueNavigation::Move(state, entries, 2, -1));
    EXPECT_EQ(state.currentRow, 0);
    EXPECT_EQ(state.previewStep, 2);

    // An entry that does not print is walked alone.
    nav = QueueNavigation::Of(state, entries, 1);
    EXPECT_EQ(nav.text, "Не печатается");
    EXPECT_FALSE(nav.previous);
    EXPECT_FALSE(nav.next);
    state.switches[entries[2].Id()] = false;
    state.previewStep = 0;
    EXPECT_EQ(QueueNavigation::Of(state, entries, 2).text, "Этикетка 1 из 2 · не печатается");
}

TEST(QueueNavigationTest, TabsWalkTheEntryAloneAndAStaleStepIsClamped) {
    const std::vector<QueueDaduz> entries = {Entry(-1, 3), Entry(-1, 2)};
    QueueState state;
    state.previewStep = 40;
    EXPECT_EQ(QueueNavigation::Of(state, entries, 1).text, "Этикетка 2 из 2");
    state.previewStep = 1;
    EXPECT_FALSE(QueueNavigation::Move(state, entries, 1, +1));  // no walking into other tabs
    EXPECT_EQ(state.currentRow, -1);
    EXPECT_EQ(QueueNavigation::Of(state, entries, 5).text, "");
}

}  // namespace
}  // namespace daduz
