/*
 * Checks how the rows of the settings window turn stored values into Russian text and back. Value
 * gives the text shown, Current the key of the choice in force, and Apply writes a chosen key into
 * ShellSettingsValues, so the main table applies each choice and reads it back through the other
 * two. The remaining cases cover the list of remembered printers and the ids, heights and
 * duplicate check of the choice dialog.
 */
#include "authoring/SettingsRows.h"

#include <gtest/gtest.h>

#include <functional>

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kRepeatedChoicesText = "Повторные значения списка выбора";
const std::string kUnknownRowText = "Неизвестная строка настроек";

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(SettingsRowsTest, RowsShowTheirValuesAndCurrentChoice) {
    ShellSettingsValues values;
    values.theme = "System";
    EXPECT_EQ(SettingsRows::Value("theme", values, 0), "Как в системе");
    EXPECT_EQ(SettingsRows::Current("theme", values), "System");
    EXPECT_EQ(SettingsRows::Value("units", values, 0), "Миллиметры (мм)");
    // The third argument is the number of remembered sizes. Russian has three forms here, and 11
    // takes the one for many although it ends in 1, so looking at the last digit alone would fail.
    EXPECT_EQ(SettingsRows::Value("printers", values, 0), "Нет");
    EXPECT_EQ(SettingsRows::Value("printers", values, 1), "1 размер");
    EXPECT_EQ(SettingsRows::Value("printers", values, 3), "3 размера");
    EXPECT_EQ(SettingsRows::Value("printers", values, 11), "11 размеров");

    struct Case {
        const char* row;
        const char* choice;
        const char* shown;
    };
    // Captions and warnings are stored as booleans, so Current must turn them back into the keys
    // of the row, such as "icons" or "off".
    const Case cases[] = {
        {"theme", "Light", "Светлая"},       {"theme", "Dark", "Тёмная"},
        {"units", "in", "Дюймы"},            {"units", "cm", "Сантиметры (см)"},
        {"captions", "captions", "Значки и подписи"}, {"captions", "icons", "Только значки"},
        {"warnings", "off", "Не показывать"}, {"warnings", "on", "Показывать предупреждения"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SettingsRows::Apply(c.row, c.choice, values)) << c.choice;
        EXPECT_EQ(SettingsRows::Value(c.row, values, 0), c.shown);
        EXPECT_EQ(SettingsRows::Current(c.row, values), c.choice);
    }
    const ShellSettingsValues before = values;
    // An unknown choice returns false and leaves the values as they were, while an unknown row
    // throws.
    EXPECT_FALSE(SettingsRows::Apply("units", "furlong", values));
    EXPECT_EQ(values, before);
    EXPECT_EQ(MessageOf([&] { SettingsRows::Apply("volume", "loud", values); }),
              kUnknownRowText);
}

TEST(SettingsRowsTest, RememberedPrintersAreOfferedForForgetting) {
    const std::vector<std::pair<std::string, std::string>> installed = {{"zebra", "Zebra ZD421"}};
    // Only "zebra" is installed and shows its readable name; "gone-printer" keeps its stored name,
    // so it can still be forgotten. The text of the second size turns 150.5 into 150,5 and "@a4"
    // into the sheet, while its key stays unchanged.
    const auto choices = SettingsRows::PrinterChoices(
        {{"58x40", "gone-printer"}, {"100x150.5@a4", "zebra"}}, installed);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0], (SettingChoice{"58x40", "Забыть: 58 × 40 → gone-printer"}));
    EXPECT_EQ(choices[1],
              (SettingChoice{"100x150.5@a4", "Забыть: 100 × 150,5 на листе A4 → Zebra ZD421"}));
}

TEST(SettingsRowsTest, ChoiceDialogIdsAndHeight) {
    EXPECT_EQ(SettingsRows::ChoiceId("thermal"), "setting-choice.thermal");
    EXPECT_EQ(SettingsRows::ChoiceId("all"), "setting-choice.all");
    // These keys are not put into the id as they are: each gets the "items.h" prefix and 64
    // characters, even the empty one.
    for (const char* key : {"cancel", "items.x", "два слова", ""})
        EXPECT_EQ(SettingsRows::ChoiceId(key).rfind("setting-choice.items.h", 0), 0u) << key;
    EXPECT_EQ(SettingsRows::ChoiceId("cancel").size(), std::string("setting-choice.items.h").size() + 64);
    // A key of 129 characters also takes the 64-character form, so a long key cannot make the id
    // long.
    EXPECT_EQ(SettingsRows::ChoiceId(std::string(129, 'a')).size(),
              std::string("setting-choice.items.h").size() + 64);
    // The height does not simply grow with the count: three choices take 168, but one takes 144,
    // not 56, and ten take 420, not 560.
    EXPECT_EQ(SettingsRows::ChoiceHeight(3), 168);
    EXPECT_EQ(SettingsRows::ChoiceHeight(1), 144);
    EXPECT_EQ(SettingsRows::ChoiceHeight(10), 420);
    EXPECT_EQ(MessageOf([] { SettingsRows::CheckChoices({{"a", "A"}, {"b", "B"}, {"a", "C"}}); }),
              kRepeatedChoicesText);
    // Keys are compared with regard to case, so "a" and "A" may stand in one list.
    EXPECT_EQ(MessageOf([] { SettingsRows::CheckChoices({{"a", "A"}, {"A", "B"}}); }), "");
}

}  // namespace
}  // namespace daduz
