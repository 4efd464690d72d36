/*
 * Checks the search over earlier prints and the choice of labels from its results. Typed text
 * first becomes a Query, read as a code, a position or plain text; the matchers test it against
 * local or pool labels, and Order turns their answers into the positions to show. ReprintChoice
 * works on that shown order, so the list handed to Click decides what a Shift range covers. The
 * last test fixes the wording of the journal line and the notes.
 */
#include "output/ReprintSearch.h"

#include <gtest/gtest.h>

#include "core/culture/PrintClock.h"
#include "output/ReprintTexts.h"

namespace daduz {
namespace {

// Builds a full code with GTIN 04600000000008 and a serial that ends in the given character, so
// two calls can differ in the serial alone. The literal is split after \x1d because the hex digits
// behind it would be read into the escape.
std::string Code(char last) {
    return std::string("0104600000000008215aBcDeFgHiJk") + last + "\x1d" "93Ab1c";
}

TEST(ReprintSearchTest, PeriodsCountWholeLocalDaysBackFromToday) {
    // The current moment is passed in, so the cases do not depend on the clock. A week is today
    // and the six days before it: 29 - 6 = 23 December. A month reaches 29 days back, to 30
    // November. An unknown period name lets everything through, like "all".
    const PrintMoment monday = PrintMoment::Of(2025, 12, 29, 9, 30);
    struct Case {
        const char* period;
        PrintMoment at;
        bool in;
    } cases[] = {
        {"all", PrintMoment::Of(2001, 1, 1), true},
        {"nonsense", PrintMoment::Of(2001, 1, 1), true},
        {"today", PrintMoment::Of(2025, 12, 29, 0, 0), true},
        {"today", PrintMoment::Of(2025, 12, 29, 23, 59, 59), true},
        {"today", PrintMoment::Of(2025, 12, 28, 23, 59, 59), false},
        {"yesterday", PrintMoment::Of(2025, 12, 28, 0, 0), true},
        {"yesterday", PrintMoment::Of(2025, 12, 29, 0, 0), false},
        {"yesterday", PrintMoment::Of(2025, 12, 27, 23, 0), false},
        // On a Monday the week reaches back to the previous Tuesday, not the Monday.
        {"week", PrintMoment::Of(2025, 12, 23, 0, 0), true},
        {"week", PrintMoment::Of(2025, 12, 22, 23, 59), false},
        {"month", PrintMoment::Of(2025, 11, 30, 0, 0), true},
        {"month", PrintMoment::Of(2025, 11, 29, 23, 59), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReprintSearch::InPeriod(c.period, c.at, monday), c.in)
            << c.period << " " << c.at.Day << "." << c.at.Month;
    }
}

TEST(ReprintSearchTest, AQueryIsReadAsACodeAPositionOrPlainText) {
    // Blanks around a pasted code are ignored, and the code is reduced to a key of GTIN and
    // serial, without the tail.
    const auto code = ReprintSearch::Query::Of("  " + Code('1') + " ");
    ASSERT_TRUE(code.Code);
    EXPECT_EQ(code.Code->Key(), "04600000000008/5aBcDeFgHiJk1");
    EXPECT_FALSE(code.Number);

    EXPECT_EQ(ReprintSearch::Query::Of("7").Number, 7);
    EXPECT_FALSE(ReprintSearch::Query::Of("0").Number);
    EXPECT_FALSE(ReprintSearch::Query::Of("-7").Number);
    // Twenty nines do not fit into 64 bits. The text gives no number, not a wrapped or cut one.
    EXPECT_FALSE(ReprintSearch::Query::Of("99999999999999999999").Number);
    EXPECT_TRUE(ReprintSearch::Query::Of(" \t").Empty());
    // Long queries are plain text.
    const auto huge = ReprintSearch::Query::Of(std::string(10'000, '7'));
    EXPECT_FALSE(huge.Code);
    EXPECT_FALSE(huge.Number);
}

// An empty layout text still counts as a snapshot that was read. A missing one is made by
// resetting the field, as for the unreadable label below.
ReprintSearch::LocalLabel Label(std::vector<std::string> codes, std::string layout = "") {
    ReprintSearch::LocalLabel label;
    label.Title = "Сыр";
    label.LayoutText = std::move(layout);
    label.Date = "28.12.2025";
    label.Codes = std::move(codes);
    return label;
}

TEST(ReprintSearchTest, LocalLabelsMatchByCodeKeyTextAndDate) {
    using Q = ReprintSearch::Query;
    auto plain = Label({Code('1')}, "Российский 200 г");
    plain.Products = {"Молоко"};
    auto market = Label({});
    market.Market = true;
    // A page's codes are held as keys, not as full codes, so a query for a code is compared by its
    // key.
    market.PageCodes = std::vector<std::string>{"04600000000008/5aBcDeFgHiJk2"};
    // This label carries the title Сыр, yet it matches neither that word nor the empty query,
    // which the plain label does match.
    auto unreadable = Label({Code('1')});
    unreadable.LayoutText.reset();
    // The same code as a scanner hands it over, and another product with the same serial.
    auto prefixed = Label({"]d2" + Code('1')});
    auto otherGtin = Label({"0104600000000015215aBcDeFgHiJk1\x1d" "93Ab1c"});
    // Differs from the market label by the flag alone, which shows that page codes count only when
    // the flag is set.
    auto notMarket = market;
    notMarket.Market = false;

    struct Case {
        const char* name;
        std::string query;
        const ReprintSearch::LocalLabel* label;
        bool match;
    } cases[] = {
        {"empty", "", &plain, true},
        {"full code", Code('1'), &plain, true},
        // Another tail of the same code: the key decides.
        {"same key", "0104600000000008215aBcDeFgHiJk1\x1d" "93Zz9z", &plain, true},
        {"other code", Code('2'), &plain, false},
        {"stored with the symbology prefix", Code('1'), &prefixed, true},
        {"same serial, other product", Code('1'), &otherGtin, false},
        {"code on a market page", Code('2'), &market, true},
        {"code not on the page", Code('1'), &market, false},
        {"page only for market jobs", Code('2'), &notMarket, false},
        {"layout text any case", "РОССИЙСКИЙ", &plain, true},
        {"product", "молоко", &plain, true},
        {"title", "сыр", &plain, true},
        {"date", "28.12", &plain, true},
        {"part of a code, case-sensitive", "aBcDe", &plain, true},
        {"part of a code, other case", "ABCDE", &plain, false},
        // No pattern syntax: these are characters to find.
        {"regex", ".*", &plain, false},
        {"percent", "%", &plain, false},
        {"no snapshot never matches", "Сыр", &unreadable, false},
        {"no snapshot, empty query", "", &unreadable, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReprintSearch::Match(Q::Of(c.query), *c.label), c.match) << c.name;
    }
}

TEST(ReprintSearchTest, PoolLabelsMatchByDigestOrTheirShownText) {
    using Q = ReprintSearch::Query;
    ReprintSearch::PoolLabel label{"DIGEST", "04600000000008", "5aBcDeFgHiJk1", "Сыр",
                                   "Касса 2", "28.12 в 10:00"};
    EXPECT_TRUE(ReprintSearch::MatchPool(Q::Of(Code('1')), label, "DIGEST"));
    // The GTIN and serial are those of the searched code, but a code query is decided by the
    // digest alone. Without a digest, as in the next line, it matches nothing.
    EXPECT_FALSE(ReprintSearch::MatchPool(Q::Of(Code('1')), label, "OTHER"));
    EXPECT_FALSE(ReprintSearch::MatchPool(Q::Of(Code('1')), label, std::nullopt));
    EXPECT_TRUE(ReprintSearch::MatchPool(Q::Of("касса"), label, std::nullopt));
    EXPECT_TRUE(ReprintSearch::MatchPool(Q::Of("10:00"), label, std::nullopt));
    EXPECT_FALSE(ReprintSearch::MatchPool(Q::Of("Касса 3"), label, std::nullopt));
}

TEST(ReprintSearchTest, TheSearchedPositionComesFirstThenTheOtherMatches) {
    const auto query = ReprintSearch::Query::Of("7");
    // Labels 1..20; the text of 3 and 17 holds a 7, label 7 itself does not.
    std::vector<int32_t> positions;
    // Runs parallel to positions: element i tells whether the label at positions[i] matched.
    std::vector<bool> matches;
    for (int32_t p = 1; p <= 20; ++p) {
        positions.push_back(p);
        matches.push_back(p == 3 || p == 17);
    }
    // Position 7 leads although its own match is false, and 3 and 17 follow in list order. The
    // query "x" holds no number, so nothing is moved to the front.
    EXPECT_EQ(ReprintSearch::Order(query, positions, matches), (std::vector<int32_t>{7, 3, 17}));
    EXPECT_EQ(ReprintSearch::Order(ReprintSearch::Query::Of("x"), positions, matches),
              (std::vector<int32_t>{3, 17}));
}

TEST(ReprintSearchTest, ShiftClicksChooseRangesOfTheShownLabels) {
    const std::vector<int32_t> shown{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ReprintChoice choice;
    // A plain click toggles the label and sets the anchor. The Shift click on 8 then takes in
    // everything shown from 3 to 8.
    choice.Click(3, false, shown);
    choice.Click(8, true, shown);
    EXPECT_EQ(choice.Positions(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));
    // A plain click on a chosen label takes it out again and leaves the rest.
    choice.Click(5, false, shown);
    EXPECT_EQ(choice.Positions(), (std::vector<int32_t>{3, 4, 6, 7, 8}));

    // Backwards, in shown order (not numeric order).
    const std::vector<int32_t> searched{7, 3, 17, 20};
    ReprintChoice back;
    back.Click(20, false, searched);
    // From 20 back to 3 the shown order covers 20, 17 and 3. Label 7 stands before 3 and stays
    // out, though a range by number would include it. The result itself is sorted by number.
    back.Click(3, true, searched);
    EXPECT_EQ(back.Positions(), (std::vector<int32_t>{3, 17, 20}));

    // Shift without an anchor, or with one not shown, toggles.
    ReprintChoice fresh;
    fresh.Click(4, true, shown);
    EXPECT_EQ(fresh.Positions(), (std::vector<int32_t>{4}));
    // Label 11 is not in the shown list, but it is toggled and becomes the anchor. The Shift click
    // on 6 cannot find it there and so toggles 6 alone.
    fresh.Click(11, false, shown);
    fresh.Click(6, true, shown);
    EXPECT_EQ(fresh.Positions(), (std::vector<int32_t>{4, 6, 11}));
    // Clearing drops the anchor as well, so a later Shift click has no range to start from.
    fresh.Clear();
    EXPECT_EQ(fresh.Size(), 0u);
    EXPECT_FALSE(fresh.Anchor());
}

TEST(ReprintTextsTest, TheJournalLineAndTheNotesReadAsWritten) {
    PrintClock::FixForTesting(std::nullopt);
    ReprintJob job;
    job.Title = "Сыр";
    job.At = *DateTimeOffset::Parse("2025-12-28T10:05:00.0000000+00:00");
    ReprintDaduz a;
    a.Position = 3;
    a.Codes = {{"f1", Code('1')}};
    ReprintDaduz b;
    b.Position = 8;
    // The first text is not a readable code. Its serial is left empty but keeps its place, which
    // gives the two commas in a row in the expected line.
    b.Codes = {{"f1", "не код"}, {"f2", Code('2')}};
    // Taken from Short and not spelled out, so the check of the journal line does not depend on
    // how the time is written.
    const std::string at = ReprintTexts::Short(job.At);
    EXPECT_EQ(ReprintTexts::Noted(job, {a, b}),
              "Повторная печать: задание «Сыр» от " + at +
                  ", позиции 3, 8; (21) 5aBcDeFgHiJk1, , 5aBcDeFgHiJk2");
    EXPECT_EQ(ReprintTexts::MoreNote(),
              "Показаны первые 1\u00A0000 этикеток. Найдите этикетку поиском по коду.");
    EXPECT_EQ(ReprintTexts::Summary(3, 1201), "Выбрано 3 из 1201");
    EXPECT_EQ(ReprintTexts::LabelsWord(1), "этикетка");
    EXPECT_EQ(ReprintTexts::LabelsWord(3), "этикетки");
    // 11 ends in 1 like the first case but takes the form for many, as Russian requires from 11 to
    // 14.
    EXPECT_EQ(ReprintTexts::LabelsWord(11), "этикеток");
    // Both the override and the newline in the name become U+FFFD, one for one, so the only line
    // break left is the message's own.
    EXPECT_EQ(ReprintTexts::Unavailable("Label\u202E2\n"),
              "Принтер «Label\uFFFD2\uFFFD» недоступен\nПроверьте, что принтер включён и "
              "подключён, или выберите другой принтер.");
}

}  // namespace
}  // namespace daduz
