#include "app/data/DataPanel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "app/data/DataPanelHooks.h"
#include "app/data/TableCells.h"
#include "app/data/TableConnectWindow.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "editor/EditableDocument.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::PumpUntil;
using testing_windows::Windows;
namespace fs = std::filesystem;

struct NoScene {};

// The panel's text of a row by its id; "" when the row is not shown.
std::string Cell(QWidget* root, const std::string& id) {
    for (PlainCell* cell : root->findChildren<PlainCell*>())
        if (cell->objectName().toStdString() == id)
            return cell->Text().toStdString();
    return {};
}

class DataPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string home = folder_.path().toStdString() + "/home";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        Paths::ResetRootForTesting();
        profile_ = (fs::path(Paths::Root()) / "runtime" / "profile").string();
        fs::create_directories(profile_);
        csv_ = folder_.path().toStdString() + "/goods.csv";
        Write("Артикул;Цена\nB-77;100\nB-78;200\n");
        DataPanel::Label label;
        label.tree = [this]() -> const JsonValue* { return open_ ? doc_.View() : nullptr; };
        label.document = [this]() -> EditableDocumentBase* { return open_ ? &doc_ : nullptr; };
        data_ = std::make_unique<ProgramDataWindows>(w_.builder, w_.owner, profile_,
                                                     DataPanelHooks{}, std::move(label));
        doc_.New(StrictJson::ParseComposition(R"({"id":"L1","elements":[
            {"kind":"text","text":"{price} {gone}"}],
          "variables":[{"id":"1","name":"price","kind":"column","column":"Цена","sample":"0"},
                       {"id":"2","name":"gone","kind":"column","column":"Нет","sample":"x"}]})"),
                 false);
        root_ = data_->Panel().Root();
    }
    void TearDown() override {
        data_.reset();
        Paths::ResetRootForTesting();
    }
    void Write(const std::string& text) { std::ofstream(csv_, std::ios::binary) << text; }
    std::string Connect() {
        const TableData table =
            TableReader::CSV(TableReader::ReadCsvFile(csv_), std::nullopt, "", true);
        return TableRefresh::StoreConnectedTable(data_->State(), table, csv_, "goods", {0, 1},
                                                 false, true);
    }
    bool Shows(const std::string& id, const std::string& text) {
        return PumpUntil([&] { return Cell(root_, id) == text; });
    }

    QTemporaryDir folder_;
    Windows w_;
    std::string profile_;
    std::string csv_;
    bool open_ = true;
    EditableDocument<NoScene> doc_{[](const JsonValue&) { return NoScene{}; },
                                   [](const JsonValue&) {}, [] { return int64_t{0}; }};
    std::unique_ptr<ProgramDataWindows> data_;
    QWidget* root_ = nullptr;
};

TEST_F(DataPanelTest, AConnectedTableBecomesTheLabelsMainSourceAndFillsItsFields) {
    EXPECT_EQ(Cell(root_, "editor.left.data.source"), DataPanel::kNoTable);
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Цена.value"), "0");
    const std::string id = Connect();
    ASSERT_TRUE(Shows("editor.left.data.source", "goods"));
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Цена.value"), "100");
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Нет.value"), "нет столбца «Нет»");
    EXPECT_EQ(data_->Panel().MainSource(), id);
    // Written to the label's entry of the sources file, read back by a second reader.
    DaduzSourcesFile again(profile_ + "/daduz-data.json");
    ASSERT_TRUE(again.DaduzSources("L1"));
    EXPECT_EQ(again.DaduzSources("L1")->Main, id);
    EXPECT_EQ(data_->State().hooks.currentLabelSources(), std::vector<std::string>{id});
}

TEST_F(DataPanelTest, AReReadTableIsNotServedFromTheCache) {
    const std::string id = Connect();
    ASSERT_TRUE(Shows("editor.left.data.field.Цена.value", "100"));
    Write("Артикул;Цена\nB-77;150\n");
    bool done = false;
    auto refresh = [](ProgramDataWindows& data, std::string which, bool& end) -> Task<void> {
        co_await TableRefresh::RefreshTableFile(data.State(), std::move(which));
        end = true;
    };
    Start(refresh(*data_, id, done));
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    data_->Panel().Rebuild();
    EXPECT_TRUE(Shows("editor.left.data.field.Цена.value", "150"));
}

TEST_F(DataPanelTest, AMissingFileIsToldAndTheTableRelinkedToAnother) {
    const std::string id = Connect();
    ASSERT_TRUE(Shows("editor.left.data.field.Цена.value", "100"));
    fs::remove(csv_);
    data_->Panel().Rebuild();
    ASSERT_TRUE(Shows("editor.left.data.problem", "Файл не найден: goods.csv"));

    const std::string moved = folder_.path().toStdString() + "/moved.csv";
    std::ofstream(moved, std::ios::binary) << "Цена;Артикул\n175;B-77\n";
    std::vector<std::string> titles;
    std::optional<std::string> pick = moved;
    data_->Host().pickFile = [&](std::string title) -> Task<std::optional<std::string>> {
        titles.push_back(title);
        co_return pick;
    };
    auto relink = [](DataWindowsHost& host, std::string which, bool& end) -> Task<void> {
        co_await TableConnectWindow::RelinkTable(host, std::move(which));
        end = true;
    };
    bool done = false;
    Start(relink(data_->Host(), id, done));
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_EQ(titles, std::vector<std::string>{"Связать «goods» с файлом: CSV или XLSX"});
    EXPECT_EQ(data_->State().Library().Find(id)->Find("sourcePath")->AsString(), moved);
    EXPECT_TRUE(Shows("editor.left.data.field.Цена.value", "175"));
    EXPECT_EQ(Cell(root_, "editor.left.data.problem"), "");

    // A relative path is not a file of this computer: refused, nothing changes.
    pick = "moved.csv";
    bool refused = false;
    auto failing = [](DataWindowsHost& host, std::string which, bool& end) -> Task<void> {
        try {
            co_await TableConnectWindow::RelinkTable(host, std::move(which));
        } catch (const std::exception&) {
            end = true;
        }
    };
    Start(failing(data_->Host(), id, refused));
    ASSERT_TRUE(PumpUntil([&] { return refused; }));
    EXPECT_EQ(data_->State().Library().Find(id)->Find("sourcePath")->AsString(), moved);
}

TEST_F(DataPanelTest, WithoutALabelNothingIsConnectedToIt) {
    open_ = false;
    data_->Panel().Rebuild();
    ASSERT_TRUE(Shows("editor.left.data.nolabel", DataPanel::kNoLabel));
    Connect();
    EXPECT_FALSE(fs::exists(profile_ + "/daduz-data.json"));
    EXPECT_FALSE(data_->State().hooks.currentLabelSources());
}

}  // namespace
}  // namespace daduz
