// The data card of one selected element as worked out from the label, its table and the code
// store's view: tags, pager, source paragraph or problem, printed value, code parts, verdict;
// the binding menu's tables and codes; the tag colours.
#include <gtest/gtest.h>

#include "core/base/FileBytes.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "data/TableData.h"
#include "datapanel/DataCardPlan.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {
namespace {

constexpr const char* kLabel = R"({"id":"d","elements":[
  {"id":"t1","kind":"text","text":"Арт. {Артикул}"},
  {"id":"t2","kind":"text","text":"Годен: {Дата}"},
  {"id":"t3","kind":"text","text":"Без полей"},
  {"id":"b1","kind":"code128","barcodeValue":"{Артикул}"},
  {"id":"b2","kind":"ean13","barcodeValue":"{Артикул}"},
  {"id":"m1","kind":"gs1DataMatrix","barcodeValue":"{КМ}"},
  {"id":"r1","kind":"rectangle"}],
 "variables":[
  {"id":"v1","name":"Артикул","kind":"column","column":"Артикул","sample":"A-0"},
  {"id":"v2","name":"КМ","kind":"honestSign","gtin":"04600000000008"},
  {"id":"v3","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"}]})";

const std::string kCode = "0104600000000008215abcdefghijkl\x1D" "93dGVz";

TableData Prices() {
    return TableData::Make({"Артикул", "Цена"}, {{"A-1", "100"}, {"A-2", "120"}, {"A-3", "130"}}, {2, 3, 4});
}

// The barcodes take every other member from the shipped label's code128, as the editor
// writes them.
JsonValue Label(const char* text) {
    JsonValue label = JsonReader::Parse(text);
    const JsonValue shipped =
        JsonReader::Parse(FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", 1 << 24));
    const JsonValue* code128 = nullptr;
    for (const JsonValue& e : shipped.Find("elements")->Items())
        if (e.Find("kind")->AsString() == "code128")
            code128 = &e;
    for (JsonValue& e : label.Find("elements")->Items()) {
        if (!e.Find("barcodeValue"))
            continue;
        JsonValue full = *code128;
        for (const char* key : {"id", "kind", "barcodeValue"})
            full.Set(key, *e.Find(key));
        e = full;
    }
    return label;
}

struct Fixture {
    JsonValue label = Label(kLabel);
    TableData table = Prices();
    DataCardPlan::Inputs In(const std::string& element, bool withTable = true) {
        DataCardPlan::Inputs in;
        in.Document = &label;
        in.ElementId = element;
        in.HasSource = withTable;
        in.Table = withTable ? &table : nullptr;
        in.SourceName = "Цены";
        in.Moment = PrintMoment{2025, 3, 14, 10, 0, 0, 180};
        return in;
    }
};

TEST(DataCardPlanTest, ColumnFieldOfTheTableOnEachRow) {
    Fixture f;
    DataCardPlan::Inputs in = f.In("t1");
    std::optional<DataCardPlan::Card> card = DataCardPlan::Build(in);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->Slot, "text");
    ASSERT_EQ(card->Tags.size(), 1u);
    EXPECT_EQ(card->Tags[0], (DataCardPlan::Tag{"v1", "column", "Артикул", "source-file", false, false}));
    EXPECT_EQ(card->Source.Text, (DataCards::Paragraph{{"Поле «Артикул» из ", false}, {"Цены", true}, {", строка 1.", false}}));
    EXPECT_EQ(card->Value, "Арт. A-1");
    EXPECT_EQ(card->Pager, "Строка 1 из 3 · A-1");
    EXPECT_FALSE(card->Check);  // a text has no verdict

    // The pager wraps: from the first row to the last and back.
    in.Row = static_cast<int32_t>(DataCards::Step(0, -1, card->Rows));
    card = DataCardPlan::Build(in);
    EXPECT_EQ(card->Pager, "Строка 3 из 3 · A-3");
    EXPECT_EQ(card->Value, "Арт. A-3");
    EXPECT_EQ(DataCards::Step(in.Row, 1, card->Rows), 0);

    // A barcode on the same column: encoded, or refused with the row named.
    in = f.In("b1");
    card = DataCardPlan::Build(in);
    EXPECT_EQ(card->Value, "A-1");
    EXPECT_EQ(card->AddTip, "Вставить поле: дату, счётчик, «годен до», столбец, код «Честного знака»");
    ASSERT_TRUE(card->Check);
    EXPECT_EQ(*card->Check, (DataCardPlan::Verdict{true, "Проверка пройдена: " + BarcodePolicy::Title("code128") + "."})) << card->Check->Text;
    EXPECT_FALSE(card->Parts);
    card = DataCardPlan::Build(f.In("b2"));
    ASSERT_TRUE(card->Check);
    EXPECT_FALSE(card->Check->Passed);
    EXPECT_EQ(card->Check->Text.rfind("Строка 1: ", 0), 0u) << card->Check->Text;
}

