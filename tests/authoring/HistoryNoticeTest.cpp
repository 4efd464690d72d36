/*
 * Pins the notice shown when a heavy label leaves few undo steps. Detail words the number of
 * steps, For builds the whole message around it, and HasPictures tells whether a document contains
 * pictures. Take hands out the message and remembers the document id, so each HistoryNotice object
 * tells it once for a document.
 */
#include "authoring/HistoryNotice.h"

#include <gtest/gtest.h>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

TEST(HistoryNoticeTest, DetailNamesTheStepsLeft) {
    const struct {
        int64_t steps;
        const char* detail;
    } cases[] = {
        {-1, "Отмена недоступна"},
        {0, "Отмена недоступна"},
        {1, "Отмена доступна только на 1 шаг"},
        {2, "Отмена доступна только на 2 шага"},
        {3, "Отмена доступна только на 3 шага"},
        {4, "Отмена доступна только на 4 шага"},
        {5, "Отмена доступна только на 5 шагов"},
        {11, "Отмена доступна только на 11 шагов"},
        {21, "Отмена доступна только на 21 шагов"},
        {127, "Отмена доступна только на 127 шагов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        EXPECT_EQ(HistoryNotice::Detail(c.steps), c.detail);
    }
}

TEST(HistoryNoticeTest, MessageTitleAndButton) {
    // With the second argument left out, the text speaks of pictures.
    const HistoryNoticeText notice = HistoryNotice::For(3);
    EXPECT_EQ(notice.Text,
              "В этикетке очень большие картинки.\nОтмена доступна только на 3 шага. Уменьшите "
              "картинки.");
    EXPECT_EQ(notice.Title, "Отмена действий");
    EXPECT_EQ(notice.Button, "Понятно");
    // A label without pictures is not told to make them smaller.
    EXPECT_EQ(HistoryNotice::For(5, false).Text, "В этикетке очень много данных.\nОтмена доступна только на 5 шагов.");
    EXPECT_EQ(HistoryNotice::For(5, false).Title, notice.Title);
}

TEST(HistoryNoticeTest, PicturesAreAnImageElementOrTheBackground) {
    const struct {
        const char* tree;
        bool pictures;
    } cases[] = {
        {R"({"elements":[{"kind":"rectangle"},{"kind":"text"}]})", false},
        {R"({"elements":[{"kind":"rectangle"},{"kind":"image","imageBase64":"iVBORw0KGgo="}]})", true},
        {R"({"previewPNGBase64":"iVBORw0KGgo=","elements":[{"kind":"rectangle"}]})", false},
        {R"({"backgroundImageBase64":"iVBORw0KGgo=","elements":[]})", true},
        {R"({"backgroundImageBase64":null,"elements":null})", false},
        {R"([])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryNotice::HasPictures(JsonReader::Parse(c.tree)), c.pictures) << c.tree;
}

TEST(HistoryNoticeTest, ToldOncePerDocumentIdAndNeverWithoutADocument) {
    HistoryNotice notice;
    // Without an id there is nothing to remember, so no notice is given and the next call still
    // gets the first one.
    EXPECT_FALSE(notice.Take(std::nullopt, 3).has_value());

    const auto first = notice.Take("doc-a", 3);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, HistoryNotice::For(3));
    EXPECT_FALSE(notice.Take("doc-a", 3).has_value());
    // The id alone decides. Dropping from 3 steps to 0 does not bring the notice back for a
    // document already told.
    EXPECT_FALSE(notice.Take("doc-a", 0).has_value());
    EXPECT_TRUE(notice.Told("doc-a"));

    // Zero steps still produce a notice on first telling, and it uses up the one for doc-b, so the
    // later call with 5 returns nothing.
    const auto second = notice.Take("doc-b", 0);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second->Text.find("Отмена недоступна. "), std::string::npos);
    EXPECT_FALSE(notice.Take("doc-b", 5).has_value());
}

}  // namespace
}  // namespace daduz
