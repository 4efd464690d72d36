// What the data block lists for a label, worked out without a widget: the placeholder, the
// empty-sources box with its field buttons, source cards, joined columns under their own
// headers, missing columns last, the marking-code row and the canvas highlight.
#include "datapanel/DataPanelPlan.h"

#include <gtest/gtest.h>

#include "core/json/StrictJson.h"

namespace daduz {
namespace {

using Kind = DataPanelPlan::Kind;
using Read = DataPanelPlan::Read;

// One line per entry: its kind and what identifies it, for whole-list comparisons.
std::vector<std::string> Lines(const DataPanelPlan::Plan& plan) {
    // The order of the plan is kept, so comparing the whole list also catches an entry that is
    // extra, lost or out of place. Note, Selected, Secret and Tip are not in the lines; tests that
    // need them look at the entry itself.
    std::vector<std::string> out;
    for (const DataPanelPlan::Entry& e : plan.Entries) {
        // There is no default case: an entry of a kind not named here would add no line and drop
        // out of the comparison unseen, so a new kind needs its own case.
        switch (e.Type) {
        case Kind::Placeholder: out.push_back("placeholder"); break;
        case Kind::EmptySources: out.push_back("empty"); break;
        case Kind::FieldButton: out.push_back("button " + e.Id + " " + e.Title); break;
        case Kind::Source: out.push_back("source " + e.Id); break;
        case Kind::Codes: out.push_back("codes"); break;
        case Kind::FieldsHeader: out.push_back("fields"); break;
        case Kind::Group: out.push_back("group " + e.Id); break;
        case Kind::Hint: out.push_back("hint " + e.Title); break;
        case Kind::Reading: out.push_back("reading"); break;
        case Kind::Field:
            // An absent value and an empty one must read differently: a column the table lacks
            // gives "<missing>", an empty cell gives nothing after the "=".
            out.push_back("field " + e.Title + "=" + e.Value.value_or("<missing>") + " uses " +
                          std::to_string(e.Uses));
            break;
        }
    }
    return out;
}

// Only the id reaches the expected lists; the title and the card's line are filler there.
DataPanelPlan::Source Source(const std::string& id, const std::string& title) {
    DataPanelPlan::Source s;
    s.Id = id;
    s.Icon = "source-file";
    s.Card = {title, {"2 строки · обновлено в 09:00"}};
    return s;
}

// The uses in the expected lists are counted from these elements: "t" and "u" name three columns
// once each, and "d" names the marking code once. Inputs keep a pointer to the label, so it has to
// outlive each Build.
const JsonValue kLabel = StrictJson::ParseDocument(R"({"id":"L","elements":[
    {"id":"t","kind":"text","text":"{Артикул} {Остаток}"},
    {"id":"u","kind":"text","text":"{Нет} {Дата}"},
    {"id":"d","kind":"gs1DataMatrix","barcodeValue":"{ЧЗ}"}],
    "variables":[{"id":"1","name":"Артикул","kind":"column","column":"Артикул"},
                 {"id":"2","name":"Остаток","kind":"column","column":"Остаток"},
                 {"id":"3","name":"Нет","kind":"column","column":"Нет"},
                 {"id":"4","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"},
                 {"id":"5","name":"ЧЗ","kind":"honestSign","gtin":"04600000000008"}]})");

TEST(DataPanelPlanTest, WithoutALabelThePlaceholderAlone) {
    DataPanelPlan::Inputs in;
    EXPECT_EQ(Lines(DataPanelPlan::Build(in)), std::vector<std::string>{"placeholder"});
}

TEST(DataPanelPlanTest, ALabelWithoutSourcesOffersItsFieldsAsButtonsAndNoFieldList) {
    // The buttons come from the variables, as no element uses them. The print date gets none,
    // while the marking code gets one even with an empty gtin.
    const JsonValue label = StrictJson::ParseDocument(R"({"id":"L","elements":[],
        "variables":[{"id":"c1","name":"Цена","kind":"column","column":"Цена"},
                     {"id":"d1","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"},
                     {"id":"h1","name":"Код","kind":"honestSign","gtin":""}]})");
    DataPanelPlan::Inputs in;
    in.Label = &label;
    EXPECT_EQ(Lines(DataPanelPlan::Build(in)),
              (std::vector<std::string>{"empty", "button c1 Цена", "button h1 Код"}));
}

