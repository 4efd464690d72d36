// The data panel's decisions that need no files: card lines and times, the source menu per
// kind, detaching and removing sources, the row navigator, the grip's dots, the left
// column's saved order and header gaps, and the GTIN columns of a table.
#include <gtest/gtest.h>

#include <cmath>

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "data/TableData.h"
#include "datapanel/DaduzCodes.h"
#include "datapanel/GripDots.h"
#include "datapanel/GtinColumns.h"
#include "datapanel/LeftBlocks.h"
#include "datapanel/RowNavigator.h"
#include "datapanel/SourceCards.h"
#include "datapanel/SourceMenus.h"

namespace daduz {
namespace {

using Items = SourceMenus::Items;

// Every card is built from literal moments, so the expected lines do not depend on the day or hour
// the test runs. The row counts 0, 1, 3 and 25 are chosen because the Russian noun changes with
// them: строк, строка, строки, строк.
TEST(SourceCardsTest, LinesTellRowsAndWhenTheTableWasUpdated) {
    // The reference moment decides how much of an update time is told. 09:12 on this same date
    // shows the time alone, and 09:12 a day earlier adds 13.03. The year is compared but not
    // printed.
    const PrintMoment now = PrintMoment::Of(2026, 3, 14, 18, 40);
    const struct {
        SourceCards::Card card;
        // The title is expected after cleaning: a direction mark, a tab and a newline each turn
        // into one U+FFFD, so nothing is dropped and neighbouring letters do not join.
        std::string title;
        // A market card puts its refresh time on a line of its own and leaves that line out when
        // there is no time. The last number given to Market is subtracted from the total: 1021 -
        // 20 gives 1001 chosen, while 12 - 30 is held at 0 instead of going negative.
        std::vector<std::string> lines;
    } cases[] = {
        {SourceCards::Table("Цены", 3, PrintMoment::Of(2026, 3, 14, 9, 12), now), "Цены",
         {"3 строки · обновлено в 09:12"}},
        {SourceCards::Table("Цены", 1, PrintMoment::Of(2026, 3, 13, 9, 12), now), "Цены",
         {"1 строка · обновлено 13.03 в 09:12"}},
        // The same day of another year is another day.
        {SourceCards::Table("Цены", 25, PrintMoment::Of(2025, 3, 14, 9, 12), now), "Цены",
         {"25 строк · обновлено 14.03 в 09:12"}},
        {SourceCards::Undescribed("Цены", "Файл таблицы повреждён."), "Цены",
         {"Не читается: Файл таблицы повреждён."}},
        {SourceCards::Unreadable("Цены"), "Цены", {"Не читается — подключите заново"}},
        {SourceCards::Market("Мой магазин", PrintMoment::Of(2026, 3, 2, 7, 5), 1021, 20),
         "Мой магазин", {"Обновлено\u00A002.03 в\u00A007:05", "Выбрано 1\u00A0001 из 1\u00A0021 товара"}},
        {SourceCards::Market("Ozon", std::nullopt, 12, 30), "Ozon", {"Выбрано 0 из 12 товаров"}},
        // A name from outside: its controls and direction marks are shown, not obeyed.
        {SourceCards::Table("a\u202Eb\tc\nd", 0, now, now), "a\uFFFDb\uFFFDc\uFFFDd",
         {"0 строк · обновлено в 18:40"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.card.Title, c.title);
        // Comparing whole vectors also checks the number of lines, so a stray blank line would
        // fail here.
        EXPECT_EQ(c.card.Lines, c.lines) << c.title;
    }
    // Day, month, hour and minute are padded to two digits. The space before the time is U+00A0,
    // so an expectation typed with an ordinary space would not match.
    EXPECT_EQ(SourceCards::Stamp(PrintMoment::Of(2026, 1, 5, 0, 3)), "05.01 в\u00A000:03");
    // Digits are grouped in threes from the right and joined with U+00A0: 1234567 becomes 1, 234,
    // 567.
    EXPECT_EQ(SourceCards::Thousands(1234567), "1\u00A0234\u00A0567");
    // Only the last part of the path is told; the folders are dropped.
    EXPECT_EQ(SourceCards::MissingFile("/home/u/Цены/small.csv"), "Файл не найден: small.csv");
    // A name of 10,000 characters is kept to what the screen can show.
    const std::string longName(10'000, 'x');
    // The ellipsis comes on top of the limit, so a cut text is one character longer than
    // kTextLimit.
    EXPECT_EQ(SourceCards::Plain(longName), std::string(SourceCards::kTextLimit, 'x') + "…");
}

// The caption names a single source, picked in a fixed order: marketplace, then Google table, then
// file. With both a link and a file the link wins, unlike the menu, which offers both refreshes.
TEST(SourceCardsTest, RefreshCaptionFollowsWhatTheSourceCanBeReadFrom) {
    EXPECT_EQ(SourceCards::RefreshCaption(true, false, false), "Обновить с маркетплейса");
    EXPECT_EQ(SourceCards::RefreshCaption(false, true, true), "Обновить из Google Таблицы");
    EXPECT_EQ(SourceCards::RefreshCaption(false, false, true), "Обновить из файла");
    // With nothing to read from there is no caption at all, which callers must tell apart from an
    // empty one.
    EXPECT_EQ(SourceCards::RefreshCaption(false, false, false), std::nullopt);
}

// An item is a command id with its caption, and "-" with an empty caption is a separator. A "!"
// before the id marks a refresh that the facts rule out; the item keeps its place and caption
// instead of vanishing from the menu.
TEST(SourceMenusTest, ItemsPerKindAndState) {
    const std::string watch = "Обновлять, когда файл изменится";
    const struct {
        const char* name;
        const char* kind;
        // Flags not named in the initializer keep their defaults, so {} stands for a source about
        // which nothing special holds. The Google and file refreshes share the id "file-refresh";
        // only the caption tells them apart.
        SourceMenus::Facts facts;
        // The order of the items is part of the expectation, since whole lists are compared.
        Items items;
    } cases[] = {
        {"no link or path", "table", {},
         {{"open", "Открыть таблицу"}, {"-", ""}, {"detach", "Открепить от этикетки"}}},
        {"link and path", "table", {.GoogleLink = true, .FilePath = true},
         {{"open", "Открыть таблицу"},
          {"file-refresh", "Обновить из Google Таблицы"},
          {"file-refresh", "Обновить из файла"},
          {"file-relink", "Связать с другим файлом"},
          {"watch-on", watch},
          {"-", ""},
          {"detach", "Открепить от этикетки"}}},
        {"missing file", "table", {.FilePath = true, .FileMissing = true},
         {{"open", "Открыть таблицу"},
          {"!file-refresh", "Обновить из файла"},
          {"file-relink", "Связать с другим файлом"},
          {"watch-on", watch},
          {"-", ""},
          {"detach", "Открепить от этикетки"}}},
        {"watched", "table", {.FilePath = true, .Watched = true},
         {{"open", "Открыть таблицу"},
          {"file-refresh", "Обновить из файла"},
          {"file-relink", "Связать с другим файлом"},
          {"watch-off", "✓ " + watch},
          {"-", ""},
          {"detach", "Открепить от этикетки"}}},
        {"codes without a refreshable file", "byrow", {},
         {{"!honest-refresh", "Обновить коды из файлов"},
          {"codes", "Открыть коды маркировки"},
          {"reprint", "Повторить печать испорченных этикеток"},
          {"-", ""},
          {"detach", "Открепить от этикетки"}}},
        {"codes", "codes", {.CodesRefreshable = true},
         {{"honest-refresh", "Обновить коды из файлов"},
          {"codes", "Открыть коды маркировки"},
          {"reprint", "Повторить печать испорченных этикеток"},
          {"-", ""},
          {"detach", "Открепить от этикетки"}}},
        {"market", "market", {},
         {{"fields", "Выбрать поля"},
          {"refresh", "Обновить"},
          {"rename", "Переименовать"},
          {"detach", "Открепить от этикетки"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceMenus::MenuItems(c.kind, c.facts), c.items) << c.name;
    // Hints are keyed by the bare command id. The "!" that the menu puts before it must be taken
    // off before looking a hint up.
    EXPECT_EQ(SourceMenus::MenuHints().at("honest-refresh"),
              "Нет файлов с кодами для обновления. Откройте коды маркировки и добавьте файл.");
}

// Detach returns a new choice and leaves its input alone, so each case below starts from the same
// one.
TEST(SourceMenusTest, DetachingMovesTheMainSourceAndKeepsUsedCodes) {
    using Choice = SourceMenus::Choice;
    // The parts are the main source, the extra sources in order, and the code files. Detaching "a"
    // moves the first extra up, giving main "b" and extras {"c"}; detaching "b" only shortens the
    // extras; detaching codes empties the third list and leaves the tables as they were.
    const Choice choice{"a", {"b", "c"}, {"f1", "f2"}};
    const struct {
        const char* kind;
        const char* id;
        // This flag matters for the code kinds only: it stops "byrow" from being detached, while
        // table "a" gives the same result with it and without it.
        bool used;
        // nullopt means the detaching is refused. It differs from a choice whose parts are all
        // empty, which is a valid result.
        std::optional<Choice> after;
    } cases[] = {
        {"table", "a", false, Choice{"b", {"c"}, {"f1", "f2"}}},
        {"table", "b", false, Choice{"a", {"c"}, {"f1", "f2"}}},
        {"market", "c", false, Choice{"a", {"b"}, {"f1", "f2"}}},
        {"codes", "", false, Choice{"a", {"b", "c"}, {}}},
        {"byrow", "", true, std::nullopt},
        // A marking-code field on the label keeps nothing from the tables: only codes stay.
        {"table", "a", true, Choice{"b", {"c"}, {"f1", "f2"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceMenus::Detach(c.kind, c.id, choice, c.used), c.after) << c.kind << c.id;
    // With no extra source to move up, the main source becomes an empty string and the call still
    // succeeds.
    EXPECT_EQ(SourceMenus::Detach("table", "a", Choice{"a", {}, {}}, false), (Choice{"", {}, {}}));

    const JsonValue placed = StrictJson::ParseDocument(R"({"id":"L","elements":[
        {"id":"e","kind":"gs1DataMatrix","barcodeValue":"{Код Честного знака}"}],
        "variables":[{"id":"v","name":"Код Честного знака","kind":"honestSign","gtin":"04600000000008"}]})");
    const JsonValue unplaced = StrictJson::ParseDocument(R"({"id":"L","elements":[],
        "variables":[{"id":"v","name":"Код Честного знака","kind":"honestSign","gtin":"04600000000008"}]})");
    // Codes count as used when an element names the field in braces. The second label declares the
    // same field but has no element, so declaring it is not enough.
    EXPECT_TRUE(SourceMenus::CodesUsed(placed));
    EXPECT_FALSE(SourceMenus::CodesUsed(unplaced));
}

// The three labels cover a source that is both main and extra, one that is main beside a code
// file, and one that is only extra.
TEST(SourceMenusTest, RemovalClearsTheMainOfEveryLabelAndTheShopEntry) {
    const JsonValue file = StrictJson::ParseDocument(R"({"version":1,"labels":{
        "L1":{"main":"x","extra":["x","y"],"files":[],"codes":[]},
        "L2":{"main":"x","extra":[],"files":["f"],"codes":[]},
        "L3":{"main":"y","extra":["x"],"files":[],"codes":[]}},
        "markets":{"x":{"service":"ozon"},"y":{"service":"wildberries"}}})");
    // Only a main equal to the removed id is cleared. Nothing is moved up in its place, unlike in
    // Detach: L1 ends with an empty main although it has extras. The extra lists and files stay as
    // written, and the shop's entry leaves "markets". Comparing compact text makes the order of
    // members count too.
    EXPECT_EQ(JsonWriter::Compact(SourceMenus::WithoutSource(file, "x")),
              JsonWriter::Compact(StrictJson::ParseDocument(R"({"version":1,"labels":{
        "L1":{"main":"","extra":["x","y"],"files":[],"codes":[]},
        "L2":{"main":"","extra":[],"files":["f"],"codes":[]},
        "L3":{"main":"y","extra":["x"],"files":[],"codes":[]}},
        "markets":{"y":{"service":"wildberries"}}})")));
    EXPECT_EQ(SourceMenus::RemoveQuestion("Цены"), "Удалить «Цены» из библиотеки данных?");
    EXPECT_EQ(SourceMenus::Removed("Цены"), "«Цены» удалена из библиотеки");

    // A shop is renamed to its trimmed answer; blanks, none and a table change nothing.
    const std::optional<JsonValue> renamed = SourceMenus::Renamed(file, "y", "  Склад 2 ");
    // ASSERT ends the test here if there is no result, because the next line reads through the
    // optional.
    ASSERT_TRUE(renamed);
    // Only the outer blanks go; the space inside the name stays. The entry had no "name" before,
    // so renaming adds the member when it is absent.
    EXPECT_EQ(renamed->Find("markets")->Find("y")->Find("name")->AsString(), "Склад 2");
    EXPECT_FALSE(SourceMenus::Renamed(file, "y", "  \t"));
    EXPECT_FALSE(SourceMenus::Renamed(file, "y", std::nullopt));
    // The id is looked up among the shops, so one that is not listed under "markets" gives no new
    // document.
    EXPECT_FALSE(SourceMenus::Renamed(file, "table", "Имя"));
}

// Row indexes count from zero here, and only the text shown to the user counts from one.
TEST(RowNavigatorTest, RowsAreHeldWithinTheTableAndStepsWrap) {
    // An index past the end is held at the last row: 7 in a table of 3 gives 2.
    EXPECT_EQ(RowNavigator::CurrentRow(7, 3), 2);
    EXPECT_EQ(RowNavigator::CurrentRow(std::nullopt, 3), 0);
    EXPECT_EQ(RowNavigator::CurrentRow(-4, 3), 0);
    // An empty table also answers 0, although it has no row 0, so a caller must check the row
    // count before reading.
    EXPECT_EQ(RowNavigator::CurrentRow(5, 0), 0);
    EXPECT_EQ(RowNavigator::Step(9, 1, 10), 0);
    // Going back from the first row lands on the last. A plain C++ remainder would give -1 here,
    // since it keeps the sign of the dividend.
    EXPECT_EQ(RowNavigator::Step(0, -1, 10), 9);
    EXPECT_EQ(RowNavigator::Step(1, 1, 3), 2);
    // Zero rows need their own answer, because wrapping by a remainder would divide by zero.
    EXPECT_EQ(RowNavigator::Step(0, 1, 0), 0);
    EXPECT_EQ(RowNavigator::Text(0, 10), "Строка 1 из 10");
    EXPECT_EQ(RowNavigator::Text(0, 0), "Таблица пуста");
}

TEST(GripDotsTest, DotsSnapToDevicePixelsAtEveryScale) {
    const struct {
        // The scale is device pixels per unit, and cx and cy are where the grip stands in units.
        double scale, cx, cy;
        // Expected values are in units relative to the grip: positions are rounded in device
        // pixels, then divided by the scale. At 10.3 across, the first dot falls at round(11.8) =
        // 12, which is 1.7 from the grip, and the second at 17, which is 6.7.
        GripDots::Dots dots;
    } cases[] = {
        // d = round(2.4) = 2; the first dot at round(1.5) = 2 (a tie goes to the even),
        // columns round(5) apart, rows round(4.5) = 4 apart.
        {1, 0, 0, {2, {2, 7}, {2, 6, 10}}},
        // d = round(3) = 3 device pixels, 2.4 units; columns round(6.25) = 6 and rows
        // round(5.625) = 6 device pixels apart.
        {1.25, 0, 0, {2.4, {1.6, 6.4}, {1.6, 6.4, 11.2}}},
        // d = round(4.8) = 5; the first dot at round(2.5) = 2, rows 9 apart.
        {2, 0, 0, {2.5, {1, 6}, {1, 5.5, 10}}},
        // Placed at 10.3 across: the dots still start on whole device pixels.
        {1, 10.3, 0, {2, {1.7, 6.7}, {2, 6, 10}}},
    };
    for (const auto& c : cases) {
        const GripDots::Dots dots = GripDots::Place(c.scale, c.cx, c.cy);
        EXPECT_DOUBLE_EQ(dots.Diameter, c.dots.Diameter) << c.scale;
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(dots.Left[i], c.dots.Left[i], 1e-9) << c.scale << " column " << i;
        // Positions are compared with a tolerance because results such as 12 - 10.3 are not exact
        // in floating point.
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(dots.Top[j], c.dots.Top[j], 1e-9) << c.scale << " row " << j;
    }
    // Without a usable scale the window's absence is assumed: scale 1.
    EXPECT_EQ(GripDots::Place(std::nan(""), 0, 0), GripDots::Place(1, 0, 0));
}

// Restoring is all or nothing: a list that does not fit the present blocks is dropped whole, not
// repaired. The repeated name shows why comparing lengths is not enough, as that list has three
// entries too.
TEST(LeftBlocksTest, ASavedOrderIsTakenOnlyWhenItNamesEachBlockOnce) {
    const std::vector<std::string> now = {"left.integrations", "left.variables", "left.layers"};
    const struct {
        const char* saved;
        std::optional<std::vector<std::string>> order;
    } cases[] = {
        {R"(["left.variables","left.integrations","left.layers"])",
         std::vector<std::string>{"left.variables", "left.integrations", "left.layers"}},
        {R"(["left.variables","left.integrations","left.shop"])", std::nullopt},
        {R"(["left.variables","left.integrations"])", std::nullopt},
        {R"(["left.variables","left.variables","left.layers"])", std::nullopt},
        {R"(["left.variables",7,"left.layers"])", std::nullopt},
        {R"({"left.variables":1})", std::nullopt},
    };
    for (const auto& c : cases) {
        const JsonValue saved = JsonReader::Parse(c.saved);
        EXPECT_EQ(LeftBlocks::Restore(&saved, now), c.order) << c.saved;
    }
    // A null pointer stands for no saved order and is answered like an unusable one.
    EXPECT_EQ(LeftBlocks::Restore(nullptr, now), std::nullopt);

    using Block = LeftBlocks::Block;
    // After the id come two flags: whether the block is open, and whether it has rows.
    const std::vector<Block> column = {{"left.integrations", true, true},
                                       {"left.variables", true, false},
                                       {"left.layers", true, true}};
    // The first header has nothing above it, so it gets no gap.
    EXPECT_EQ(LeftBlocks::HeaderTop(column, 0), 0);
    EXPECT_EQ(LeftBlocks::HeaderTop(column, 1), 10);
    // Under a variables block without rows, and under a folded one, no gap.
    EXPECT_EQ(LeftBlocks::HeaderTop(column, 2), 0);
    EXPECT_EQ(LeftBlocks::HeaderTop({{"left.integrations", false, true}, {"left.variables"}}, 1), 0);
    // The block above is open and has rows, yet the gap is 0, so those two flags alone do not earn
    // one.
    EXPECT_EQ(LeftBlocks::HeaderTop({{"left.layers", true, true}, {"left.variables"}}, 1), 0);
    // Only the variables block open: the band folds all; all folded: it opens all.
    EXPECT_FALSE(LeftBlocks::TitleBandOpens(false, true, false));
    EXPECT_TRUE(LeftBlocks::TitleBandOpens(false, false, false));
}

TEST(GtinColumnsTest, TheGtinColumnAndARowsGtin) {
    const struct {
        std::vector<std::string> columns;
        // The index counts from zero, and -1 means no GTIN column. Case and outer blanks are
        // ignored. "GTIN-14" is refused, so containing the letters is not enough.
        int32_t index;
    } heads[] = {
        {{"Артикул", "Код (GTIN)"}, 1},
        {{"Артикул", "  gtin  "}, 1},
        {{"гтин"}, 0},
        {{"GTIN-14", "Штрихкод"}, -1},
        {{}, -1},
    };
    for (const auto& c : heads)
        EXPECT_EQ(GtinColumns::TableGtinIndex(TableData::Make(c.columns, {}, {})), c.index)
            << (c.columns.empty() ? "" : c.columns.back());

    // The rows cover 13 digits, a short number, a full 14 digits, a value with a dash, an empty
    // cell, a padded number and a row with no cells at all.
    const TableData table = TableData::Make(
        {"GTIN"}, {{"4600000000008"}, {"123"}, {"04600000000008"}, {"460-1"}, {""}, {" 77 "}, {}},
        {2, 3, 4, 5, 6, 7, 8});
    // Values made only of digits are trimmed and filled with zeros on the left to 14: "123" gets
    // eleven zeros, " 77 " gets twelve. "460-1" is returned unchanged, and an empty or absent cell
    // stays empty instead of becoming fourteen zeros.
    const std::string gtins[] = {"04600000000008", "00000000000123", "04600000000008", "460-1",
                                 "", "00000000000077", ""};
    for (int32_t row = 0; row < 7; ++row)
        EXPECT_EQ(GtinColumns::RowGtin(table, row, 0), gtins[row]) << row;
    // A row past the end gives an empty string, not a read out of range.
    EXPECT_EQ(GtinColumns::RowGtin(table, 9, 0), "");
}

TEST(GtinColumnsTest, BoundColumnsAreTheUsedOnesAndTheGtinOfUsedCodes) {
    const JsonValue label = StrictJson::ParseDocument(R"({"id":"L","elements":[
        {"id":"t","kind":"text","text":"{Цена}"},
        {"id":"d","kind":"gs1DataMatrix","barcodeValue":"{Код}"}],
        "variables":[{"id":"1","name":"Цена","kind":"column","column":"Цена"},
                     {"id":"2","name":"Вес","kind":"column","column":"Вес"},
                     {"id":"3","name":"Нет","kind":"column","column":"Нет"},
                     {"id":"4","name":"Код","kind":"honestSign","gtin":"04600000000008"}]})");
    const TableData withGtin = TableData::Make({"Цена", "Вес", "GTIN"}, {}, {});
    const TableData without = TableData::Make({"Цена", "Вес"}, {}, {});
    // "Вес" is a field no element shows; "Нет" is not a column of the table.
    EXPECT_EQ(GtinColumns::BoundColumns(label, withGtin), (std::set<std::string>{"Цена", "GTIN"}));
    // The label still uses codes, but this table has no GTIN column, so nothing is added for them.
    EXPECT_EQ(GtinColumns::BoundColumns(label, without), (std::set<std::string>{"Цена"}));
    // The code field is declared but no element names it, so the GTIN column is not bound even
    // though the table has one.
    const JsonValue noCodes = StrictJson::ParseDocument(R"({"id":"L","elements":[
        {"id":"t","kind":"text","text":"{Цена}"}],
        "variables":[{"id":"1","name":"Цена","kind":"column","column":"Цена"},
                     {"id":"4","name":"Код","kind":"honestSign","gtin":"04600000000008"}]})");
    EXPECT_EQ(GtinColumns::BoundColumns(noCodes, withGtin), (std::set<std::string>{"Цена"}));
}

TEST(DaduzCodesTest, RowsListEachGtinOnceFilesFirst) {
    HonestFile a, b;
    a.Id = "fa";
    a.Keys = {{"A", {"A/1"}}};
    b.Id = "fb";
    b.Keys = {{"B", {"B/1", "B/2"}}};
    // GTIN "B" is in a file and on the label, "C" only on the label, and the third field has an
    // empty GTIN, which must give no row.
    const JsonValue label = StrictJson::ParseDocument(R"({"id":"L","elements":[
        {"id":"e1","kind":"gs1DataMatrix","barcodeValue":"{КБ}"},
        {"id":"e2","kind":"text","text":"{КЦ} и {КБ}"},
        {"id":"e3","kind":"text","text":"нет"}],
        "variables":[{"id":"1","name":"КБ","kind":"honestSign","gtin":"B"},
                     {"id":"2","name":"КЦ","kind":"honestSign","gtin":"C"},
                     {"id":"3","name":"КП","kind":"honestSign","gtin":""}]})");
    // Products are listed B first to show that their order does not matter: rows follow the files,
    // then the label's fields.
    std::vector<HonestProduct> products(2);
    // A product holds its two counts the other way round from a row: 5, 3 here comes out as 3, 5.
    products[0] = {"B", "Вода", 5, 3};
    // This placeholder name is not shown; the row is titled with the GTIN itself.
    products[1] = {"A", "Название не указано", 1, 1};
    EXPECT_EQ(DaduzCodes::Rows(label, {a, b}, products),
              (std::vector<DaduzCodes::Row>{{"A", "A", 1, 1}, {"B", "Вода", 3, 5}, {"C", "C", 0, 0}}));
    // A store that could not be read knows no product.
    EXPECT_EQ(DaduzCodes::Rows(label, {a}, {}),
              (std::vector<DaduzCodes::Row>{{"A", "A", 0, 0}, {"B", "B", 0, 0}, {"C", "C", 0, 0}}));
    // The key holds the GTIN, the first count and the title of each row. The second count is left
    // out, so a change in it alone keeps the key the same.
    EXPECT_EQ(DaduzCodes::KeyText({{"A", "A", 1, 1}, {"B", "Вода", 3, 5}}), "A:1:A,B:3:Вода");
    EXPECT_EQ(DaduzCodes::ObjectsUsingCodes(label, "B"), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(DaduzCodes::ObjectsUsingCodes(label, "Z"), std::vector<std::string>{});
    // Each mention counts, not each element: one in e1 and two in e2 make 3.
    EXPECT_EQ(DaduzCodes::UseCount(label), 3);
    // The row's GTIN: the table's, else the first field's that has one, else the rows'.
    EXPECT_EQ(DaduzCodes::RowGtinFor(label, std::string("T"), {}), "T");
    EXPECT_EQ(DaduzCodes::RowGtinFor(label, std::nullopt, {}), "B");
    const JsonValue bare = StrictJson::ParseDocument(R"({"id":"L"})");
    // A row with an empty GTIN is passed over, so the second row answers.
    EXPECT_EQ(DaduzCodes::RowGtinFor(bare, std::nullopt, {{"", "", 0, 0}, {"A", "A", 0, 0}}), "A");
    EXPECT_EQ(DaduzCodes::RowGtinFor(bare, std::nullopt, {}), std::nullopt);
}

