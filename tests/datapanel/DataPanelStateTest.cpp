// The data panel's window state over a data root of the test's own: the state key and when
// it asks for a build, the joined read and its cache key, the joined version, the source
// cards read from the library, and the view of a real marking-code store.
#include "datapanel/DataPanelState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codes/CodeVault.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataLibrary.h"
#include "data/DataTestState.h"
#include "data/TableRefresh.h"
#include "datapanel/CodeStoreView.h"
#include "datapanel/DataPanelKey.h"
#include "datapanel/MarketSources.h"

namespace daduz::testing {
namespace {

class DataPanelStateTest : public DataStateTest {
  protected:
    void SetUp() override {
        DataStateTest::SetUp();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
        sources_ = std::make_unique<DaduzSourcesFile>(profile_ + "/daduz-data.json");
        panel_ = std::make_unique<DataPanelState>(*state_, *sources_, markets_);
    }
    void TearDown() override {
        panel_.reset();
        sources_.reset();
        HonestCodeStore::InvalidateSnapshot();
        DataStateTest::TearDown();
    }
    std::string Put(const std::string& name, std::vector<std::string> columns,
                    std::vector<TableData::Row> rows) {
        std::vector<int32_t> numbers;
        std::set<int32_t> all;
        for (size_t i = 0; i < rows.size(); ++i)
            numbers.push_back(static_cast<int32_t>(i) + 2);
        for (size_t i = 0; i < columns.size(); ++i)
            all.insert(static_cast<int32_t>(i));
        return TableRefresh::StoreConnectedTable(
            *state_, TableData::Make(std::move(columns), std::move(rows), numbers),
            "/nowhere/" + name + ".csv", name, all, false, false);
    }
    JsonValue Record(const std::string& id) { return *state_->Library().Find(id); }
    std::string Key(const JsonValue& label, const PrintMoment& today) {
        const std::vector<JsonValue> library = panel_->Library();
        const std::optional<JsonValue> source = panel_->ChosenSource(&label, library);
        return panel_->BuildKey(&label, library, source, panel_->CodeRows(&label), 0,
                                DataPanelKey::Document("L", 1, 1), today);
    }

