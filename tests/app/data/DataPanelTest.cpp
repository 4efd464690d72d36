#include "app/data/DataPanel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "app/data/DataPanelHooks.h"
#include "app/data/FieldRow.h"
#include "app/data/TableCells.h"
#include "app/data/TableConnectWindow.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "editor/EditableDocument.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kMissingText = "нет в источнике";
const std::string kNoLabelText = "Нет открытой этикетки";
const std::string kNoTableText = "Данные не подключены";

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
        // The canvas stands 100 px to 1 mm of a 58 × 40 label at the screen's origin; the
        // text "t" covers 10–30 mm across, 0–10 mm down.
        label.dropTarget = [](QPoint global) -> std::optional<FieldDrop::Target> {
            const double x = global.x() / 100.0, y = global.y() / 100.0;
            if (x < 0 || y < 0 || x > 58 || y > 40)
                return std::nullopt;
            std::optional<std::string> element;
            if (x >= 10 && x <= 30 && y <= 10)
                element = "t";
            return FieldDrop::Target{element, x, y};
        };
        label.highlight = [this](std::set<std::string> ids, std::string marker) {
            highlighted_ = std::move(ids);
            markers_.push_back(std::move(marker));
        };
        data_ = std::make_unique<ProgramDataWindows>(w_.builder, w_.owner, profile_,
                                                     DataPanelHooks{}, std::move(label));
        doc_.New(StrictJson::ParseComposition(R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},
          "elements":[{"id":"t","kind":"text","name":"Цена","text":"{price} {gone}"},
                      {"id":"u","kind":"text","name":"Счёт","text":"№ {Счётчик}"}],
          "variables":[{"id":"1","name":"price","kind":"column","column":"Цена","sample":"0"},
                       {"id":"2","name":"gone","kind":"column","column":"Нет","sample":"x"},
                       {"id":"c","name":"Счётчик","kind":"counter","start":7,"step":1,"digits":4}]})"),
                 false);
        // The blocks stand in one column, as the main window places them.
        auto* column = new QVBoxLayout(&column_);
        column->addWidget(data_->Panel().Title());
        column->addWidget(data_->Panel().Root());
        column->addWidget(data_->Panel().Variables());
        root_ = &column_;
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
    std::set<std::string> highlighted_;
    std::vector<std::string> markers_;  // the drop markers shown, in order
    EditableDocument<NoScene> doc_{[](const JsonValue&) { return NoScene{}; },
                                   [](const JsonValue&) {}, [] { return int64_t{0}; }};
    std::unique_ptr<ProgramDataWindows> data_;
    QWidget column_;
    QWidget* root_ = nullptr;
};

TEST_F(DataPanelTest, AConnectedTableBecomesTheLabelsMainSourceAndFillsItsFields) {
    EXPECT_EQ(Cell(root_, "editor.left.data.empty"), kNoTableText);
    // Without a table the fields the label uses are missing from it.
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Цена.value"), kMissingText);
    const std::string id = Connect();
    const std::string card = "editor.left.data.source." + WindowKit::Short(id);
    ASSERT_TRUE(Shows(card + ".title", "goods"));
    EXPECT_EQ(Cell(root_, card + ".line").rfind("2 строки · обновлено ", 0), 0u);
    EXPECT_EQ(Cell(root_, "editor.left.data.empty"), "");
    // Every column of the table is a field row with its first row's value; the used
    // column the table lacks comes after them.
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Артикул.value"), "B-77");
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Цена.value"), "100");
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Цена.name"), "Цена •");
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Нет.value"), kMissingText);
    std::vector<std::string> order;
    for (QWidget* widget : root_->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<FieldRow*>(widget);
            row && row->objectName().startsWith("editor.left.data.field."))
            order.push_back(row->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"Артикул", "Цена", "Нет"}));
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

    // The source row's own refresh button reads the file again.
    Write("Артикул;Цена\nB-77;160\n");
    QAbstractButton* refreshButton = nullptr;
    for (QWidget* w : root_->findChildren<QWidget*>())
        if (const WidgetBinding* b = WidgetBinding::Of(w);
            b && b->Descriptor().Id() == "editor.left.data.source.refresh." + WindowKit::Short(id))
            refreshButton = dynamic_cast<QAbstractButton*>(w);
    ASSERT_NE(refreshButton, nullptr);
    EXPECT_EQ(refreshButton->toolTip().toStdString(), "Обновить из файла");
    refreshButton->click();
    EXPECT_TRUE(Shows("editor.left.data.field.Цена.value", "160"));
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