TEST(DataPanelPlanTest, JoinedColumnsStandUnderTheirOwnHeaderAndMissingOnesLast) {
    // "Артикул" stands twice and the second row has three cells for five columns. The row's value
    // "A-2" therefore shows that the first column of a name is the one read.
    const TableData joined =
        TableData::Make({"Артикул", "Цена", "Остаток", "Артикул", "GTIN"},
                        {{"A-1", "10", "5", "x", "4600000000008"}, {"A-2", "20\nруб", "7\r\nшт"}},
                        {2, 3});
    // Maps a column to the id of the extra source it came from. "Остаток" moves under "group b"; a
    // column without an entry here stays with the main source.
    const std::map<std::string, std::string> joinMap = {{"Остаток", "b"}};
    DataPanelPlan::Inputs in;
    in.Label = &kLabel;
    in.Main = Source("a", "Цены");
    in.Extras = {Source("b", "Склад")};
    in.Table = Read::Ready;
    in.Joined = &joined;
    in.JoinMap = &joinMap;
    // Counted from zero, so this is the "A-2" row.
    in.Row = 1;
    in.CodeRows = {{"04600000000008", "Вода", 3, 5}};
    // Knows a code for one product only, so a wrong or unpadded GTIN would show up as a row
    // without a code.
    in.Sample = [](const std::string& gtin) -> std::optional<std::string> {
        return gtin == "04600000000008" ? std::optional<std::string>("010460000000000821S1") : std::nullopt;
    };
    in.ColumnNotes = {{"Цена", true}};
    in.HighlightedField = "Остаток";
    const DataPanelPlan::Plan plan = DataPanelPlan::Build(in);
    // Row 2 shows its own cells: a line break is a space (Excel's CR LF too), and a short
    // row's end is empty;
    // its GTIN cell is empty too, so the code row has no product and shows "—".
    EXPECT_EQ(Lines(plan), (std::vector<std::string>{
                               "source a", "source b", "fields", "group a",
                               "field Артикул=A-2 uses 1", "field Цена=20 руб uses 0",
                               "field GTIN= uses 0", "group b", "field Остаток=7 шт uses 1",
                               "field Нет=<missing> uses 1", "group codes.byrow",
                               "field Код маркировки=— uses 1"}));
    // Columns keep the table's order with the repeated name dropped, so "Остаток" precedes "GTIN"
    // here although its group is listed later. The missing "Нет" is not among them.
    EXPECT_EQ(plan.Columns, (std::vector<std::string>{"Артикул", "Цена", "Остаток", "GTIN"}));
    // Indexes count the headers too: 0 and 1 are the sources, 2 the fields header, 3 "group a", so
    // 5 is "Цена", 8 "Остаток" and 9 "Нет".
    EXPECT_EQ(plan.Entries[5].Note, true);
    EXPECT_EQ(plan.Entries[8].Selected, true);
    EXPECT_EQ(plan.Entries[9].Tip, "Поля нет в источнике данных. Выберите другое поле.");
    // With no product in the row, nothing follows the colon. The leading \x01 byte ends at the
    // "h", which is not a hex digit.
    EXPECT_EQ(plan.Entries.back().Id, "\x01honest:");
    EXPECT_FALSE(plan.Entries.back().Secret);
    EXPECT_EQ(plan.Highlight, std::set<std::string>{"t"});

    // Row 1's GTIN (13 digits, padded) finds the product's first free code.
    in.Row = 0;
    // A code row is highlighted by its own id, not by a column name, and that selects the element
    // "d", whose barcode holds the marking code.
    in.HighlightedField = DataPanelPlan::HonestRow("04600000000008");
    const DataPanelPlan::Plan first = DataPanelPlan::Build(in);
    const DataPanelPlan::Entry& codes = first.Entries.back();
    EXPECT_EQ(codes.Id, "\x01honest:04600000000008");
    EXPECT_EQ(codes.Value, "010460000000000821S1");
    // The flag goes with a real code; the dash shown for the row without a product was not secret.
    EXPECT_TRUE(codes.Secret);
    EXPECT_TRUE(codes.Selected);
    EXPECT_EQ(first.Highlight, std::set<std::string>{"d"});
}

TEST(DataPanelPlanTest, AnUnreadableOrPendingTableStandsInForItsFields) {
    const TableData empty = TableData::Make({"Артикул"}, {}, {});
    DataPanelPlan::Inputs in;
    in.Label = &kLabel;
    in.Main = Source("a", "Цены");
    // The codes card depends on more than CodeRows: the joined test sets those alone and gets the
    // code row but no "codes" line.
    in.HasCodeFiles = true;
    in.CodeLines = {"Свободно 0 из 0"};
    in.CodeRows = {{"04600000000008", "04600000000008", 0, 0}};
    in.Table = Read::Failed;
    // After a failed read the label's own columns are listed as missing, in the order of its
    // variables. The print date is no column and is left out.
    EXPECT_EQ(Lines(DataPanelPlan::Build(in)),
              (std::vector<std::string>{
                  "source a", "codes", "fields", "group a",
                  "hint Не удалось прочитать источник. Нажмите «+» и подключите его заново.",
                  "field Артикул=<missing> uses 1", "field Остаток=<missing> uses 1",
                  "field Нет=<missing> uses 1", "group codes.byrow",
                  "field Код маркировки=— uses 1"}));
    // While the read is pending no column can be called missing yet, so one "reading" line
    // replaces the fields; the code row stays.
    in.Table = Read::Pending;
    EXPECT_EQ(Lines(DataPanelPlan::Build(in)),
              (std::vector<std::string>{"source a", "codes", "fields", "group a", "reading",
                                        "group codes.byrow", "field Код маркировки=— uses 1"}));
    // No rows: the fields are listed with empty values.
    in.Table = Read::Ready;
    in.Joined = &empty;
    EXPECT_EQ(Lines(DataPanelPlan::Build(in))[4], "field Артикул= uses 1");
}

TEST(DataPanelPlanTest, ATableTextIsShownPlainAndCut) {
    const std::string control = "A\u202Eb\x07";
    const TableData table = TableData::Make({control}, {{std::string(10'000, 'x') + "\x1B"}}, {2});
    // Without elements or variables nothing follows the table's single column, which makes it the
    // last entry.
    const JsonValue label = StrictJson::ParseDocument(R"({"id":"L"})");
    DataPanelPlan::Inputs in;
    in.Label = &label;
    in.Main = Source("a", "Цены");
    in.Table = Read::Ready;
    in.Joined = &table;
    const DataPanelPlan::Plan plan = DataPanelPlan::Build(in);
    const DataPanelPlan::Entry& field = plan.Entries.back();
    // The id keeps the raw name so that it still matches the column; only the title has each
    // control character replaced.
    EXPECT_EQ(field.Id, control);
    EXPECT_EQ(field.Title, "A\uFFFDb\uFFFD");
    // The cut falls at 1024 characters and the ellipsis is added on top, so the escape at the end
    // of the text is never reached.
    EXPECT_EQ(field.Value, std::string(1024, 'x') + "…");
}

}  // namespace
}  // namespace daduz
