#include "queue/QueuePages.h"

#include "core/base/Errors.h"
#include "core/json/StrictJson.h"
#include "print/sheets/PrintPageLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace daduz {
namespace {

QueueDaduz Tab(const std::string& tab, const std::string& title, int64_t pieces, bool warn = false) {
    QueueDaduz entry;
    entry.TabId = tab;
    entry.Doc = std::make_shared<const JsonValue>(
        StrictJson::ParseDocument(R"({"id":")" + tab + R"(","title":")" + title + R"("})"));
    entry.Pieces = pieces;
    entry.Warn = warn;
    return entry;
}

// Records what it was asked to prepare; a page per document, its title kept.
struct Recorder {
    std::vector<size_t> sizes;
    std::vector<std::string> titles;
    QueuePages::Prepare Prepare() {
        return [this](const std::vector<const JsonValue*>& documents) {
            sizes.push_back(documents.size());
            titles.clear();
            if (documents.size() <= 100)
                for (const JsonValue* doc : documents)
                    titles.push_back(doc->Find("title")->AsString());
            return std::make_shared<PreparedLabels>();
        };
    }
};

TEST(QueuePagesTest, PartsInEntryOrderWithTheirOffsetsAndOnePreparation) {
    Recorder recorder;
    QueuePages pages(recorder.Prepare());
    const std::vector<QueueDaduz> entries = {Tab("a", "A", 3), Tab("b", "B", 0), Tab("c", "C", 2, true),
                                             Tab("d", "D", 2)};
    const std::shared_ptr<const QueueSnapshot> snapshot = pages.Of(entries);
    ASSERT_EQ(snapshot->Parts.size(), 2u);
    EXPECT_EQ(snapshot->Parts[0].Id, "a");
    EXPECT_EQ(snapshot->Parts[0].Offset, 0);
    EXPECT_EQ(snapshot->Parts[1].Id, "d");
    EXPECT_EQ(snapshot->Parts[1].Offset, 3);
    EXPECT_EQ(snapshot->Part("d"), &snapshot->Parts[1]);
    EXPECT_EQ(snapshot->Part("b"), nullptr);
    EXPECT_EQ(recorder.titles, (std::vector<std::string>{"A", "A", "A", "D", "D"}));

    // The same parts (fresh copies of equal documents): the snapshot is reused.
    const std::vector<QueueDaduz> again = {Tab("a", "A", 3), Tab("d", "D", 2)};
    EXPECT_EQ(pages.Of(again), snapshot);
    EXPECT_EQ(pages.Prepared(), 1);

    // Copies, a document or the order changed: prepared anew.
    struct Case {
        std::vector<QueueDaduz> entries;
        std::vector<std::string> titles;
    } cases[] = {
        {{Tab("a", "A", 1), Tab("d", "D", 2)}, {"A", "D", "D"}},
        {{Tab("a", "A2", 1), Tab("d", "D", 2)}, {"A2", "D", "D"}},
        {{Tab("d", "D", 2), Tab("a", "A2", 1)}, {"D", "D", "A2"}},
    };
    int64_t prepared = pages.Prepared();
    for (const Case& c : cases) {
        const std::shared_ptr<const QueueSnapshot> next = pages.Of(c.entries);
        EXPECT_EQ(pages.Prepared(), ++prepared);
        EXPECT_EQ(recorder.titles, c.titles);
        EXPECT_EQ(pages.Cached(), next);
    }
    pages.Forget();
    EXPECT_EQ(pages.Cached(), nullptr);
}

// Rows of one label: each filled with its row; a table read again with another value in a
// row gives that row's label anew, although the label and the row index stayed.
TEST(QueuePagesTest, ARowReadAgainFillsItsLabelAgain) {
    std::vector<std::string> seen;
    QueuePages pages([&seen](const std::vector<const JsonValue*>& documents) {
        seen.clear();
        for (const JsonValue* doc : documents)
            seen.push_back((*doc->Find("elements"))[0].Find("text")->AsString());
        return std::make_shared<PreparedLabels>();
    });
    auto rows = [](const std::string& second) {
        std::vector<QueueDaduz> entries;
        auto doc = std::make_shared<const JsonValue>(StrictJson::ParseDocument(
            R"({"id":"L","title":"Чай","elements":[{"id":"t","kind":"text","text":"{Артикул}"}],)"
            R"("variables":[{"id":"1","name":"Артикул","kind":"column","column":"Артикул"}]})"));
        const auto table = std::make_shared<const TableData>(
            TableData::Make({"Артикул"}, {{"A-1"}, {second}}, {2, 3}));
        for (int32_t row = 0; row < 2; ++row) {
            QueueDaduz entry;
            entry.TabId = "t";
            entry.Doc = doc;
            entry.Table = table;
            entry.Row = row;
            entry.Article = "r" + std::to_string(row);
            entry.Pieces = 1;
            entries.push_back(entry);
        }
        return entries;
    };
    pages.Of(rows("A-2"));
    EXPECT_EQ(seen, (std::vector<std::string>{"A-1", "A-2"}));
    pages.Of(rows("A-2"));
    EXPECT_EQ(pages.Prepared(), 1);
    pages.Of(rows("B-2"));
    EXPECT_EQ(pages.Prepared(), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"A-1", "B-2"}));
}