// FieldRow has no meta-object of its own: found as a widget, then cast.
FieldRow* Row(QWidget* root, const std::string& id) {
    return dynamic_cast<FieldRow*>(root->findChild<QWidget*>(QString::fromStdString(id)));
}

TEST_F(DataPanelTest, AFieldDroppedOnTheLabelIsOneUndoStep) {
    Connect();
    ASSERT_TRUE(Shows("editor.left.data.field.Артикул.value", "B-77"));
    const std::string before = JsonWriter::Compact(*doc_.View());
    // Let go outside the label: nothing happens.
    EXPECT_FALSE(data_->Panel().DropField("Артикул", "B-77", QPoint(7000, 100)));
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);

    // On the paper: a new text with a new field for the column.
    ASSERT_TRUE(data_->Panel().DropField("Артикул", "B-77", QPoint(4000, 2000)));
    const JsonValue& made = doc_.View()->Find("elements")->Items().back();
    EXPECT_EQ(made.Find("text")->AsString(), "{Артикул}");
    EXPECT_TRUE(Shows("editor.left.data.message",
                      "Добавлен текст из столбца «Артикул». Отменить — Ctrl+Z."));
    EXPECT_TRUE(Shows("editor.left.data.field.Артикул.name", "Артикул •"));
    doc_.Undo();
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);

    // On a text with two fields: refused, told, nothing changed.
    EXPECT_FALSE(data_->Panel().DropField("Артикул", "B-77", QPoint(2000, 500)));
    EXPECT_TRUE(Shows("editor.left.data.message", FieldDrop::SeveralFieldsInText("Цена")));
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);

    // A variable row: the counter goes onto the paper as its own text.
    ASSERT_TRUE(data_->Panel().DropField(std::string(FieldDrop::kVariablePrefix) + "c", "",
                                         QPoint(100, 3000)));
    EXPECT_EQ(doc_.View()->Find("elements")->Items().back().Find("text")->AsString(),
              "{Счётчик}");
}

TEST_F(DataPanelTest, ARowDraggedByThePointerDropsWhereItIsLetGo) {
    Connect();
    ASSERT_TRUE(Shows("editor.left.data.field.Артикул.value", "B-77"));
    const size_t before = doc_.View()->Find("elements")->Size();
    auto drag = [&](bool escape) {
        FieldRow* row = Row(root_, "editor.left.data.field.Артикул");
        const QPoint paper = row->mapFromGlobal(QPoint(4000, 2000));
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(row, QPoint(7, 6));
        QTest::mouseMove(row, paper);
        // A rebuild asked for meanwhile (a message, a watched file) waits for the drop.
        data_->Panel().Rebuild();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(Row(root_, "editor.left.data.field.Артикул"), row);
        if (escape)
            QTest::keyClick(row, Qt::Key_Escape);
        QTest::mouseRelease(row, Qt::LeftButton, {}, paper);
    };
    // Escape during the drag ends it: nothing is dropped. The canvas showed the paper as
    // the place it would land, then nothing.
    markers_.clear();
    drag(true);
    EXPECT_EQ(doc_.View()->Find("elements")->Size(), before);
    EXPECT_EQ(markers_, (std::vector<std::string>{"$paper", ""}));
    drag(false);
    ASSERT_EQ(doc_.View()->Find("elements")->Size(), before + 1);
    EXPECT_EQ(doc_.View()->Find("elements")->Items().back().Find("text")->AsString(), "{Артикул}");
}

TEST_F(DataPanelTest, TheVariablesBlockListsTheLabelsOwnAndTheKindsItLacks) {
    // The counter shows its first number; the date kinds the label lacks show as rows that
    // make one when dropped.
    EXPECT_EQ(Cell(root_, "editor.left.data.var.c.value"), "0007");
    EXPECT_EQ(Cell(root_, "editor.left.data.var.c.name"), "Счётчик •");
    EXPECT_EQ(Cell(root_, "editor.left.data.var.new:printDate.name"), "Дата печати");
    EXPECT_EQ(Cell(root_, "editor.left.data.var.new:counter.name"), "");
    ASSERT_TRUE(data_->Panel().DropField(std::string(FieldDrop::kVariablePrefix) + "new:bestBefore",
                                         "", QPoint(100, 3000)));
    EXPECT_TRUE(Shows("editor.left.data.var.new:bestBefore.name", ""));
    EXPECT_EQ(doc_.View()->Find("variables")->Items().back().Find("name")->AsString(), "Годен до");

    // Folding: a block shows only its header; the title band opens both again.
    data_->Panel().ToggleBlock(true);
    EXPECT_TRUE(PumpUntil([&] { return !Row(root_, "editor.left.data.var.c"); }));
    data_->Panel().ToggleBlock(false);
    EXPECT_TRUE(PumpUntil([&] { return !Row(root_, "editor.left.data.field.Цена"); }));
    data_->Panel().ToggleAll();
    EXPECT_TRUE(PumpUntil([&] {
        return Row(root_, "editor.left.data.var.c") && Row(root_, "editor.left.data.field.Цена");
    }));
}