    NoMarkets markets_;
    std::unique_ptr<DaduzSourcesFile> sources_;
    std::unique_ptr<DataPanelState> panel_;
    const JsonValue label_ = StrictJson::ParseDocument(
        R"({"id":"L","elements":[{"id":"t","kind":"text","text":"{Цена}"}],
            "variables":[{"id":"1","name":"Цена","kind":"column","column":"Цена"}]})");
};

TEST_F(DataPanelStateTest, EveryPieceOfTheKeyChangesIt) {
    using Pieces = DataPanelKey::Pieces;
    Pieces base;
    base.Library = {{"a", "Цены", "aa", std::nullopt, ""}, {"b", "Остатки", "bb", 17, ""}};
    base.Chosen = "a";
    base.Codes = "G:1:Вода";
    base.Sources = "{}";
    base.Today = PrintMoment::Of(2026, 3, 14);
    base.Row = 2;
    base.HighlightedField = "Цена";
    base.HighlightedVariable = "v";
    base.Document = DataPanelKey::Document("L", 1, 4);
    const std::string key = DataPanelKey::Build(base);
    const std::vector<std::pair<const char*, std::function<void(Pieces&)>>> changes = {
        {"a name", [](Pieces& p) { p.Library[0].Name = "Цены 2"; }},
        {"a digest", [](Pieces& p) { p.Library[1].Sha256 = "bc"; }},
        {"a live time", [](Pieces& p) { p.Library[0].LiveMs = 1; }},
        {"a problem", [](Pieces& p) { p.Library[1].Problem = "Файл не найден: a.csv"; }},
        {"another record", [](Pieces& p) { p.Library.pop_back(); }},
        {"the chosen source", [](Pieces& p) { p.Chosen = "b"; }},
        {"the code rows", [](Pieces& p) { p.Codes = "G:0:Вода"; }},
        {"the sources file", [](Pieces& p) { p.Sources = "{\"version\":1}"; }},
        {"the date", [](Pieces& p) { p.Today = PrintMoment::Of(2026, 3, 15); }},
        {"the row", [](Pieces& p) { p.Row = 0; }},
        {"the field", [](Pieces& p) { p.HighlightedField.clear(); }},
        {"the variable", [](Pieces& p) { p.HighlightedVariable = "w"; }},
        {"the document", [](Pieces& p) { p.Document = DataPanelKey::Document("L", 1, 5); }},
    };
    for (const auto& [name, change] : changes) {
        Pieces changed = base;
        change(changed);
        EXPECT_NE(DataPanelKey::Build(changed), key) << name;
    }
    EXPECT_EQ(DataPanelKey::Build(base), key);
}

TEST_F(DataPanelStateTest, NothingChangedKeepsTheKeyAndMidnightChangesIt) {
    const std::string id = Put("Цены", {"Артикул", "Цена"}, {{"A-1", "10"}});
    ASSERT_FALSE(sources_->SetDaduzSources("L", id, {}, {}));
    const PrintMoment evening = PrintMoment::Of(2026, 3, 14, 23, 59, 59);
    const std::string first = Key(label_, evening);
    EXPECT_EQ(Key(label_, evening), first);
    EXPECT_NE(Key(label_, PrintMoment::Of(2026, 3, 15, 0, 0, 1)), first);
    // A file of the data set gone from its place changes the key through its problem text.
    state_->Problem(id, "Не удалось прочитать «Цены.csv»: нет доступа. Таблица осталась прежней.");
    EXPECT_NE(Key(label_, evening), first);
}

TEST_F(DataPanelStateTest, TheCacheKeyNamesEverySetAndItsHiddenColumns) {
    const std::string a = Put("main", {"Артикул", "Цена"}, {{"A-1", "10"}, {"A-2", "20"}});
    const std::string b = Put("stock", {"Артикул", "Остаток"}, {{"A-1", "5"}});
    const std::string c = Put("colour", {"Артикул", "Цвет"}, {{"A-2", "red"}});
    ASSERT_FALSE(sources_->SetDaduzSources("L", a, {b, c}, {}));
    state_->Hidden().SetHidden(a, {"Цена"});
    const JsonValue main = Record(a);
    const std::vector<JsonValue> extras = panel_->ExtrasOf(&label_, main, panel_->Library());
    ASSERT_EQ(extras.size(), 2u);
    const auto sha = [&](const std::string& id) { return Record(id).Find("sha256")->AsString(); };
    const std::string key = panel_->CacheKey(main, extras);
    EXPECT_EQ(key, a + "|" + sha(a) + "+" + b + sha(b) + "+" + c + sha(c) + "|Цена||");

    const TableData* joined = panel_->ReadTable(main, &label_);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(panel_->JoinMap().at("Остаток"), b);
    EXPECT_EQ(panel_->JoinMap().at("Цвет"), c);
    EXPECT_EQ(panel_->ReadTable(main, &label_), joined) << "read again instead of the cache";

    // A hidden column of the second extra set: another key, a new join without it.
    state_->Hidden().SetHidden(c, {"Цвет"});
    const std::string hidden = panel_->CacheKey(main, extras);
    EXPECT_EQ(hidden, a + "|" + sha(a) + "+" + b + sha(b) + "+" + c + sha(c) + "|Цена||Цвет");
    EXPECT_EQ(panel_->Cached(hidden), nullptr);
    joined = panel_->ReadTable(main, &label_);
    ASSERT_NE(joined, nullptr);
    EXPECT_FALSE(panel_->JoinMap().contains("Цвет"));

    // The joined version: of the label's main set with its extras; of another set alone.
    EXPECT_EQ(panel_->JoinedVersion(main, &label_), sha(a) + "+" + b + sha(b) + "+" + c + sha(c));
    EXPECT_EQ(panel_->JoinedVersion(Record(b), &label_), sha(b));
    EXPECT_EQ(panel_->JoinedVersion(main, nullptr), sha(a));
}

TEST_F(DataPanelStateTest, AFailedReadIsKeptSoADamagedSetIsNotReadOnEveryEdit) {
    const std::string a = Put("main", {"Артикул"}, {{"A-1"}});
    ASSERT_FALSE(sources_->SetDaduzSources("L", a, {}, {}));
    const JsonValue main = Record(a);
    const std::string file = state_->Library().Folder() + "/" + main.Find("file")->AsString();
    {
        std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
        damage.seekp(10);
        damage.put('#');
    }
    EXPECT_EQ(panel_->ReadTable(main, &label_), nullptr);
    const JoinedTables::Shared failed = panel_->LastRead();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->Failure.empty());
    EXPECT_EQ(panel_->ReadTable(main, &label_), nullptr);
    EXPECT_EQ(panel_->LastRead(), failed);
    // Its card says so in its line.
    const SourceCards::Card card = panel_->SourceCard(main, PrintMoment::Of(2026, 3, 5));
    ASSERT_EQ(card.Lines.size(), 1u);
    EXPECT_EQ(card.Lines[0].rfind("Не читается: ", 0), 0u) << card.Lines[0];
}

