/*
 * Checks the texts, buttons and progress ring that the update notice derives from a snapshot of
 * the updater. Each test fills a snapshot by hand and compares the result, so no download or
 * network is involved. The numeric State picks the content, while a separate flag says whether a
 * print is running.
 */
#include "authoring/UpdateNotice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kUnavailableText = "Проверка обновлений пока недоступна";

// Sizes are in bytes and shown in units of 1024 * 1024, so 40 * kMb reads as 40 МБ.
constexpr int64_t kMb = 1'048'576;

TEST(UpdateNoticeTest, DownloadShowsMegabytesAndAQuarterRing) {
    UpdateSnapshot state;
    state.State = 2;
    state.Received = 10 * kMb;
    state.Total = 40 * kMb;
    const auto popover = UpdateNotice::Fill(state, false);
    EXPECT_EQ(popover.Heading, "Загрузка обновления");
    EXPECT_EQ(popover.ProgressText, "10 МБ из 40 МБ");
    EXPECT_DOUBLE_EQ(popover.Progress, 0.25);
    const auto arc = UpdateNotice::Ring(0.25);
    ASSERT_TRUE(arc);
    // A quarter clockwise from the top ends at the right: (26.5, 14).
    EXPECT_NEAR(arc->X, 26.5, 1e-2);
    EXPECT_NEAR(arc->Y, 14, 1e-2);
    EXPECT_FALSE(arc->Large);
    // Three quarters is 270 degrees, more than half a circle, so the arc must be flagged as the
    // large one to be drawn the long way round.
    EXPECT_TRUE(UpdateNotice::Ring(0.75)->Large);

    // With a total of 0 the share can't be computed: progress falls to 0 instead of dividing, and
    // a ring of 0 or NaN gives no arc.
    state.Total = 0;
    EXPECT_EQ(UpdateNotice::Fill(state, false).Progress, 0);
    EXPECT_EQ(UpdateNotice::Ring(UpdateNotice::Progress(10, 0)), std::nullopt);
    EXPECT_EQ(UpdateNotice::Ring(NAN), std::nullopt);
}

TEST(UpdateNoticeTest, ReleaseNotesKeepEightCleanLines) {
    // Tags and leading bullets are stripped, even the doubled "*-", and lines left empty are
    // dropped. Three lines remain here, and the loop adds nine more.
    std::string description = "<p>Первое</p>\n\n- \n• Второе\n*- Третье\n";
    for (int i = 4; i <= 12; ++i)
        description += "- пункт " + std::to_string(i) + "\n";
    const auto notes = UpdateNotice::Notes(description);
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_EQ(notes[0], "Первое");
    EXPECT_EQ(notes[1], "Второе");
    EXPECT_EQ(notes[2], "Третье");
    // Line number is index plus one, so the limit of eight ends at item 8 and drops 9 to 12.
    EXPECT_EQ(notes[7], "пункт 8");
}

TEST(UpdateNoticeTest, StatesGiveTheirButtons) {
    UpdateSnapshot state;
    state.State = 3;
    auto ready = UpdateNotice::Fill(state, false);
    EXPECT_EQ(ready.Main->Id, "editor.update.restart");
    EXPECT_TRUE(ready.Main->Enabled);
    // A running print blocks only the restart; the secondary button stays usable.
    EXPECT_FALSE(UpdateNotice::Fill(state, true).Main->Enabled) << "a print runs";
    EXPECT_TRUE(UpdateNotice::Fill(state, true).Secondary->Enabled);

    state.State = 1;
    state.Title = "Daduz Dorvane 2.1";
    state.InstalledVersion = "2.0";
    state.ReleaseSize = 40 * kMb;
    const auto offered = UpdateNotice::Fill(state, false);
    EXPECT_EQ(offered.SubLine, "Daduz Dorvane 2.1 · установлена 2.0 · 40 МБ");
    EXPECT_EQ(offered.MinWidth, 358);
    // The snapshot is reused, so the fields set above still hold; only the state and the required
    // size change.
    state.State = 7;
    state.Required = 300 * kMb;
    EXPECT_EQ(UpdateNotice::Fill(state, false).Warning,
              "Для установки обновления требуется 300 МБ.");
    EXPECT_EQ(UpdateNotice::Tooltip(0), std::nullopt);
    EXPECT_EQ(UpdateNotice::Tooltip(5), "Ошибка обновления");
    EXPECT_TRUE(UpdateNotice::ErrorLook(4));
    EXPECT_FALSE(UpdateNotice::ErrorLook(3));
}

TEST(UpdateNoticeTest, TheSettingsBlockSaysWhenUpdatesAreOff) {
    UpdateSnapshot state;
    // A fresh snapshot has no update source, and that message comes before any check result.
    EXPECT_EQ(UpdateNotice::BlockMessage(state, false, ""), kUnavailableText);
    state.SourceConfigured = true;
    EXPECT_EQ(UpdateNotice::BlockMessage(state, true, ""), "Проверка обновлений");
    EXPECT_EQ(UpdateNotice::BlockMessage(state, false, "latest"), "Установлена последняя версия");
    state.Failure = "Нет сети";
    EXPECT_EQ(UpdateNotice::BlockMessage(state, false, "offline"),
              "Не удалось проверить обновления. Нет сети");
    // The failure text is still set here, but without the "offline" outcome it isn't shown.
    EXPECT_EQ(UpdateNotice::BlockMessage(state, false, ""), std::nullopt);
}

}  // namespace
}  // namespace daduz