TEST(DataCardPlanTest, ColumnProblemsStopPrinting) {
    Fixture f;
    const TableData without = TableData::Make({"Цена"}, {{"100"}}, {2});
    const struct {
        const char* name;
        bool source;
        const TableData* table;
        std::string problem;
    } cases[] = {
        {"no source", false, nullptr, "нет источника с полем «Артикул». Подключите источник данных"},
        {"unreadable", true, nullptr, "не удалось прочитать источник «Цены». Подключите его заново"},
        {"missing column", true, &without, "в источнике «Цены» нет столбца «Артикул». Выберите другой столбец"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataCardPlan::Inputs in = f.In("t1");
        in.HasSource = c.source;
        in.Table = c.table;
        const std::optional<DataCardPlan::Card> card = DataCardPlan::Build(in);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->Source.Problem, c.problem);
        EXPECT_EQ(DataCards::Unavailable(card->Source.Problem), "Печать недоступна: " + c.problem + ".");
        EXPECT_FALSE(card->Value);
        EXPECT_TRUE(card->Tags[0].Missing);  // drawn in the error colours
        EXPECT_EQ(card->Tags[0].Icon, c.source ? "source-file" : "source-file");
    }
}

TEST(DataCardPlanTest, MarkingCodeFreeOrNone) {
    Fixture f;
    DataCardPlan::Inputs in = f.In("m1", false);
    std::optional<DataCardPlan::Card> card = DataCardPlan::Build(in);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->Tags[0].Icon, "source-honest");
    EXPECT_EQ(DataCards::Unavailable(card->Source.Problem),
              "Печать недоступна: нет свободных кодов для товара 04600000000008.");

    in.Codes = {{"04600000000008", "Чай", 3, 3}};
    in.FirstFree = {{"04600000000008", kCode}};
    card = DataCardPlan::Build(in);
    EXPECT_EQ(card->Source.Text, (DataCards::Paragraph{{"Коды «Честного знака» товара «", false}, {"Чай", true},
                                                       {"». Свободно: ", false}, {"3", true}, {" из 3.", false}}));
    EXPECT_EQ(card->Value, "0104600000000008215abcdefghijkl␝93dGVz");
    ASSERT_TRUE(card->Parts);
    ASSERT_EQ(card->Parts->size(), 3u);
    EXPECT_EQ((*card->Parts)[0], (DataCards::CodePart{"(01)", "Код товара (GTIN)", "14 цифр"}));
    ASSERT_TRUE(card->Check);
    EXPECT_EQ(card->Check->Text, "Проверка пройдена: " + BarcodePolicy::Title("gs1DataMatrix") + ", 38 знаков.");

    // Without a free code the value is a sample of the GTIN; the store's products name it
    // when the label's summary has no entry.
    in.Codes.clear();
    in.FirstFree.clear();
    in.Products = {{"04600000000008", "Кефир", 5, 2}};
    card = DataCardPlan::Build(in);
    EXPECT_EQ(card->Source.Text[1].Text, "Кефир");
    EXPECT_EQ(card->Value, DataCards::Shown(DocumentFields::HonestSample("04600000000008")));
}