TEST_F(DataPanelTest, AClickOnAFieldMarksItsUsersOnTheCanvas) {
    Connect();
    ASSERT_TRUE(Shows("editor.left.data.field.Цена.value", "100"));
    FieldRow* row = Row(root_, "editor.left.data.field.Цена");
    ASSERT_TRUE(row);
    // A press and a release 3 px away is a click, not a drag.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(12, 11));
    EXPECT_TRUE(PumpUntil([&] { return highlighted_ == std::set<std::string>{"t"}; }));
    EXPECT_EQ(data_->Panel().Highlighted(), "Цена");
    row = Row(root_, "editor.left.data.field.Цена");
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(PumpUntil([&] { return highlighted_.empty(); }));
}

TEST_F(DataPanelTest, AWideTableListsEveryColumnInOrderWithTheMissingOnesLast) {
    std::vector<std::string> names, first;
    std::set<int32_t> connected;
    for (int i = 0; i < 200; ++i) {
        names.push_back("К" + std::to_string(i));
        first.push_back("v" + std::to_string(i));
        connected.insert(i);
    }
    names[150] = "Цена";
    TableRefresh::StoreConnectedTable(data_->State(), TableData::Make(names, {first}, {1}), csv_,
                                      "wide", connected, false, true);
    ASSERT_TRUE(Shows("editor.left.data.field.К199.value", "v199"));
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Цена.value"), "v150");
    EXPECT_EQ(Cell(root_, "editor.left.data.field.Цена.name"), "Цена •");
    std::vector<std::string> order;
    for (QWidget* widget : root_->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<FieldRow*>(widget);
            row && row->objectName().startsWith("editor.left.data.field."))
            order.push_back(row->Name());
    names.push_back("Нет");
    EXPECT_EQ(order, names);
}

// The texts of the menu a right press on a row opens, read while it is open and then closed.
std::vector<std::string> MenuOf(FieldRow* row) {
    std::vector<std::string> items;
    bool read = false;
    std::function<void()> poll;
    poll = [&] {
        if (auto* menu = dynamic_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                items.push_back(action->text().toStdString());
            read = true;
            menu->close();
            return;
        }
        QTimer::singleShot(10, poll);
    };
    QTimer::singleShot(0, poll);
    QTest::mousePress(row, Qt::RightButton, {}, QPoint(10, 10));
    PumpUntil([&] { return read; });
    return items;
}

TEST_F(DataPanelTest, EachFieldsMenuOffersWhatItsRowCanDo) {
    Connect();
    ASSERT_TRUE(Shows("editor.left.data.field.Цена.value", "100"));
    const struct {
        const char* row;
        std::vector<std::string> items;
    } cases[] = {
        {"Артикул", {"Открыть таблицу"}},
        {"Цена", {"Убрать поле с этикетки", "Открыть таблицу"}},
        // A column the table lacks offers each of its columns once in its place.
        {"Нет", {"Заменить на «Артикул»", "Заменить на «Цена»", "Убрать поле с этикетки"}},
    };
    for (const auto& c : cases) {
        FieldRow* row = Row(root_, std::string("editor.left.data.field.") + c.row);
        ASSERT_TRUE(row) << c.row;
        EXPECT_EQ(MenuOf(row), c.items) << c.row;
    }
}

TEST_F(DataPanelTest, WithoutALabelNothingIsConnectedToIt) {
    open_ = false;
    data_->Panel().Rebuild();
    ASSERT_TRUE(Shows("editor.left.data.nolabel", kNoLabelText));
    EXPECT_EQ(Cell(root_, "editor.left.data.nolabel.hint"), "Откройте или создайте этикетку");
    Connect();
    EXPECT_FALSE(fs::exists(profile_ + "/daduz-data.json"));
    EXPECT_FALSE(data_->State().hooks.currentLabelSources());
}

}  // namespace
}  // namespace daduz
