/*
 * Checks which groups of fields are offered for an element of a label, in what order and with what
 * captions. One label and one set of tables are shared by the cases, which vary the element, the
 * slot and whether tables are present, then compare the whole list of groups, so order counts as
 * much as content.
 */
#include "data/FieldPicks.h"

#include <gtest/gtest.h>

#include "core/json/StrictJson.h"
#include "data/FieldDrop.h"

namespace daduz {
namespace {

std::string Var(const std::string& rest) { return std::string(FieldDrop::kVariablePrefix) + rest; }

TEST(FieldPicksTest, GroupsFollowTheTablesTheSlotAndTheLabelsVariables) {
    const JsonValue label = StrictJson::ParseComposition(R"({"variables":[
        {"id":"c1","name":"Номер","kind":"counter"},
        {"id":"p1","name":"Дата","kind":"printDate"},
        {"id":"k1","name":"Цена","kind":"column","column":"Цена"},
        {"id":"c2","name":"Номер 2","kind":"counter"}]})");
    const JsonValue matrix = StrictJson::ParseComposition(R"({"id":"m","kind":"gs1DataMatrix"})");
    const JsonValue qr = StrictJson::ParseComposition(R"({"id":"q","kind":"qr"})");
    FieldPicks::Offer tables;
    tables.main = FieldPicks::Table{"goods", {"Артикул", "Цена", "Артикул", ""}};
    tables.joined = {{"stock", {"Остаток"}}, {"empty", {}}};
    tables.honest = {FieldPicks::Honest("04601234567893")};

    // The column variable k1 is left out. The label already has a printDate, so p1 stands where a
    // "new:" entry would; print time and best-before have none and get "new:" keys. Counters come
    // last.
    const FieldPicks::Group variables{
        "Переменные",
        {{Var("p1"), "Дата"}, {Var("new:printTime"), "Время печати"},
         {Var("new:bestBefore"), "Годен до"}, {Var("c1"), "Номер"}, {Var("c2"), "Номер 2"}}};
    // The repeated and the blank column name of the table are dropped: four names in, two picks
    // out.
    const FieldPicks::Group main{"goods", {{"Артикул", "Артикул"}, {"Цена", "Цена"}}};
    const FieldPicks::Group joined{"stock", {{"Остаток", "Остаток"}}};
    const FieldPicks::Group honest{
        "Честный знак", {{std::string(FieldDrop::kHonestPrefix) + "04601234567893", "Код маркировки"}}};
    const struct {
        const char* name;
        const JsonValue& element;
        const char* slot;
        const FieldPicks::Offer offer;
        std::vector<FieldPicks::Group> groups;
    } cases[] = {
        {"no table", qr, "text", {}, {variables}},
        {"tables, a QR value", qr, "barcodeValue", tables, {main, joined, variables}},
        {"a DataMatrix value", matrix, "barcodeValue", tables, {main, joined, honest, variables}},
        {"a DataMatrix's text", matrix, "text", tables, {main, joined, variables}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FieldPicks::Groups(label, c.element, c.slot, c.offer), c.groups);
    }
    EXPECT_EQ(FieldPicks::Honest("1", "Чай").text, "Код маркировки — Чай");
}

}  // namespace
}  // namespace daduz
