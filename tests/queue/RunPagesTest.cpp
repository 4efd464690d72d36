#include "queue/RunPages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/StrictJson.h"
#include "print/sheets/PrintPageLayout.h"

namespace daduz {
namespace {

std::shared_ptr<const JsonValue> Label(const std::string& title) {
    return std::make_shared<const JsonValue>(
        StrictJson::ParseDocument(R"({"id":"d1","title":")" + title + R"(","elements":[]})"));
}

QueueDaduz Tab(const std::string& tab, const std::string& title) {
    QueueDaduz entry;
    entry.TabId = tab;
    entry.Doc = Label(title);
    entry.Pieces = 1;
    return entry;
}

// The prepared documents' titles, without numbering.
std::vector<std::string> Titles(const std::vector<const JsonValue*>& documents) {
    std::vector<std::string> titles;
    for (const JsonValue* document : documents)
        titles.push_back(document->Find("title")->AsString());
    return titles;
}

TEST(RunPagesTest, EachPrintableEntryIsAPartOfThePagesInEntryOrder) {
    QueueState state;
    state.tabCopies["b"] = 3;
    QueueDaduz warned = Tab("w", "warned");
    warned.Warn = true;
    QueueDaduz empty = Tab("z", "zero");
    empty.Pieces = 0;
    std::vector<std::string> prepared;
    const QueueRunPages pages = RunPages::Of(
        state, {Tab("a", "one"), warned, Tab("b", "two"), empty},
        [&](const std::vector<const JsonValue*>& documents) {
            prepared = Titles(documents);
            return std::make_shared<PreparedLabels>();
        });
    EXPECT_EQ(prepared, (std::vector<std::string>{"one", "two", "two", "two"}));
    ASSERT_EQ(pages.parts.size(), 2u);
    EXPECT_EQ(pages.parts[0].Id, "a");
    EXPECT_EQ(pages.parts[0].Copies, 1);
    EXPECT_EQ(pages.parts[0].Offset, 0);
    EXPECT_EQ(pages.parts[1].Id, "b");
    EXPECT_EQ(pages.parts[1].Copies, 3);
    EXPECT_EQ(pages.parts[1].Offset, 1);
}

// A tab whose label its table fills is prepared as the send prints it: its row's document,
// its pieces times, not the tab's copies of a bare label.
TEST(RunPagesTest, ATabFilledFromItsTablePreparesItsRowsDocument) {
    QueueState state;
    state.tabCopies["t"] = 7;
    QueueDaduz tab;
    tab.TabId = "t";
    tab.Doc = std::make_shared<const JsonValue>(StrictJson::ParseDocument(
        R"({"id":"d1","title":"Этикетка","elements":[{"id":"e","kind":"text","text":"{Имя}"}],)"
        R"("variables":[{"id":"1","name":"Имя","kind":"column","column":"Имя"}]})"));
    tab.Table = TableData::Make({"Имя"}, {{"Чай"}, {"Кофе"}}, {2, 3});
    tab.Choices = std::make_shared<PrintChoices>();
    tab.TabRow = 1;
    tab.Pieces = 2;
    std::vector<const JsonValue*> prepared;
    std::vector<JsonValue> kept;
    const QueueRunPages pages = RunPages::Of(state, {tab}, [&](const std::vector<const JsonValue*>& documents) {
        for (const JsonValue* document : documents)
            kept.push_back(*document);
        return std::make_shared<PreparedLabels>();
    });
    ASSERT_EQ(pages.parts.size(), 1u);
    EXPECT_EQ(pages.parts[0].Copies, 2);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], QueueModel::QueueDocument(tab));
    EXPECT_NE(kept[0], *tab.Doc);
}

TEST(RunPagesTest, AMillionLabelsAreOneRunOneMoreIsRefusedBeforeAnythingIsPrepared) {
    const int64_t cases[] = {999'999, 1'000'000};
    for (const int64_t second : cases) {
        QueueState state;
        QueueDaduz first = Tab("a", "one");
        QueueDaduz rows = Tab("b", "two");
        rows.Row = 0;
        rows.Pieces = second;
        rows.Table = TableData::Make({"Артикул"}, {{"A-1"}}, {2});
        size_t prepared = 0;
        const auto prepare = [&](const std::vector<const JsonValue*>& documents) {
            prepared = documents.size();
            return std::make_shared<PreparedLabels>();
        };
        if (second == 999'999) {
            const QueueRunPages pages = RunPages::Of(state, {first, rows}, prepare);
            EXPECT_EQ(prepared, 1'000'000u);
            EXPECT_EQ(pages.parts[1].Offset, 1);
        } else {
            try {
                RunPages::Of(state, {first, rows}, prepare);
                ADD_FAILURE() << "accepted";
            } catch (const InvalidDataError& e) {
                EXPECT_EQ(std::string(e.what()), PrintPageLayout::TooMany(1'000'001));
            }
            EXPECT_EQ(prepared, 0u);
        }
    }
}

}  // namespace
}  // namespace daduz
