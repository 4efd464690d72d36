// Ready templates without a toolkit: the eight built-ins, size keys and texts, sections and
// size groups, the card layout, the categories file and the save matching.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TemplatesTestSupport.h"
#include "authoring/BuiltInTables.h"
#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "templates/ReadyTemplates.h"

namespace daduz {
namespace {

using test::ErrorOf;
using test::Parse;
using test::Slurp;
namespace fs = std::filesystem;

// Builds the vector from the table's iterator range, so each row converts to ReadyTemplates::Goods
// on the way. A sample type that stops converting breaks the build here rather than in a test.
std::vector<ReadyTemplates::Goods> Goods() {
    const std::vector<SampleGoods>& table = BuiltInTables::SampleGoodsList();
    return {table.begin(), table.end()};
}

// The record must hold a document, because the result of Find is dereferenced unchecked. The
// reference points into the record and is valid as long as that record lives and keeps its
// document.
const JsonValue& Document(const JsonValue& record) {
    return *record.Find("document");
}

// Collects elements in document order. The pointers lead into the record's own array, so the
// record must outlive the result and its elements must not be added or removed meanwhile.
std::vector<const JsonValue*> Kind(const JsonValue& record, const std::string& kind) {
    std::vector<const JsonValue*> found;
    for (const JsonValue& e : Document(record).Find("elements")->Items())
        if (ValueRules::S(e, "kind") == kind)
            found.push_back(&e);
    return found;
}

// With text left null any element of that name will do; otherwise name and text must match on the
// same element, not on two different ones.
bool HasTextNamed(const JsonValue& record, const std::string& name, const char* text = nullptr) {
    for (const JsonValue* e : Kind(record, "text"))
        if (ValueRules::S(*e, "name") == name && (!text || ValueRules::S(*e, "text") == text))
            return true;
    return false;
}

// Overwrites the id with a known one, so that tests can compare ids and banners against literals.
// The default size is 58 by 40 mm.
JsonValue Own(const std::string& name, const std::string& id, double w = 58, double h = 40) {
    JsonValue record = test::OwnThermal(name, true, w, h);
    record.Set("id", JsonValue::String(id));
    return record;
}

// The fixture adds nothing and gives the suite a name. Tests that need no fixture use plain TEST
// under ReadyTemplatesTest, since GoogleTest does not let TEST and TEST_F share one suite name.
class ReadyTest : public test::TemplatesTest {};

TEST_F(ReadyTest, BuiltinsCarryTheirFieldsElementsAndSamplesAndPassValidation) {
    const std::vector<JsonValue> first = ReadyTemplates::BuildBuiltins(Goods());
    // An assertion, not an expectation: the checks below index up to first[7] and must not run on
    // a shorter list.
    ASSERT_EQ(first.size(), 8u);
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        // The ids are fixed, the last digit being the position from 1: the first template ends in
        // 900001, the eighth in 900008. The digit fills the twelfth place of the last group, so
        // this expression works for up to nine templates.
        EXPECT_EQ(ReadyTemplates::Id(first[i]),
                  "6c1f3a52-0e4b-4f55-9b1a-1a0c5e90000" + std::to_string(i + 1));
        EXPECT_EQ(ValueRules::S(first[i], "section"), "ready");
        EXPECT_EQ(ValueRules::S(Document(first[i]), "title"), ReadyTemplates::Name(first[i]));
        EXPECT_NO_THROW(DocumentsHost::ValidateDocument(Document(first[i])));
        // Text elements must have no frameAuto key at all, while shrinkToFit must be present, as
        // its value is read without a null check.
        for (const JsonValue* e : Kind(first[i], "text")) {
            EXPECT_EQ(e->Find("frameAuto"), nullptr);
            EXPECT_TRUE(e->Find("shrinkToFit")->AsBool());
        }
    }
    // Fresh ids on every build; the same records otherwise.
    const std::vector<JsonValue> second = ReadyTemplates::BuildBuiltins(Goods());
    // Variable ids are what differs between builds, as the record ids were pinned to constants
    // above. The first variable of the first template is taken as the sample.
    EXPECT_NE(ValueRules::S(Document(first[0]).Find("variables")->Items()[0], "id"),
              ValueRules::S(Document(second[0]).Find("variables")->Items()[0], "id"));

