/*
 * Calls the functions of HonestCodesView with values built by hand and compares the returned rows,
 * texts and lines. Status and File make the input for the organisation list, where connections and
 * code files are merged by INN and one row is selected. The second test covers the wording of
 * counts, names, sizes and questions, and the third the splitting of a code file's bytes into
 * lines. No test leaves state behind for another, so they can run in any order.
 */
#include "marking/HonestCodesView.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"

namespace daduz {
namespace {

IntegrationStatus Status(std::string shop, std::string inn) {
    IntegrationStatus status;
    status.Shop = std::move(shop);
    status.Inn = std::move(inn);
    return status;
}

// An empty inn stands for a file that names its INN only inside the organisation text.
HonestFile File(std::string id, std::string organisation, std::string inn = "") {
    HonestFile file;
    file.Id = std::move(id);
    file.Name = "codes.csv";
    file.Organisation = std::move(organisation);
    file.Inn = std::move(inn);
    return file;
}

TEST(HonestCodesViewTest, OrganisationList) {
    using List = std::vector<std::pair<std::string, std::string>>;
    // None: no row, nothing to save.
    const auto none = HonestCodesView::Organise({}, {}, "");
    EXPECT_TRUE(none.List.empty());
    EXPECT_FALSE(none.ShowRow());
    EXPECT_FALSE(none.Save);

    // The "ozon" entry has an INN too, but it must not appear in the list, because only marking
    // connections supply rows.
    const std::map<std::string, IntegrationStatus> statuses = {
        {"honest-sign", Status("ООО Ромашка", "7701234567")},
        {"ozon", Status("Лавка", "5000000000")},
    };
    // File "a" has no INN field, so 500100732259 has to be read out of its organisation text. File
    // "b" repeats the connection's INN and must add no second row: one connection and two files
    // give two rows, the connection's first.
    const std::vector<HonestFile> files = {File("a", "ИП Иванов, ИНН 500100732259"),
                                           File("b", "ООО Ромашка", "7701234567")};
    const List two = {{"7701234567", "ООО Ромашка, ИНН 7701234567"},
                      {"500100732259", "ИП Иванов, ИНН 500100732259"}};

    // The remembered INN is among the rows, so it stays selected and there is nothing to write
    // back.
    const auto kept = HonestCodesView::Organise(statuses, files, "500100732259");
    EXPECT_EQ(kept.List, two);
    EXPECT_TRUE(kept.ShowRow());
    EXPECT_EQ(kept.Selected, "500100732259");
    EXPECT_FALSE(kept.Save);

    // A remembered value that matches no row falls back to the first row, and Save tells the
    // caller that the stored choice has changed.
    const auto first = HonestCodesView::Organise(statuses, files, "gone");
    EXPECT_EQ(first.Selected, "7701234567");
    EXPECT_TRUE(first.Save);

    // A connection without an INN is listed by its key; a later one with the same INN
    // replaces the earlier label.
    const auto byKey = HonestCodesView::Organise(
        {{"honest-sign", Status("Без ИНН", "")}, {"honest-sign~1", Status("Первая", "77")},
         {"honest-sign~2", Status("Вторая", "77")}},
        {}, "");
    const List keyed = {{"honest-sign", "Без ИНН"}, {"77", "Вторая, ИНН 77"}};
    EXPECT_EQ(byKey.List, keyed);

    // The way back from a selected row to its connection: by INN where there is one, otherwise by
    // the connection key itself, as in the third check.
    EXPECT_EQ(HonestCodesView::ConnectionOf(statuses, "7701234567"), "honest-sign");
    EXPECT_EQ(HonestCodesView::ConnectionOf(statuses, "5000000000"), std::nullopt) << "not a marking key";
    EXPECT_EQ(HonestCodesView::ConnectionOf({{"honest-sign~3", Status("", "")}}, "honest-sign~3"),
              "honest-sign~3");
    EXPECT_EQ(HonestCodesView::FilesOf(files, "7701234567").size(), 1u);

    // A marking key is "honest-sign" alone or followed by "~" and a number. A bare prefix test
    // would wrongly accept "honest-signs".
    const std::pair<const char*, bool> marking[] = {{"honest-sign", true}, {"honest-sign~12", true},
                                                    {"honest-signs", false}, {"ozon", false}, {"", false}};
    for (const auto& [key, expected] : marking) {
        EXPECT_EQ(HonestCodesView::Marking(key), expected) << key;
    }
}

TEST(HonestCodesViewTest, SummaryNamesAndSizes) {
    std::vector<HonestProduct> products(2);
    products[0].Free = 1000;
    products[1].Free = 234;
    // 1000 + 234 = 1234 free codes. Thousands are split by a no-break space (U+00A0), so an
    // ordinary space in the expected text would fail the comparison.
    EXPECT_EQ(HonestCodesView::Summary(products), "Товаров: 2 · свободных кодов: 1\u00A0234");
    EXPECT_EQ(HonestCodesView::Count(1234567), "1\u00A0234\u00A0567");

    const std::string rule("Введите название — не длиннее 120 символов.");
    std::string longest;
    // Each letter takes two bytes in UTF-8, so this name has 240 bytes but 120 characters. It must
    // pass, which a limit counted in bytes would prevent.
    for (int i = 0; i < 120; ++i) {
        longest += "ж";
    }
    // Outer spaces are trimmed before counting, so 120 letters with a space on each side still
    // fit. The emoji takes two UTF-16 units: 60 + 2 + 59 = 121, one too many, although there are
    // only 120 code points.
    const std::pair<std::string, std::optional<std::string>> names[] = {
        {"", rule}, {"   ", rule}, {longest, std::nullopt}, {longest + "ж", rule},
        {" " + longest + " ", std::nullopt}, {"Чай", std::nullopt},
        {std::string(60, 'a') + "\U0001F600" + std::string(59, 'a'), rule},  // 121 UTF-16 units
    };
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(HonestCodesView::NameProblem(name), expected) << name;
    }
    // 64 × 1024 × 1024 = 67,108,864 bytes is still accepted; one byte more is refused.
    EXPECT_EQ(HonestCodesView::SizeProblem(67'108'864), std::nullopt);
    EXPECT_EQ(HonestCodesView::SizeProblem(67'108'865), "Файл кодов больше 64 МБ");
    // The line break in the name becomes U+FFFD, which keeps the question on one line.
    EXPECT_EQ(HonestCodesView::RemoveQuestion("a\nb.csv"), "Убрать файл «a\uFFFDb.csv»?");
}

TEST(HonestCodesViewTest, TextLinesFollowTheByteOrderMark) {
    // Lines are split at "\n" only, so the "\r" stays on the first line, and the final "\n" leaves
    // an empty last element.
    const std::vector<std::string> expected = {"0104600000000017215abc\r", "второй", ""};
    const std::string plain = "0104600000000017215abc\r\nвторой\n";
    auto utf16 = [](const std::string& text, bool little) {
        std::string out = little ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
        for (char16_t unit : Utf8::ToUtf16(text)) {
            const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
            out += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        return out;
    };
    const std::pair<const char*, std::string> cases[] = {
        {"no mark", plain},
        {"UTF-8 mark", "\xEF\xBB\xBF" + plain},
        {"UTF-16 little end", utf16(plain, true)},
        {"UTF-16 big end", utf16(plain, false)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_EQ(HonestCodesView::TextLines(bytes), expected) << name;
    }
    EXPECT_EQ(HonestCodesView::TextLines(""), std::vector<std::string>{""});
    // A UTF-16 file cut in half a character, or with a lone surrogate, reads with U+FFFD.
    EXPECT_EQ(HonestCodesView::TextLines(std::string("\xFF\xFE" "a\x00" "\x00\xD8" "b", 7)),
              std::vector<std::string>{"a\uFFFD\uFFFD"});
    // A million lines at most (twice what the store holds): past them a file is refused
    // before a line of it is judged, whatever its size.
    EXPECT_EQ(HonestCodesView::TextLines(std::string(1'000'000, '\n')).size(), 1'000'001u);
    // 999,999 line breaks and an unfinished "x" make exactly 1,000,000 lines. An empty piece after
    // the last break is returned but not counted, which is why a million bare breaks pass with
    // 1,000,001 elements.
    EXPECT_EQ(HonestCodesView::TextLines(std::string(999'999, '\n') + "x").size(), 1'000'000u);
    // Both texts hold 1,000,001 lines: one ends each line with a break, the other leaves its last
    // line unfinished.
    for (const std::string& past : {std::string(1'000'001, '\n'), std::string(1'000'000, '\n') + "x"}) {
        try {
            HonestCodesView::TextLines(past);
            ADD_FAILURE() << "taken: " << past.size() << " bytes";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "В файле кодов больше 1\u00A0000\u00A0000 строк. Разделите его на несколько "
                                   "файлов и загрузите их по очереди.");
        }
    }
}

}  // namespace
}  // namespace daduz