TEST(DaduzCodesTest, TheCardCountsTheLabelsFilesAndTellsTheLatestLoad) {
    HonestFile earlier, first, second, order;
    earlier.Id = "earlier";
    first.Id = "f1";
    first.Loaded.Moment = PrintMoment::Of(2026, 3, 1, 10, 0, 0, 0);
    second.Id = "f2";
    second.Loaded.Moment = PrintMoment::Of(2026, 3, 2, 11, 30, 0, 0);
    order.Id = "order";
    order.Order = "42";
    order.Loaded.Moment = PrintMoment::Of(2026, 3, 9, 9, 0, 0, 0);
    ::setenv("TZ", "UTC", 1);
    // The time told is the latest among the files, here that of f2, and a file without a load time
    // does not prevent it. The free and total counts are passed in, not worked out from the files.
    EXPECT_EQ(DaduzCodes::CardLines({earlier, first, second}, {1001, 1512}),
              (std::vector<std::string>{"Обновлено\u00A002.03 в\u00A011:30",
                                        "Свободно 1\u00A0001 из 1\u00A0512"}));
    // Only the earlier codes: no load time to tell.
    EXPECT_EQ(DaduzCodes::CardLines({earlier}, {1, 2}), std::vector<std::string>{"Свободно 1 из 2"});
    // One file that can be read again is enough, even beside codes that have no load time.
    EXPECT_TRUE(DaduzCodes::HonestRefreshable({earlier, first}));
    // A file with an order number does not count as refreshable, although it has a load time.
    EXPECT_FALSE(DaduzCodes::HonestRefreshable({earlier, order}));
}

}  // namespace
}  // namespace daduz