    const JsonValue& marked = first[1];
    const auto& variables = Document(marked).Find("variables")->Items();
    ASSERT_EQ(variables.size(), 8u);
    // The first seven variables are columns filled from the sample goods; the eighth, at index 7,
    // is the marking code, checked apart by its name and GTIN.
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(ValueRules::S(variables[i], "kind"), "column");
    EXPECT_EQ(ValueRules::S(variables[0], "sample"), "Носки хлопковые, 3 пары");
    EXPECT_EQ(ValueRules::S(variables[7], "name"), "Код Честного знака");
    EXPECT_EQ(ValueRules::S(variables[7], "gtin"), "04601234567855");
    EXPECT_EQ(Kind(marked, "gs1DataMatrix").size(), 1u);
    EXPECT_EQ(ValueRules::S(*Kind(marked, "gs1DataMatrix")[0], "name"), "Код маркировки");

    // The index is streamed into the message because the SCOPED_TRACE of the loop above ended with
    // that loop.
    for (size_t i : {0u, 3u, 5u})
        EXPECT_TRUE(HasTextNamed(first[i], "Цвет · Размер")) << i;
    // The element is named after the field without braces, while its text keeps the braces that
    // mark the place of the value.
    for (size_t i : {2u, 6u})
        EXPECT_TRUE(HasTextNamed(first[i], "Артикул", "{Артикул}")) << i;
    EXPECT_TRUE(HasTextNamed(first[7], "Цена", "{Цена} ₽"));
    const ReadyTemplates::Size tag = ReadyTemplates::TemplateSize(first[7]);
    EXPECT_EQ(tag.Width, 58);
    EXPECT_EQ(tag.Height, 30);
}

TEST(ReadyTemplatesTest, TextNamesJoinTheFieldsInBraces) {
    // Once a text holds a field, its literal parts are dropped: \"Цвет: {Цвет} · Размер:
    // {Размер}\" leaves the two field names, joined by \" · \". A text without fields is its own
    // name, and empty braces do not count as a field.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Цвет: {Цвет} · Размер: {Размер}", "Цвет · Размер"},
        {"{Цена} ₽", "Цена"},
        {"Без полей", "Без полей"},
        {"{}", "{}"},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(ReadyTemplates::TextName(text), name) << text;
}

TEST(ReadyTemplatesTest, SizeKeysAndTextsRoundAsReadersExpect) {
    // The key puts the longer side first and rounds: 30 by 58.004 becomes 58x30, while the 42.3 of
    // the next check keeps its decimal.
    EXPECT_EQ(ReadyTemplates::SizeKey(30, 58.004), "size:58x30");
    EXPECT_EQ(ReadyTemplates::SizeKey(105, 42.3), "size:105x42.3");
    // A label turned on its side falls into the same size group, which is why the key ignores the
    // order of the sides.
    EXPECT_EQ(ReadyTemplates::SizeKey(40, 58), ReadyTemplates::SizeKey(58, 40));
    // Sizes come in millimetres and are shown with a decimal comma, at most two decimals here and
    // no trailing zeros. For inches 58 / 25.4 = 2.283 gives 2,28 and 40 / 25.4 = 1.575 gives 1,57.
    // A unit that is not known, such as pt, falls back to millimetres.
    const struct {
        const char* Unit;
        double W, H;
        const char* Text;
    } cases[] = {
        {"mm", 58, 40, "58 × 40 мм"},   {"cm", 58, 40, "5,8 × 4 см"},
        {"in", 58, 40, "2,28 × 1,57 in"}, {"in", 25.4, 12.7, "1 × 0,5 in"},
        {"pt", 43, 25, "43 × 25 мм"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadyTemplates::SizeInUnits(c.Unit, c.W, c.H), c.Text) << c.Unit;
}

TEST_F(ReadyTest, AFreshProfileShowsTheBuiltinsInTheirSectionsAndSizeGroups) {
    const std::vector<JsonValue> all = ReadyTemplates::BuildBuiltins(Goods());
    // The set holds the ids of favorite templates. Left empty, it makes the favorites section
    // count 0 while the other sections are not affected.
    const std::set<std::string> none;
    EXPECT_EQ(ReadyTemplates::Count(all, "all", none), 8u);
    EXPECT_EQ(ReadyTemplates::Count(all, "favorites", none), 0u);
    EXPECT_EQ(ReadyTemplates::Count(all, "ready", none), 8u);
    EXPECT_EQ(ReadyTemplates::Count(all, "mine", none), 0u);
    std::vector<std::pair<std::string, size_t>> rows;
    for (const ReadyTemplates::Group& g : ReadyTemplates::Groups(all))
        rows.emplace_back(ReadyTemplates::SizeInUnits("mm", g.Width, g.Height), g.Count);
    // The group with the most templates comes first; the three groups with one template each
    // follow from the smaller size to the larger. The counts 3 + 2 + 1 + 1 + 1 add up to the eight
    // built-ins, so no template is lost or counted twice.
    const std::vector<std::pair<std::string, size_t>> expected = {
        {"58 × 40 мм", 3}, {"43 × 25 мм", 2}, {"58 × 30 мм", 1}, {"58 × 60 мм", 1}, {"75 × 120 мм", 1}};
    EXPECT_EQ(rows, expected);

    // Names only are searched, ignoring letter case; notes are not.
    EXPECT_EQ(ReadyTemplates::Shown(all, "all", "  ЦЕННИК ", none).size(), 1u);
    EXPECT_TRUE(ReadyTemplates::Shown(all, "all", "Ozon", none).empty());
    EXPECT_EQ(ReadyTemplates::Shown(all, "size:43x25", "", none).size(), 2u);
    EXPECT_EQ(ReadyTemplates::Shown(all, "favorites", "", {ReadyTemplates::Id(all[4])}).size(), 1u);
    // A remembered size section is kept while some group still has that size. No template is 99 by
    // 1, so the choice falls back to all; 43x25 is still there and stays.
    EXPECT_EQ(ReadyTemplates::KeptSection("size:99x1", {}, ReadyTemplates::Groups(all)), "all");
    EXPECT_EQ(ReadyTemplates::KeptSection("size:43x25", {}, ReadyTemplates::Groups(all)),
              "size:43x25");
}

TEST_F(ReadyTest, OwnTemplatesAreDocumentsNewestFirstInTheirCategories) {
    // Two of the four records must be left out: one has the kind \"format\", the other has no kind
    // at all. A missing kind is therefore not read as a document.
    JsonValue format = Own("Формат", "00000000-0000-4000-8000-000000000001");
    format.Set("kind", JsonValue::String("format"));
    JsonValue plain = Own("Без вида", "00000000-0000-4000-8000-000000000002");
    plain.Remove("kind");
    JsonValue older = Own("Старый", "00000000-0000-4000-8000-000000000003");
    JsonValue newer = Own("Новый", "00000000-0000-4000-8000-000000000004");
    newer.Set("categoryIDs", Parse(R"(["c1"])"));
    // The input order is format, older, plain, newer. The two that remain come out in reverse,
    // which puts the record added last at the front.
    const std::vector<JsonValue> mine = ReadyTemplates::Mine({format, older, plain, newer});
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(ReadyTemplates::Name(mine[0]), "Новый");
    EXPECT_EQ(ReadyTemplates::SectionOf(mine[0]), "mine");
    EXPECT_EQ(ReadyTemplates::Count(mine, "c1", {}), 1u);
    // A category section is kept if its id is in the categories list. The groups are empty here,
    // so the list alone decides: c1 stays and c2 turns into all.
    EXPECT_EQ(ReadyTemplates::KeptSection("c1", {Parse(R"({"id":"c1","name":"К"})")}, {}), "c1");
    EXPECT_EQ(ReadyTemplates::KeptSection("c2", {Parse(R"({"id":"c1","name":"К"})")}, {}), "all");

    // A built-in template gets an empty menu, so it can be neither renamed nor deleted from its
    // card.
    EXPECT_TRUE(ReadyTemplates::CardMenu(Parse(R"({"id":"x","section":"ready"})"), {}).empty());
    const std::vector<ReadyTemplates::MenuItem> menu = ReadyTemplates::CardMenu(
        mine[0], {Parse(R"({"id":"c1","name":"Чай"})"), Parse(R"({"id":"c2","name":"Мёд"})")});
    // mine[0] belongs to c1, hence the check mark there and plain spaces before c2 to keep the
    // names in line. The item id has the prefix \"category.\", while the third value is the bare
    // category id.
    const std::vector<ReadyTemplates::MenuItem> expected = {
        {"rename", "Переименовать", ""}, {"delete", "Удалить", ""},     {"-", "", ""},
        {"#categories", "Категории", ""}, {"category.c1", "✓ Чай", "c1"}, {"category.c2", "     Мёд", "c2"}};
    EXPECT_EQ(menu, expected);
    // The noun follows Russian plural rules, 1 шаблон but 5 шаблонов. With no templates inside,
    // the second line is left out altogether.
    EXPECT_EQ(ReadyTemplates::DeleteCategoryQuestion("Чай", 1),
              "Удалить категорию «Чай»?\nВ ней 1 шаблон. Шаблоны останутся в «Мои шаблоны».");
    EXPECT_EQ(ReadyTemplates::DeleteCategoryQuestion("Чай", 5),
              "Удалить категорию «Чай»?\nВ ней 5 шаблонов. Шаблоны останутся в «Мои шаблоны».");
    EXPECT_EQ(ReadyTemplates::DeleteCategoryQuestion("Чай", 0), "Удалить категорию «Чай»?");
}

TEST_F(ReadyTest, KindsTellRollLabelsFromSheetLabelsAndNarrowTheList) {
    JsonValue roll = test::OwnThermal("Рулон", true);
    JsonValue sheetLabel = test::OwnThermal("Лист 3 × 7", true, 63.5, 38.1);
    // Find returns a pointer into the record, so Set changes this record in place. Three columns
    // by seven rows make it a sheet label although the record was built as a thermal one.
    sheetLabel.Find("document")->Find("daduz")->Set("columns", JsonValue::Integer(3));
    sheetLabel.Find("document")->Find("daduz")->Set("rows", JsonValue::Integer(7));
    JsonValue layout = test::OwnSheet("Раскладка");
    JsonValue typed = test::OwnThermal("Тип лист", true);
    // Here the type alone decides, as the document stays that of a thermal label with a single
    // cell.
    typed.Set("type", JsonValue::String("sheet"));
    // One label alone on a sheet with a margin is a sheet label too.
    JsonValue margined = test::OwnThermal("Поля", true, 200, 287);
    margined.Find("document")->Find("daduz")->Set("marginTopMM", JsonValue::Number(5));
    // Counts that are not numbers do not make a sheet label; every label has 1 × 1.
    JsonValue odd = test::OwnThermal("Странный", true);
    odd.Find("document")->Find("daduz")->Set("columns", JsonValue::String("3"));
    odd.Find("document")->Find("daduz")->Set("rows", JsonValue::String("7"));
    // Cases point at the records instead of copying them; the records are locals of this test and
    // outlive the loop.
    struct Case {
        const JsonValue* Record;
        const char* Kind;
    };
    for (const Case& c : {Case{&roll, "thermal"}, Case{&sheetLabel, "sheet"}, Case{&layout, "sheet"},
                          Case{&typed, "sheet"}, Case{&margined, "sheet"}, Case{&odd, "thermal"}})
        EXPECT_EQ(ReadyTemplates::KindOf(*c.Record), c.Kind) << ReadyTemplates::Name(*c.Record);
    // A value that is no record at all still gets a kind, thermal, instead of an error.
    EXPECT_EQ(ReadyTemplates::KindOf(JsonValue::Null()), "thermal");

    // Both kinds are mixed on purpose, so the checks below also show that narrowing keeps the
    // order of the list.
    const std::vector<JsonValue> all = {roll, sheetLabel, odd, typed};
    const auto names = [](const std::vector<JsonValue>& records) {
        std::vector<std::string> out;
        for (const JsonValue& r : records)
            out.push_back(ReadyTemplates::Name(r));
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(ReadyTemplates::OfKind(all, "all")), (Names{"Рулон", "Лист 3 × 7", "Странный", "Тип лист"}));
    EXPECT_EQ(names(ReadyTemplates::OfKind(all, "thermal")), (Names{"Рулон", "Странный"}));
    EXPECT_EQ(names(ReadyTemplates::OfKind(all, "sheet")), (Names{"Лист 3 × 7", "Тип лист"}));
    // A kind that is not known narrows nothing and returns all four records, in step with
    // KindCaption, which gives \"?\" the caption of all formats.
    EXPECT_EQ(names(ReadyTemplates::OfKind(all, "roll")).size(), 4u);

    EXPECT_EQ(ReadyTemplates::KindCaption("all"), "Все форматы");
    EXPECT_EQ(ReadyTemplates::KindCaption("thermal"), "Термоэтикетки");
    EXPECT_EQ(ReadyTemplates::KindCaption("sheet"), "Листы");
    EXPECT_EQ(ReadyTemplates::KindCaption("?"), "Все форматы");
}

TEST(ReadyTemplatesTest, EmptyStatesNameTheSearchOrTheSection) {
    // A query takes precedence over the section: with \"чай\" typed, even empty favorites report a
    // failed search. The section's own message needs an empty query.
    EXPECT_EQ(ReadyTemplates::EmptyState("чай", "favorites").Title, "Шаблоны не найдены");
    EXPECT_EQ(ReadyTemplates::EmptyState("чай", "all").Text,
              "По запросу «чай» шаблонов нет. Измените запрос.");
    EXPECT_EQ(ReadyTemplates::EmptyState("", "favorites").Title, "В избранном нет шаблонов");
    EXPECT_EQ(ReadyTemplates::EmptyState("", "mine").Title, "Нет шаблонов");
}

TEST(ReadyTemplatesTest, ReflowKeepsAtLeastTwoCardsAndSkipsTinyChanges) {
    // X is the room available and Current the present card width; an empty Width means leave the
    // cards alone. At 300 two cards of 136 fill 272, and at 970 four of 228 fill 912, the rest
    // going to spacing. At 100 there are still two cards, of 36. A change from 228.4 to 228 is too
    // small to apply, and zero, negative, NaN or infinite room changes nothing.
    const struct {
        double X, Current;
        std::optional<double> Width;
    } cases[] = {
        {300, 236, 136}, {970, 236, 228}, {970, 228, std::nullopt}, {970, 228.4, std::nullopt},
        {0, 236, std::nullopt}, {-5, 236, std::nullopt}, {100, 236, 36},
        {std::numeric_limits<double>::quiet_NaN(), 236, std::nullopt},
        {std::numeric_limits<double>::infinity(), 236, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadyTemplates::Reflow(c.X, c.Current), c.Width) << c.X;
    EXPECT_EQ(ReadyTemplates::ReflowColumns(300), 2);
    EXPECT_EQ(ReadyTemplates::ReflowColumns(970), 4);
}

// ---- the categories file ------------------------------------------------------------------

class ReadyCategoriesTest : public test::TemplatesTest {
  protected:
    // The tests write straight to this path, and ReadyCategories finds the same file because it is
    // given the same profile directory.
    fs::path File() const { return profile_ / ReadyCategories::kFile; }
};

TEST_F(ReadyCategoriesTest, DamagedFilesReadAsNoCategoriesAndAreNotWritten) {
    const std::string guid = "0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a7b";
    // Each entry is valid by itself, so the number of entries is what spoils this file. The
    // repeated id is not the cause: the test of adding below stores repeated ids without an error.
    std::string many = R"({"version":1,"items":[)";
    for (int i = 0; i < 129; ++i)
        many += std::string(i ? "," : "") + R"({"id":")" + guid + R"(","name":"К"})";
    many += "]}";
    // ASCII letters take one byte each, so this name is 121 long whether characters or bytes are
    // counted.
    const std::string longName(121, 'a');
    const struct {
        const char* Label;
        std::string Bytes;
    } cases[] = {
        {"third root key", R"({"version":1,"items":[],"extra":0})"},
        {"version 2", R"({"version":2,"items":[]})"},
        {"129 items", many},
        {"items not an array", R"({"version":1,"items":{}})"},
        {"121-character name", R"({"version":1,"items":[{"id":")" + guid + R"(","name":")" + longName + R"("}]})"},
        {"blank name", R"({"version":1,"items":[{"id":")" + guid + R"(","name":"   "}]})"},
        {"not a guid", R"({"version":1,"items":[{"id":"x","name":"К"}]})"},
        {"not JSON", "{"},
        {"over 256 KiB", std::string(R"({"version":1,"items":[],"x":")") +
                             std::string(ReadyCategories::kBytes, 'a') + "\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        test::Put(File(), c.Bytes);
        // A new object for each case, made after the file is in place, so nothing read in an
        // earlier case can carry over.
        ReadyCategories categories(profile_.string());
        EXPECT_TRUE(categories.Read().empty());
        // The item being added is valid, so the refusal comes from the file already there. Mutate
        // must fail rather than start again from the empty list that Read reports.
        EXPECT_NE(ErrorOf([&] {
                      categories.Mutate([](JsonValue::Array& items) {
                          items.push_back(Parse(R"({"id":"0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a7c","name":"Н"})"));
                      });
                  }),
                  "no error");
        // Byte for byte the same: writing a new list over a damaged file would destroy whatever
        // could still be recovered from it.
        EXPECT_EQ(Slurp(File()), c.Bytes);
        fs::remove(File());
    }
}

TEST_F(ReadyCategoriesTest, ALinkOrAFifoInPlaceOfTheFileReadsAsNone) {
    const fs::path target = profile_ / "elsewhere.json";
    // The target holds a valid list, so the empty result below is due to the link and not to the
    // contents.
    test::Put(target, R"({"version":1,"items":[{"id":"0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a7b","name":"К"}]})");
    fs::create_symlink(target, File());
    EXPECT_TRUE(ReadyCategories(profile_.string()).Read().empty());
    fs::remove(File());
    // A plain blocking open of a FIFO for reading waits until someone opens it for writing. Nobody
    // does here, so a reader without a guard would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    ReadyCategories fifo(profile_.string());
    EXPECT_TRUE(fifo.Read().empty());
    // The callback changes nothing, so the error can come from the state of the file alone.
    EXPECT_NE(ErrorOf([&] { fifo.Mutate([](JsonValue::Array&) {}); }), "no error");
    // The refused change must not have put a regular file in place of the FIFO.
    EXPECT_TRUE(fs::is_fifo(File()));
}

TEST_F(ReadyCategoriesTest, AddingWritesTheVersionedListAndRefusesThe129th) {
    ReadyCategories categories(profile_.string());
    categories.Mutate([](JsonValue::Array& items) {
        items.push_back(Parse(R"({"id":"0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a7b","name":"Чай"})"));
    });
    // Both sides are parsed before comparing, so spacing in the written file does not matter.
    EXPECT_EQ(Parse(Slurp(File())),
              Parse(R"({"version":1,"items":[{"id":"0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a7b","name":"Чай"}]})"));
    // A second object reads the list back, which shows that it reached the disk and not just the
    // memory of the first.
    ASSERT_EQ(ReadyCategories(profile_.string()).Read().size(), 1u);
    // Fills the list exactly to the limit, the largest size that must still be accepted.
    categories.Mutate([](JsonValue::Array& items) {
        while (items.size() < ReadyCategories::kItemsMax)
            items.push_back(Parse(R"({"id":"0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a7c","name":"Ещё"})"));
    });
    const std::string full = Slurp(File());
    // The push itself succeeds, as the callback works on a plain array. The size is checked after
    // it returns, and the error is the same one used for a bad file.
    EXPECT_EQ(ErrorOf([&] {
                  categories.Mutate([](JsonValue::Array& items) {
                      items.push_back(Parse(R"({"id":"0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a7d","name":"Лишняя"})"));
                  });
              }),
              ReadyCategories::kBadFile);
    // A refused change leaves the full list as it was, in the file as well as in a later Read.
    EXPECT_EQ(Slurp(File()), full);
    EXPECT_EQ(categories.Read().size(), ReadyCategories::kItemsMax);
}

// ---- saving -------------------------------------------------------------------------------

TEST_F(ReadyTest, NamesMatchRegardlessOfCaseAndPickTheirTarget) {
    // The first two names differ in letter case alone, so together they make the name ambiguous.
    const JsonValue a = Own("Мой ценник", "00000000-0000-4000-8000-00000000000a");
    const JsonValue b = Own("МОЙ ЦЕННИК", "00000000-0000-4000-8000-00000000000b");
    const JsonValue c = Own("Другой", "00000000-0000-4000-8000-00000000000c");

    // With one match the banner names the stored template in its own spelling and with its id, not
    // as the user typed it, and the button offers to replace it.
    const ReadySave::Check one = ReadySave::Checked({a, c}, " мой ценник ", std::nullopt);
    EXPECT_EQ(one, (ReadySave::Check{"Заменить шаблон «Мой ценник · 00000000-0000-4000-8000-00000000000a»?",
                                     true, "Заменить", true}));
    // Two matches and no chosen id give no target: the user is asked to choose, and nothing is
    // picked for them. The check with an id below shows that the choice settles it.
    const ReadySave::Check two = ReadySave::Checked({a, b, c}, "мой ценник", std::nullopt);
    EXPECT_EQ(two.Banner, ReadySave::kChooseNext);
    EXPECT_FALSE(ReadySave::Find({a, b, c}, "мой ценник", std::nullopt).Target);
    EXPECT_EQ(ReadyTemplates::Id(*ReadySave::Find({a, b, c}, "мой ценник",
                                                  "00000000-0000-4000-8000-00000000000b")
                                      .Target),
              "00000000-0000-4000-8000-00000000000b");
    const ReadySave::Check fresh = ReadySave::Checked({a, b, c}, "Новый", std::nullopt);
    EXPECT_FALSE(fresh.BannerShown);
    EXPECT_EQ(fresh.Button, "Сохранить");
    // A name of spaces alone is empty once trimmed, and saving is disabled.
    EXPECT_FALSE(ReadySave::Checked({a}, "   ", std::nullopt).Enabled);
}

TEST_F(ReadyTest, TheRecordKeepsReplacesOrLeavesOutCategories) {
    JsonValue replaced = Own("Мой", "00000000-0000-4000-8000-00000000000a");
    replaced.Set("categoryIDs", Parse(R"(["c1","c2"])"));
    const JsonValue snapshot = ElementOperations::Blank(58, 30);

    // Replacing takes the id from the old record and the trimmed name from the input, so \"Мой\"
    // becomes \"мой\". Saving to \"mine\" names no category, and the old record keeps both of its
    // own.
    const JsonValue kept = ReadySave::Record("  мой ", snapshot, "mine", &replaced);
    std::vector<std::string> keys;
    for (const auto& member : kept.Members())
        keys.push_back(*member.first);
    // A vector comparison, so the order of the keys is checked along with their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "type", "kind", "builtin", "document",
                                              "categoryIDs"}));
    EXPECT_EQ(ReadyTemplates::Id(kept), "00000000-0000-4000-8000-00000000000a");
    EXPECT_EQ(ReadyTemplates::Name(kept), "мой");
    EXPECT_EQ(*kept.Find("categoryIDs"), Parse(R"(["c1","c2"])"));
    // Choosing a category replaces the whole list instead of adding to it: c1 and c2 are gone and
    // c3 remains.
    EXPECT_EQ(*ReadySave::Record("Мой", snapshot, "c3", &replaced).Find("categoryIDs"),
              Parse(R"(["c3"])"));
    // With nothing to replace, a new id is made. The categories key is left out rather than
    // written as an empty array.
    const JsonValue fresh = ReadySave::Record("Новый", snapshot, "mine", nullptr);
    EXPECT_EQ(fresh.Find("categoryIDs"), nullptr);
    EXPECT_TRUE(Guid::ParseHyphenated(ReadyTemplates::Id(fresh)));
    EXPECT_NO_THROW(TemplateLibrary::Validate(fresh, [](const JsonValue&) {}));
}

TEST_F(ReadyTest, OneEntryPerTemplateMadeAgainWhenItsDocumentChanges) {
    // An int takes the place of a picture, so the cache can be tested without drawing anything.
    ReadyThumbnailCache<int> cache;
    JsonValue record = Own("Мой", "00000000-0000-4000-8000-00000000000a");
    // The key depends on the record's contents: asking twice gives the same key, and a changed
    // title in the document gives another.
    const std::string key = cache.Key(record);
    EXPECT_EQ(key, cache.Key(record));
    EXPECT_EQ(cache.Find(key), nullptr);
    cache.Store("00000000-0000-4000-8000-00000000000a", key, 1);
    // A second template's entry, there to show that replacing the first one's picture leaves
    // others alone.
    cache.Store("00000000-0000-4000-8000-00000000000b", "00000000-0000-4000-8000-00000000000b|x", 7);
    ASSERT_NE(cache.Find(key), nullptr);
    record.Find("document")->Set("title", JsonValue::String("Другой"));
    const std::string changed = cache.Key(record);
    EXPECT_NE(changed, key);
    // Storing under the same template id drops the entry with the old key, so outdated pictures do
    // not pile up. That is why the size ends at 2 and not 3.
    cache.Store("00000000-0000-4000-8000-00000000000a", changed, 2);
    EXPECT_EQ(cache.Find(key), nullptr);
    EXPECT_EQ(*cache.Find(changed), 2);
    EXPECT_EQ(cache.Size(), 2u);
}

}  // namespace
}  // namespace daduz