TEST(QueuePagesTest, AtMostAMillionLabelsInOneRun) {
    Recorder recorder;
    QueuePages pages(recorder.Prepare());
    EXPECT_NO_THROW(pages.Of({Tab("a", "A", 999'999), Tab("b", "B", 1)}));
    EXPECT_EQ(recorder.sizes.back(), 1'000'000u);
    try {
        pages.Of({Tab("a", "A", 999'999), Tab("b", "B", 2)});
        FAIL() << "no refusal";
    } catch (const InvalidDataError& error) {
        EXPECT_EQ(std::string(error.what()), PrintPageLayout::TooMany(1'000'001));
        EXPECT_NE(std::string(error.what()).find("Слишком много этикеток: 1"), std::string::npos);
    }
    // Nothing was prepared for the refused run; the last snapshot stays.
    EXPECT_EQ(pages.Prepared(), 1);
    ASSERT_NE(pages.Cached(), nullptr);
}

// A caller that names the last label it reads gets the labels up to it prepared (with a
// margin), never the rest; asking further through the same parts prepares more, and a
// switch elsewhere fills no kept entry's document again.
TEST(QueuePagesTest, OnlyTheLabelsUpToTheOneReadArePreparedAndKeptDocumentsStay) {
    Recorder recorder;
    QueuePages pages(recorder.Prepare());
    std::vector<QueueDaduz> entries;
    for (int i = 0; i < 400; ++i)
        entries.push_back(Tab("t" + std::to_string(i), "T" + std::to_string(i), 2));
    auto snapshot = pages.Of(entries, nullptr, std::make_pair(std::string("t1"), int64_t(1)));
    EXPECT_EQ(snapshot->Labels, 800);
    EXPECT_EQ(snapshot->Ready, QueuePages::kAhead);
    EXPECT_EQ(recorder.sizes.back(), static_cast<size_t>(QueuePages::kAhead));
    EXPECT_EQ(snapshot->Part("t399"), nullptr);  // its labels are not among them
    // Within what is ready: the same snapshot.
    EXPECT_EQ(pages.Of(entries, nullptr, std::make_pair(std::string("t3"), int64_t(0))), snapshot);
    // Past it: more, up to every label.
    snapshot = pages.Of(entries, nullptr, std::make_pair(std::string("t399"), int64_t(5)));
    EXPECT_EQ(snapshot->Ready, 800);
    EXPECT_EQ(snapshot->Part("t399")->Offset, 798);
    const JsonValue* kept = snapshot->Part("t5")->Doc.get();
    snapshot = pages.Of(entries, [](const QueueDaduz& e) { return e.TabId != "t0"; },
                        std::make_pair(std::string("t5"), int64_t(0)));
    EXPECT_EQ(snapshot->Part("t5")->Doc.get(), kept);
    EXPECT_EQ(snapshot->Part("t5")->Offset, 8);
    EXPECT_EQ(snapshot->Part("t0"), nullptr);
}

}  // namespace
}  // namespace daduz