// The sets of a join are read at once; what fails is told as a read one set after another
// would tell it (the label's own set first), and the sets read are kept for another join.
TEST_F(DataPanelStateTest, AJoinReadAtOnceFailsWithTheFirstSetsFailureAndKeepsTheOthers) {
    const std::string a = Put("main", {"Артикул", "Цена"}, {{"A-1", "10"}});
    const std::string b = Put("stock", {"Артикул", "Остаток"}, {{"A-1", "5"}});
    const std::string c = Put("colour", {"Артикул", "Цвет"}, {{"A-1", "red"}});
    ASSERT_FALSE(sources_->SetDaduzSources("L", a, {b, c}, {}));
    const JsonValue main = Record(a);
    const std::vector<JsonValue> extras = panel_->ExtrasOf(&label_, main, panel_->Library());
    ASSERT_EQ(extras.size(), 2u);
    JoinedTables::Request request = panel_->RequestFor(main, extras);
    const auto fileOf = [&](const std::string& id) {
        return state_->Library().Folder() + "/" + Record(id).Find("file")->AsString();
    };
    const auto damage = [](const std::string& file) {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(10);
        bytes.put('#');
    };

    JoinedTables::Read whole = JoinedTables::ReadJoined(profile_, request);
    ASSERT_TRUE(whole.Failure.empty()) << whole.Failure;
    ASSERT_TRUE(whole.Table);
    EXPECT_EQ(whole.Table->Rows().at(0), (TableData::Row{"A-1", "10", "red", "5"}));
    EXPECT_EQ(whole.Tables.size(), 3u);

    damage(fileOf(b));
    JoinedTables::Read failed = JoinedTables::ReadJoined(profile_, request);
    EXPECT_NE(failed.Failure.find(DataLibrary::kDamaged), std::string::npos) << failed.Failure;
    EXPECT_FALSE(failed.Table);
    EXPECT_TRUE(failed.Tables.contains(JoinedTables::TableKey(main)));
    EXPECT_TRUE(failed.Tables.contains(JoinedTables::TableKey(Record(c))));
    EXPECT_FALSE(failed.Tables.contains(JoinedTables::TableKey(Record(b))));

    // The label's own set gone as well: its failure is the one told.
    std::filesystem::remove(fileOf(a));
    failed = JoinedTables::ReadJoined(profile_, request);
    EXPECT_EQ(failed.Failure.find(DataLibrary::kDamaged), std::string::npos) << failed.Failure;
    EXPECT_NE(failed.Failure.find("Файл таблицы отсутствует"), std::string::npos) << failed.Failure;

    // A set read before is not read again: with its file gone, the join still reads.
    request.Read = whole.Tables;
    std::filesystem::remove(fileOf(b));
    const JoinedTables::Read again = JoinedTables::ReadJoined(profile_, request);
    ASSERT_TRUE(again.Failure.empty()) << again.Failure;
    ASSERT_TRUE(again.Table);
    EXPECT_EQ(again.Table->Rows().at(0), whole.Table->Rows().at(0));
}

TEST_F(DataPanelStateTest, CardsComeFromTheLibraryAndTheLiveTime) {
    const std::string a = Put("Цены", {"Артикул"}, {{"A-1"}, {"A-2"}, {"A-3"}});
    // StoreConnectedTable stamped the live time: 2026-03-05 14:07 UTC.
    const JsonValue record = Record(a);
    EXPECT_EQ(panel_->SourceCard(record, PrintMoment::Of(2026, 3, 5, 20, 0)),
              (SourceCards::Card{"Цены", {"3 строки · обновлено в 14:07"}}));
    EXPECT_EQ(panel_->SourceCard(record, PrintMoment::Of(2026, 3, 6, 8, 0)),
              (SourceCards::Card{"Цены", {"3 строки · обновлено 05.03 в 14:07"}}));
    const DataPanelPlan::Source source = panel_->SourceFor(record, false, PrintMoment::Of(2026, 3, 5));
    EXPECT_EQ(source.Problem, "Файл не найден: Цены.csv");
    EXPECT_EQ(source.RefreshCaption, "Обновить из файла");
    EXPECT_EQ(source.Path, "/nowhere/Цены.csv");
    EXPECT_EQ(panel_->SourceFor(record, true, PrintMoment::Of(2026, 3, 5)).Card,
              (SourceCards::Card{"Цены", {"Не читается — подключите заново"}}));

    // The preview row is held within the table.
    const TableData table = TableData::Make({"a"}, {{"1"}, {"2"}, {"3"}}, {2, 3, 4});
    panel_->SetCurrentRow(&label_, 7);
    EXPECT_EQ(panel_->CurrentRow(&label_, &table), 2);
    EXPECT_EQ(panel_->CurrentRow(nullptr, &table), 0);
}

