/*
 * Checks how PickEntry::Build turns pairs of key and text into menu entries. The start of the key
 * picks the kind, and the id is built from the menu name and either the key or the entry's
 * position.
 */
#include <gtest/gtest.h>

#include "ui/model/windows/PickEntries.h"

namespace daduz {
namespace {

using Kind = PickEntry::Kind;

TEST(PickEntriesTest, KindsIdsAndTips) {
    // A tip is looked up by the key without its "!", so "x" serves "!x". The tip given for the
    // heading is dropped.
    const PickEntry::Tips tips{{"x", "Нет кодов в файле"}, {"#Принтеры", "не показывается"}};
    const auto entries = PickEntry::Build(
        "reprint.printer.menu",
        {{"-", ""}, {"#Принтеры", "Принтеры"}, {"!x", "Недоступно"}, {"tsc", "TSC TE200"}}, &tips);
    ASSERT_EQ(entries.size(), 4u);
    struct Expected {
        Kind type;
        const char* id;
        bool enabled;
        std::optional<std::string> tip;
    } expected[] = {
        {Kind::Separator, "", false, std::nullopt},
        {Kind::Heading, "reprint.printer.menu.group.1", false, std::nullopt},
        {Kind::Unavailable, "reprint.printer.menu.x", false, "Нет кодов в файле"},
        {Kind::Choice, "reprint.printer.menu.tsc", true, std::nullopt},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Type, expected[i].type) << i;
        EXPECT_EQ(entries[i].Id, expected[i].id) << i;
        EXPECT_EQ(entries[i].Enabled, expected[i].enabled) << i;
        EXPECT_EQ(entries[i].Tip, expected[i].tip) << i;
    }
    // Key keeps the pair's key as given, "!" included, though the id leaves that mark out.
    EXPECT_EQ(entries[3].Key, "tsc");
    EXPECT_EQ(entries[2].Key, "!x");
}

// Two headings of one length, and a key used twice, still get ids of their own.
TEST(PickEntriesTest, EveryIdIsUniqueWithinTheMenu) {
    // Ids fall back on the position in the list. The first "a", at 2, gets the plain m.a; the
    // second, at 3, finds it taken and becomes m.a.3; "!a", at 4, also reduces to "a" and becomes
    // m.a.4.
    const auto entries = PickEntry::Build(
        "m", {{"#Группа1", "A"}, {"#Группа2", "B"}, {"a", "Первый"}, {"a", "Второй"}, {"!a", "Третий"}},
        nullptr);
    EXPECT_EQ(entries[0].Id, "m.group.0");
    EXPECT_EQ(entries[1].Id, "m.group.1");
    EXPECT_EQ(entries[2].Id, "m.a");
    EXPECT_EQ(entries[3].Id, "m.a.3");
    EXPECT_EQ(entries[4].Id, "m.a.4");
    EXPECT_EQ(entries[3].Key, "a");
}

}  // namespace
}  // namespace daduz