// While the table or the code store is read, the card knows neither the source, the value
// nor a verdict: it says what it waits for, and no tag is drawn as missing.
TEST(DataCardPlanTest, NothingIsJudgedWhileItsDataIsRead) {
    Fixture f;
    const struct {
        const char* name;
        const char* element;
        bool tableLoading;
        bool codesLoading;
        std::optional<std::string> loading;
    } cases[] = {
        {"column while the table is read", "b1", true, false, "Таблица читается…"},
        {"code while the store loads", "m1", false, true, "Загрузка кодов"},
        {"code while the table gives its GTIN", "m1", true, false, "Таблица читается…"},
        {"column while only the store loads", "b1", false, true, std::nullopt},
        {"date while the table is read", "t2", true, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataCardPlan::Inputs in = f.In(c.element, !c.tableLoading);
        in.HasSource = true;
        in.TableLoading = c.tableLoading;
        in.CodesLoading = c.codesLoading;
        const std::optional<DataCardPlan::Card> card = DataCardPlan::Build(in);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->Loading, c.loading);
        ASSERT_FALSE(card->Tags.empty());
        EXPECT_FALSE(card->Tags[0].Missing);
        if (c.loading) {
            EXPECT_TRUE(card->Source.Problem.empty()) << card->Source.Problem;
            EXPECT_FALSE(card->Value);
            EXPECT_FALSE(card->Check);
            EXPECT_FALSE(card->Pager);
        } else {
            EXPECT_TRUE(card->Value);
        }
    }
}