TEST_F(DataPanelStateTest, TheStoreViewCountsTheFilesAndKeepsTheFirstFreeCode) {
    const std::string gtin = "04600000000008";
    auto code = [&](int n) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "S%012d", n);
        return "01" + gtin + "21" + serial + "\x1D" "93dGVz";
    };
    HonestCodeStore store(profile_ + "/honest-codes.json");
    EXPECT_TRUE(CodeStoreView::Load(store).Files.empty());
    store.SelectOrganisation("1234567894");
    store.Import("codes.txt", {code(1), code(2), code(3)},
                 HonestFiles::Source("codes.txt", "1234567894", "/tmp/codes.txt"));
    const CodeStoreView view = CodeStoreView::Load(store);
    ASSERT_TRUE(view.Readable);
    ASSERT_EQ(view.Files.size(), 1u);
    EXPECT_EQ(view.Counts.at(view.Files[0].Id), (std::pair<int64_t, int64_t>{3, 3}));
    EXPECT_EQ(view.FirstFree.at(gtin), code(1));
    EXPECT_EQ(view.MatrixKinds.at(gtin), "gs1DataMatrix");
    EXPECT_EQ(view.Stamp, CodeStoreView::StampOf(store));

    // The label chose that file: its code row and card.
    panel_->Codes = view;
    ASSERT_FALSE(sources_->SetDaduzSources("L", "", {}, {view.Files[0].Id}));
    EXPECT_EQ(panel_->CodeRows(&label_), (std::vector<DaduzCodes::Row>{{gtin, gtin, 3, 3}}));

    // Another write to the store: a new stamp, so the panel reads it again.
    store.Import("more.txt", {code(4)}, HonestFiles::Source("more.txt", "1234567894", "/tmp/more.txt"));
    EXPECT_NE(CodeStoreView::StampOf(store), view.Stamp);

    // A file that brings codes the store had already (the system's list sent again with
    // new codes): the card counts each code once, however many files brought it.
    store.Import("again.txt", {code(2), code(3), code(4), code(7)},
                 HonestFiles::Source("again.txt", "1234567894", "/tmp/again.txt"));
    const CodeStoreView overlap = CodeStoreView::Load(store);
    ASSERT_EQ(overlap.Files.size(), 3u);
    EXPECT_EQ(overlap.Distinct(overlap.Files), (std::pair<int64_t, int64_t>{5, 5}));
    EXPECT_EQ(overlap.Distinct({overlap.Files[0]}), overlap.Counts.at(overlap.Files[0].Id));
    panel_->Codes = overlap;
    ASSERT_FALSE(sources_->SetDaduzSources("L", "", {}, {overlap.Files[0].Id, overlap.Files[2].Id}));
    const auto chosen = panel_->LabelFiles(label_);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(overlap.Distinct(chosen), (std::pair<int64_t, int64_t>{5, 5}));
    EXPECT_EQ(DaduzCodes::CardLines(chosen, overlap.Distinct(chosen)).back(), "Свободно 5 из 5");

    // Codes that no file lists come first as the pseudo file, counted like a file; a label
    // that chose it has its product's row (the store's free codes of that product).
    store.Import("bare", {code(5), code(6)});
    const CodeStoreView earlier = CodeStoreView::Load(store);
    ASSERT_EQ(earlier.Files.size(), 4u);
    EXPECT_EQ(earlier.Files[0].Id, "earlier");
    EXPECT_EQ(earlier.Files[0].Name, "Загружено раньше");
    EXPECT_FALSE(earlier.Files[0].Refreshable());
    EXPECT_EQ(earlier.Counts.at("earlier"), (std::pair<int64_t, int64_t>{2, 2}));
    panel_->Codes = earlier;
    ASSERT_FALSE(sources_->SetDaduzSources("L", "", {}, {"earlier"}));
    EXPECT_EQ(panel_->CodeRows(&label_), (std::vector<DaduzCodes::Row>{{gtin, gtin, 7, 7}}));

    // A damaged store gives an unreadable view, never a failure.
    std::ofstream(store.Path(), std::ios::binary | std::ios::trunc) << "not a store";
    HonestCodeStore::InvalidateSnapshot();
    const CodeStoreView damaged = CodeStoreView::Load(store);
    EXPECT_FALSE(damaged.Readable);
    EXPECT_TRUE(damaged.Files.empty());
}

}  // namespace
}  // namespace daduz::testing