TEST(DataCardPlanTest, OtherFieldsAndElementsWithoutACard) {
    Fixture f;
    std::optional<DataCardPlan::Card> card = DataCardPlan::Build(f.In("t2"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->Source.Text, (DataCards::Paragraph{{"Поле «Дата»: 14.03.2025. Значение ставится при печати.", false}}));
    EXPECT_TRUE(card->Tags[0].Plain);
    EXPECT_EQ(card->Tags[0].Icon, "");
    EXPECT_FALSE(card->Pager);  // no column used
    EXPECT_EQ(card->Value, "Годен: 14.03.2025");

    card = DataCardPlan::Build(f.In("t3"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->Tags.empty());
    EXPECT_TRUE(card->Source.Text.empty());
    EXPECT_FALSE(card->Value);
    EXPECT_EQ(card->AddTip, "Вставить поле: дату, счётчик, «годен до», столбец");

    EXPECT_FALSE(DataCardPlan::Build(f.In("r1")));    // no slot
    EXPECT_FALSE(DataCardPlan::Build(f.In("gone")));  // deleted meanwhile
}

// Names and cells from a table are shown plain and cut; a short GTIN and a code that does not
// parse each get their text.
TEST(DataCardPlanTest, HostileCellsNamesAndCodes) {
    Fixture f;
    const std::string column = "Арт\x01\xE2\x80\xAE" "икул";
    JsonValue label = Label(R"({"id":"d","elements":[{"id":"t","kind":"text","text":"{F}"},
        {"id":"m","kind":"gs1DataMatrix","barcodeValue":"{K}"}],"variables":[
        {"id":"v","name":"F","kind":"column","column":"x"},{"id":"k","name":"K","kind":"honestSign","gtin":"4600000000008"}]})");
    label.Find("variables")->Items()[0].Set("column", JsonValue::String(column));
    const TableData table = TableData::Make({column}, {{std::string(10'000, 'W')}}, {2});
    DataCardPlan::Inputs in = f.In("t");
    in.Document = &label;
    in.Table = &table;
    in.SourceName = std::string(400, 'S');
    const std::string before = JsonWriter::Compact(label);
    std::optional<DataCardPlan::Card> card = DataCardPlan::Build(in);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->Source.Text.size(), 3u);
    EXPECT_EQ(card->Source.Text[0].Text.find('\x01'), std::string::npos);
    EXPECT_EQ(card->Source.Text[0].Text.find("\xE2\x80\xAE"), std::string::npos);
    EXPECT_LT(card->Pager->size(), 10'000u);
    EXPECT_EQ(card->Value->size(), 10'000u);  // the value box wraps the whole value

    in.ElementId = "m";
    in.Table = nullptr;
    in.HasSource = false;
    in.FirstFree = {{"4600000000008", "not a code"}};
    in.Codes = {{"4600000000008", "Чай", 1, 1}};
    // A store entry that is no marking code cannot be printed: the card ends with why.
    card = DataCardPlan::Build(in);
    EXPECT_FALSE(card->Value);
    EXPECT_EQ(card->Failure.rfind("Печать недоступна: ", 0), 0u) << card->Failure;
    EXPECT_EQ(card->Failure.back(), '.');
    EXPECT_EQ(JsonWriter::Compact(label), before);
}

TEST(DataCardPlanTest, MenuOffersTablesAndCodes) {
    Fixture f;
    const TableData joined =
        TableData::Make({"Артикул", "GTIN", "Вес"}, {{"A-1", "4600000000008", "1"}, {"A-2", "", "2"}}, {2, 3});
    DataCardPlan::Inputs in = f.In("m1");
    in.Table = &joined;
    in.JoinMap = {{"Вес", "s2"}};
    in.SetNames = {{"s2", "Склад"}};
    const FieldPicks::Offer offer = DataCardPlan::MenuOffer(in, {"s2"});
    ASSERT_TRUE(offer.main);
    EXPECT_EQ(offer.main->title, "Цены");
    EXPECT_EQ(offer.main->columns, (std::vector<std::string>{"Артикул", "GTIN"}));
    ASSERT_EQ(offer.joined.size(), 1u);
    EXPECT_EQ(offer.joined[0].title, "Склад");
    EXPECT_EQ(offer.joined[0].columns, std::vector<std::string>{"Вес"});
    // A GTIN column with rows: the row's code alone.
    EXPECT_EQ(offer.honest, std::vector<FieldPicks::Item>{FieldPicks::Honest("04600000000008")});

    // Without one: the label's products, at most 20.
    in.Table = nullptr;
    in.HasSource = false;
    for (int i = 0; i < 25; ++i)
        in.Codes.push_back({"046000000000" + std::to_string(10 + i), "Товар " + std::to_string(i), 1, 1});
    const FieldPicks::Offer codes = DataCardPlan::MenuOffer(in, {});
    EXPECT_FALSE(codes.main);
    ASSERT_EQ(codes.honest.size(), 20u);
    EXPECT_EQ(codes.honest[0].text, "Код маркировки — Товар 0");

    // The group of codes only for a GS1 DataMatrix's value.
    const struct {
        const char* element;
        bool honest;
    } cases[] = {{"t1", false}, {"b1", false}, {"m1", true}};
    for (const auto& c : cases) {
        const JsonValue* element = DataCardPlan::Element(f.label, c.element);
        const auto groups = FieldPicks::Groups(f.label, *element, DocumentFields::Slot(*element).value(), codes);
        const bool has = std::any_of(groups.begin(), groups.end(), [](const auto& g) { return g.title == "Честный знак"; });
        EXPECT_EQ(has, c.honest) << c.element;
    }
}

// The tag colours are design tokens (their Light and Dark values are checked with the
// other tokens): the error ones for a missing column.
TEST(DataCardPlanTest, TagColoursByState) {
    EXPECT_STREQ(DataCardPlan::TagBack(false), "TagBack");
    EXPECT_STREQ(DataCardPlan::TagInk(false), "TagInk");
    EXPECT_STREQ(DataCardPlan::TagBack(true), "ErrorBack");
    EXPECT_STREQ(DataCardPlan::TagInk(true), "ErrorText");
}

}  // namespace
}  // namespace daduz
