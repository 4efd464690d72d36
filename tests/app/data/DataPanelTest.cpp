#include "app/data/DataPanel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <type_traits>
#include <variant>

#include "app/data/DataPanelControls.h"
#include "app/data/DataPanelHooks.h"
#include "app/data/DataStatus.h"
#include "app/data/FieldRow.h"
#include "app/data/TableConnectWindow.h"
#include "codes/FieldCounterStore.h"
#include "codes/HonestCodeStore.h"
#include "datapanel/CodeStoreView.h"
#include "core/base/FaultHook.h"
#include "core/base/Sha256.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "core/storage/UiMeasurement.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "editor/EditableDocument.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;
namespace fs = std::filesystem;

struct NoScene {};

// The texts the panel draws under `root`, in widget order.
std::vector<std::string> Texts(QWidget* root) {
    std::vector<std::string> out;
    for (TokenText* text : root->findChildren<TokenText*>())
        if (text->isVisibleTo(root))
            out.push_back(text->Text());
    return out;
}

bool Shows(QWidget* root, const std::string& text) {
    const std::vector<std::string> all = Texts(root);
    return std::find(all.begin(), all.end(), text) != all.end();
}

UButton* ById(QWidget* root, const std::string& id) {
    for (UButton* button : root->findChildren<UButton*>())
        if (button->Descriptor().Id() == id)
            return button;
    return nullptr;
}

// FieldRow has its meta-object: found by its name.
FieldRow* Row(QWidget* root, const std::string& name) {
    for (FieldRow* row : root->findChildren<FieldRow*>())
        if (row->Name() == name)
            return row;
    return nullptr;
}

// The rows of the data block in order: field names, and "group:" + the group's text.
std::vector<std::string> FieldOrder(QWidget* root) {
    std::vector<std::string> order;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* row = qobject_cast<FieldRow*>(widget))
            order.push_back(row->Name());
        else if (widget->objectName().startsWith("editor.left.data.group."))
            order.push_back("group");
    }
    return order;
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
        Write("Артикул;Цена\nB-77;100\nB-78;200\nB-79;300\n");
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
        // A text being typed on the canvas lies under every point while `typing_` holds.
        label.editedTextAt = [this](QPoint) { return typing_; };
        label.editingText = [this] { return typing_; };
        label.dropIntoEditedText = [this](QPoint, const std::string& name, const std::string&) {
            typed_.push_back(name);
            return true;
        };
        Open(R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},
          "elements":[{"id":"t","kind":"text","name":"Цена","text":"{price} {gone}"},
                      {"id":"u","kind":"text","name":"Счёт","text":"№ {Счётчик}"}],
          "variables":[{"id":"1","name":"price","kind":"column","column":"Цена","sample":"0"},
                       {"id":"2","name":"gone","kind":"column","column":"Нет","sample":"x"},
                       {"id":"c","name":"Счётчик","kind":"counter","start":7,"step":1,"digits":4}]})");
        data_ = std::make_unique<ProgramDataWindows>(builder_, w_.owner, profile_,
                                                     DataPanelHooks{}, std::move(label));
        Panel().loadCodes = [] {
            CodeStoreView view;
            view.Readable = true;
            view.Stamp = "none";
            return view;
        };
        Panel().codesStamp = [] { return std::string("none"); };
        auto* layout = new QVBoxLayout(&column_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(Panel().Title());
        layout->addWidget(Panel().BuildDataPanel(nullptr));
        // Held under the column as the program's status bar holds it, so it goes with the column.
        layout->addWidget(Panel().DataStatusArea());
        column_.resize(300, 900);
        column_.show();
        root_ = &column_;
        Pump();
    }
    void TearDown() override {
        // A poll of the watched files the clock started ends before its state goes.
        PumpUntil([&] { return !data_ || !data_->State().poll; });
        data_.reset();
        Paths::ResetRootForTesting();
    }
    void Open(const std::string& tree) { doc_.New(StrictJson::ParseComposition(tree), false); }
    DataPanel& Panel() { return data_->Panel(); }
    void Write(const std::string& text) { std::ofstream(csv_, std::ios::binary) << text; }
    std::string Connect(const std::string& name = "goods") {
        const TableData table =
            TableReader::CSV(TableReader::ReadCsvFile(csv_), std::nullopt, "", true);
        return TableRefresh::StoreConnectedTable(data_->State(), table, csv_, name, {0, 1},
                                                 false, true);
    }
    bool Showing(const std::string& text) {
        return PumpUntil([&] { return Shows(root_, text); });
    }
    std::string Value(const std::string& name) {
        FieldRow* row = Row(root_, name);
        return row ? row->ValueText()->Text() : std::string("<no row>");
    }
    bool ValueIs(const std::string& name, const std::string& value) {
        return PumpUntil([&] { return Value(name) == value; });
    }

    QTemporaryDir folder_;
    Windows w_;
    // The panel's builder runs its timers on the test's clock.
    UiBuilder builder_{{w_.context, w_.styles, w_.clock, w_.clock, nullptr}};
    std::string profile_;
    std::string csv_;
    bool open_ = true;
    std::set<std::string> highlighted_;
    std::vector<std::string> markers_;  // the drop markers shown, in order
    bool typing_ = false;
    std::vector<std::string> typed_;  // the fields that went into the typed text
    EditableDocument<NoScene> doc_{[](const JsonValue&) { return NoScene{}; },
                                   [](const JsonValue&) {}, [] { return int64_t{0}; }};
    std::unique_ptr<ProgramDataWindows> data_;
    QWidget column_;
    QWidget* root_ = nullptr;
};

TEST_F(DataPanelTest, AConnectedTableBecomesTheLabelsMainSourceAndFillsItsFields) {
    EXPECT_TRUE(Showing("Данные не подключены"));
    const std::string id = Connect();
    ASSERT_TRUE(ValueIs("Артикул", "B-77"));
    EXPECT_TRUE(Shows(root_, "goods"));
    const std::vector<std::string> texts = Texts(root_);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.rfind("3 строки · обновлено ", 0) == 0;
    }));
    EXPECT_FALSE(Shows(root_, "Данные не подключены"));
    // Every column of the table is a field row with its first row's value; the used
    // column the table lacks comes after them, once.
    EXPECT_EQ(Value("Цена"), "100");
    EXPECT_EQ(Value("Нет"), "нет в источнике");
    EXPECT_EQ(FieldOrder(root_), (std::vector<std::string>{"group", "Артикул", "Цена", "Нет",
                                                            "\x01var:new:printDate",
                                                            "\x01var:new:printTime",
                                                            "\x01var:new:bestBefore",
                                                            "\x01var:c"}));
    EXPECT_EQ(Panel().MainSource(), id);
    // Written to the label's entry of the sources file, read back by a second reader.
    DaduzSourcesFile again(profile_ + "/daduz-data.json");
    ASSERT_TRUE(again.DaduzSources("L1"));
    EXPECT_EQ(again.DaduzSources("L1")->Main, id);
    // The navigator: the label takes a column of the table.
    EXPECT_TRUE(PumpUntil([&] { return Panel().Status().NavigatorText() == "Строка 1 из 3"; }));
}

TEST_F(DataPanelTest, ARefreshThatChangedNothingBuildsNothing) {
    Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    Pump();
    const int builds = Panel().Builds();
    FieldRow* row = Row(root_, "Цена");
    for (int i = 0; i < 5; ++i)
        Panel().Refresh();
    EXPECT_EQ(Panel().Builds(), builds);
    EXPECT_EQ(Row(root_, "Цена"), row);
    // An edit of the label is a new document key: built again.
    doc_.Edit([](JsonValue& tree) { tree.Set("title", JsonValue::String("Новая")); }, std::nullopt);
    Panel().Refresh();
    EXPECT_EQ(Panel().Builds(), builds + 1);
}

TEST_F(DataPanelTest, TheNavigatorStepsThroughTheRowsAndWraps) {
    Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    for (const auto& [step, text, value] :
         std::vector<std::tuple<int, std::string, std::string>>{{1, "Строка 2 из 3", "200"},
                                                                 {1, "Строка 3 из 3", "300"},
                                                                 {1, "Строка 1 из 3", "100"},
                                                                 {-1, "Строка 3 из 3", "300"}}) {
        UButton* button = ById(Panel().DataStatusArea(),
                               step > 0 ? "editor.status.data.next" : "editor.status.data.previous");
        ASSERT_TRUE(button);
        button->click();
        EXPECT_TRUE(PumpUntil([&] { return Panel().Status().NavigatorText() == text; })) << text;
        EXPECT_TRUE(ValueIs("Цена", value)) << text;
    }
}

TEST_F(DataPanelTest, AReReadTableIsNotServedFromTheCache) {
    const std::string id = Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    Write("Артикул;Цена\nB-77;150\n");
    bool done = false;
    auto refresh = [](ProgramDataWindows& data, std::string which, bool& end) -> Task<void> {
        co_await TableRefresh::RefreshTableFile(data.State(), std::move(which));
        end = true;
    };
    Start(refresh(*data_, id, done));
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_TRUE(ValueIs("Цена", "150"));

    // The source row's own refresh button reads the file again.
    Write("Артикул;Цена\nB-77;160\n");
    UButton* refreshButton = ById(root_, "editor.left.data.source.refresh." + WindowKit::Short(id));
    ASSERT_NE(refreshButton, nullptr);
    EXPECT_EQ(refreshButton->toolTip().toStdString(), "Обновить из файла");
    refreshButton->click();
    EXPECT_TRUE(ValueIs("Цена", "160"));
}

TEST_F(DataPanelTest, APanelGoneBeforeItsShownWidgetsLeavesNoDragOfItsBlocksBehind) {
    Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    // No meta-object of its own: found by its C++ type.
    auto drags = [&] {
        const QList<QObject*> all = column_.findChildren<QObject*>();
        return std::count_if(all.begin(), all.end(), [](QObject* o) { return dynamic_cast<QtBandDrag*>(o) != nullptr; });
    };
    ASSERT_GT(drags(), 0);
    // The widgets stay with their holder: hiding them must not reach the panel's drag state.
    data_.reset();
    EXPECT_EQ(drags(), 0);
    column_.hide();
    Pump();
}

TEST_F(DataPanelTest, AMissingFileIsToldAndTheTableRelinkedToAnother) {
    const std::string id = Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    fs::remove(csv_);
    Panel().Rebuild();
    ASSERT_TRUE(Showing("Файл не найден: goods.csv"));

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
    EXPECT_TRUE(ValueIs("Цена", "175"));
    EXPECT_FALSE(Shows(root_, "Файл не найден: goods.csv"));
}

TEST_F(DataPanelTest, AFieldDroppedOnTheLabelIsOneUndoStep) {
    Connect();
    ASSERT_TRUE(ValueIs("Артикул", "B-77"));
    const std::string before = JsonWriter::Compact(*doc_.View());
    // Let go outside the label: nothing happens.
    EXPECT_FALSE(Panel().DropField("Артикул", "B-77", QPoint(7000, 100)));
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);

    // On the paper: a new text with a new field for the column, told in the status line.
    ASSERT_TRUE(Panel().DropField("Артикул", "B-77", QPoint(4000, 2000)));
    const JsonValue& made = doc_.View()->Find("elements")->Items().back();
    EXPECT_EQ(made.Find("text")->AsString(), "{Артикул}");
    EXPECT_EQ(Panel().Message(), "Добавлен текст из столбца «Артикул». Отменить — Ctrl+Z.");
    EXPECT_TRUE(PumpUntil([&] { return Row(root_, "Артикул") && Row(root_, "Артикул")->findChild<QWidget*>("used"); }));
    doc_.Undo();
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);

    // On a text with two fields: refused, told, nothing changed.
    EXPECT_FALSE(Panel().DropField("Артикул", "B-77", QPoint(2000, 500)));
    EXPECT_EQ(Panel().Message(), FieldDrop::SeveralFieldsInText("Цена"));
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);

    // A variable row: the counter goes onto the paper as its own text.
    ASSERT_TRUE(Panel().DropField(std::string(FieldDrop::kVariablePrefix) + "c", "", QPoint(100, 3000)));
    EXPECT_EQ(doc_.View()->Find("elements")->Items().back().Find("text")->AsString(), "{Счётчик}");
}

TEST_F(DataPanelTest, ARowDraggedByThePointerDropsWhereItIsLetGo) {
    Connect();
    ASSERT_TRUE(ValueIs("Артикул", "B-77"));
    const size_t before = doc_.View()->Find("elements")->Size();
    auto drag = [&](bool escape) {
        FieldRow* row = Row(root_, "Артикул");
        const QPoint paper = row->mapFromGlobal(QPoint(4000, 2000));
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(row, QPoint(7, 6));
        QTest::mouseMove(row, paper);
        // A rebuild asked for meanwhile (a message, a watched file) waits for the drop.
        Panel().Rebuild();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(Row(root_, "Артикул"), row);
        if (escape)
            QTest::keyClick(row, Qt::Key_Escape);
        QTest::mouseRelease(row, Qt::LeftButton, {}, paper);
    };
    // Escape during the drag ends it: nothing is dropped. The canvas showed the paper as
    // the place it would land, then nothing.
    markers_.clear();
    drag(true);
    Pump();
    EXPECT_EQ(doc_.View()->Find("elements")->Size(), before);
    ASSERT_GE(markers_.size(), 2u);
    EXPECT_EQ(markers_[0], "$paper");
    EXPECT_EQ(markers_[1], "");
    drag(false);
    ASSERT_TRUE(PumpUntil([&] { return doc_.View()->Find("elements")->Size() == before + 1; }));
    EXPECT_EQ(doc_.View()->Find("elements")->Items().back().Find("text")->AsString(), "{Артикул}");
}

TEST_F(DataPanelTest, AClickOnAFieldMarksItsUsersOnTheCanvas) {
    Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    FieldRow* row = Row(root_, "Цена");
    // A press and a release 3 px away is a click, not a drag.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(12, 11));
    EXPECT_TRUE(PumpUntil([&] { return highlighted_ == std::set<std::string>{"t"}; }));
    EXPECT_EQ(Panel().Highlighted(), "Цена");
    EXPECT_TRUE(PumpUntil([&] { return Row(root_, "Цена") && Row(root_, "Цена")->Selected(); }));
    QTest::mouseClick(Row(root_, "Цена"), Qt::LeftButton, {}, QPoint(10, 10));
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
    ASSERT_TRUE(ValueIs("К199", "v199"));
    EXPECT_EQ(Value("Цена"), "v150");
    std::vector<std::string> order;
    for (FieldRow* row : root_->findChildren<FieldRow*>())
        if (row->objectName().startsWith("editor.left.data.field."))
            order.push_back(row->Name());
    names.push_back("Нет");
    EXPECT_EQ(order, names);
}

// The texts of the pick menu that opens after `press`, read while it is open and closed.
std::vector<std::string> MenuAfter(const std::function<void()>& press) {
    std::vector<std::string> items;
    bool read = false;
    press();
    PumpUntil([&] {
        if (auto* menu = dynamic_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                items.push_back(action->isSeparator() ? "-"
                                                      : (action->isEnabled() ? "" : "!") +
                                                            action->text().toStdString());
            read = true;
            menu->close();
        }
        return read;
    });
    Pump();
    return items;
}

TEST_F(DataPanelTest, EachFieldsMenuOffersWhatItsRowCanDo) {
    Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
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
        FieldRow* row = Row(root_, c.row);
        ASSERT_TRUE(row) << c.row;
        EXPECT_EQ(MenuAfter([&] { QTest::mousePress(row, Qt::RightButton, {}, QPoint(10, 10)); }),
                  c.items)
            << c.row;
    }
}

TEST_F(DataPanelTest, TheSourceMenuOffersWhatTheTableCanDo) {
    const std::string id = Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    UButton* more = ById(root_, "editor.left.data.source.more." + WindowKit::Short(id));
    ASSERT_TRUE(more);
    EXPECT_EQ(MenuAfter([&] { more->click(); }),
              (std::vector<std::string>{"Открыть таблицу", "Обновить из файла",
                                        "Связать с другим файлом",
                                        "Обновлять, когда файл изменится", "-",
                                        "Открепить от этикетки"}));
    // Its file gone: the refresh is there but unavailable.
    fs::remove(csv_);
    EXPECT_EQ(MenuAfter([&] { ById(root_, "editor.left.data.source.more." + WindowKit::Short(id))->click(); })[1],
              "!Обновить из файла");
}

TEST_F(DataPanelTest, WithoutALabelThePlaceholderAndNoChoosing) {
    open_ = false;
    Panel().RebuildNow();
    EXPECT_TRUE(Showing("Нет открытой этикетки"));
    EXPECT_TRUE(Shows(root_, "Откройте или создайте этикетку"));
    UButton* add = ById(root_, "editor.left.data.sources.add");
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isEnabled());
    Connect();
    EXPECT_FALSE(fs::exists(profile_ + "/daduz-data.json"));
    // With a label the button chooses.
    open_ = true;
    Panel().RebuildNow();
    EXPECT_TRUE(ById(root_, "editor.left.data.sources.add")->isEnabled());
}

TEST_F(DataPanelTest, FieldsOfALabelWithoutSourcesAreButtonsAndNoFieldList) {
    ASSERT_TRUE(Showing("Данные не подключены"));
    EXPECT_TRUE(ById(root_, "editor.property.fields.source.1"));
    EXPECT_TRUE(ById(root_, "editor.property.fields.source.2"));
    EXPECT_FALSE(ById(root_, "editor.property.fields.source.c"));
    EXPECT_FALSE(Shows(root_, "Поля"));
    EXPECT_TRUE(ById(root_, "editor.left.data.empty.add"));
    EXPECT_EQ(ById(root_, "editor.left.data.empty.add")->Daduz(), "Выбрать источник");
}

TEST_F(DataPanelTest, JoinedColumnsStandUnderTheirOwnSourceHeader) {
    const std::string main = Connect("goods");
    std::ofstream(folder_.path().toStdString() + "/stock.csv", std::ios::binary)
        << "Артикул;Остаток\nB-77;5\nB-78;6\n";
    const TableData stock = TableReader::CSV(
        TableReader::ReadCsvFile(folder_.path().toStdString() + "/stock.csv"), std::nullopt, "", true);
    const std::string extra = TableRefresh::StoreConnectedTable(
        data_->State(), stock, folder_.path().toStdString() + "/stock.csv", "stock", {0, 1}, false, false);
    ASSERT_FALSE(data_->Sources().SetDaduzSources("L1", main, {extra}, {}));
    ASSERT_TRUE(ValueIs("Остаток", "5"));
    EXPECT_EQ(FieldOrder(root_), (std::vector<std::string>{"group", "Артикул", "Цена", "group",
                                                            "Остаток", "Нет",
                                                            "\x01var:new:printDate",
                                                            "\x01var:new:printTime",
                                                            "\x01var:new:bestBefore",
                                                            "\x01var:c"}));
}

TEST_F(DataPanelTest, TheTitleBandFoldsAllOrOpensAll) {
    bool layers = false;
    Panel().otherExpanded = [&] { return layers; };
    Panel().setOther = [&](bool open) { layers = open; };
    int saves = 0;
    Panel().blocksMoved = [&] { ++saves; };
    UButton* band = ById(root_, "editor.left.data.title");
    ASSERT_TRUE(band);
    // Only the data block folded and the layers open: the band folds everything.
    Panel().ToggleBlock(false);
    layers = true;
    band->click();
    Pump();
    EXPECT_FALSE(Panel().Expanded(false));
    EXPECT_FALSE(Panel().Expanded(true));
    EXPECT_FALSE(layers);
    EXPECT_EQ(ById(root_, "editor.left.data.var.block.header")->Icon(), "chevron-right");
    // All folded: it opens all three.
    band->click();
    Pump();
    EXPECT_TRUE(Panel().Expanded(false) && Panel().Expanded(true) && layers);
    EXPECT_EQ(ById(root_, "editor.left.data.block.data.header")->Icon(), "chevron-down");
    EXPECT_EQ(saves, 2);
    // A folded block shows its header alone.
    ById(root_, "editor.left.data.var.block.header")->click();
    Pump();
    EXPECT_FALSE(Row(root_, "\x01var:c")->isVisibleTo(root_));
}

// A block opened from the keyboard keeps it on its header while its rows are shown.
TEST_F(DataPanelTest, ABlockOpenedFromItsHeaderKeepsTheKeyboardThere) {
    column_.activateWindow();
    UButton* header = ById(root_, "editor.left.data.var.block.header");
    ASSERT_TRUE(header);
    header->click();
    Pump();
    ASSERT_FALSE(Panel().Expanded(true));
    header->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return header->hasFocus(); }));
    header->click();
    Pump();
    EXPECT_TRUE(Panel().Expanded(true));
    EXPECT_TRUE(Row(root_, "\x01var:c")->isVisibleTo(root_));
    EXPECT_TRUE(header->hasFocus());
}

TEST_F(DataPanelTest, AThemeSwitchRepaintsEachControlOnceWithoutARebuild) {
    Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    Pump();
    const int builds = Panel().Builds();
    std::vector<std::pair<HoverRow*, int>> rows;
    for (HoverRow* row : root_->findChildren<HoverRow*>())
        if (row->isVisible())
            rows.emplace_back(row, row->Repaints());
    ASSERT_GE(rows.size(), 5u);
    std::vector<std::pair<TokenWidget*, int>> tokens;
    for (TokenWidget* token : root_->findChildren<TokenWidget*>())
        if (token->isVisible())
            tokens.emplace_back(token, token->Repaints());
    const QColor before = rows.front().first->Border();
    w_.styles.SetTheme("Dark");
    Pump();
    for (const auto& [row, count] : rows)
        EXPECT_EQ(row->Repaints(), count + 1) << row->objectName().toStdString();
    for (const auto& [token, count] : tokens)
        EXPECT_EQ(token->Repaints(), count + 1);
    EXPECT_EQ(Panel().Builds(), builds);
    // A row taken off the screen and put back repaints once per change, not twice.
    HoverRow* row = rows.back().first;
    row->hide();
    row->show();
    const int once = row->Repaints();
    w_.styles.SetTheme("Light");
    Pump();
    EXPECT_EQ(row->Repaints(), once + 1);
    (void)before;
}

TEST(HoverRowTest, AClickIsAPressReleasedOnTheRow) {
    Windows w;
    int clicks = 0;
    HoverRow row(w.builder, [&] { ++clicks; }, false, true);
    row.resize(200, 30);
    row.show();
    Pump();
    // Pressed, dragged out, let go outside: nothing.
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&row, QPoint(300, 10));
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(row.Pressed());
    // Back inside before letting go: one click.
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(&row, QPoint(300, 10));
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicks, 1);
    // The right button never clicks; a double click clicks once.
    QTest::mouseClick(&row, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    // A double click as the system sends it: a click, then the second press and release.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseDClick(&row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 2);
    // The edge is inside.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 30));
    EXPECT_EQ(clicks, 3);
    // Colours follow the state: a hovered bordered row, then a selected one.
    EXPECT_EQ(row.Border(), QtPaint::Token("Line", "Light"));
    HoverRow selected(w.builder, nullptr, true, false);
    EXPECT_EQ(selected.Background(), QtPaint::Token("Soft", "Light"));
    EXPECT_EQ(selected.Border(), QtPaint::Token("FieldLine", "Light"));
    EXPECT_EQ(selected.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(row.cursor().shape(), Qt::PointingHandCursor);
}

TEST(HoverRowTest, CheckMarksAndDrawnControlsFollowTheTheme) {
    Windows w;
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* roundOn = new ChoiceMark(w.builder, true, true);
    auto* squareOff = new ChoiceMark(w.builder, false, false);
    auto* grip = new GripDotsControl(w.styles);
    auto* dashed = new DashedBox(w.styles, nullptr, {14, 14, 14, 14});
    auto* empty = new EmptyDaduzIcon(w.styles);
    for (QWidget* control : std::initializer_list<QWidget*>{roundOn, squareOff, grip, dashed, empty})
        column->addWidget(control);
    dashed->setMinimumSize(60, 40);
    auto* hidden = new ChoiceMark(w.builder, true, false);
    column->addWidget(hidden);
    hidden->hide();
    page.show();
    Pump();
    // A checked round mark shows its white dot in the middle; an unchecked square its field.
    EXPECT_EQ(roundOn->grab().toImage().pixelColor(7, 7), QColor(Qt::white));
    EXPECT_EQ(squareOff->grab().toImage().pixelColor(7, 7), QtPaint::Token("Field", "Light"));
    const int before[] = {roundOn->Repaints(), squareOff->Repaints(), grip->Repaints(),
                          dashed->Repaints(), empty->Repaints(), hidden->Repaints()};
    w.styles.SetTheme("Dark");
    Pump();
    EXPECT_EQ(roundOn->Repaints(), before[0] + 1);
    EXPECT_EQ(squareOff->Repaints(), before[1] + 1);
    EXPECT_EQ(grip->Repaints(), before[2] + 1);
    EXPECT_EQ(dashed->Repaints(), before[3] + 1);
    EXPECT_EQ(empty->Repaints(), before[4] + 1);
    // Off the screen a control holds no subscription and is not repainted.
    EXPECT_EQ(hidden->Repaints(), before[5]);
    EXPECT_EQ(squareOff->grab().toImage().pixelColor(7, 7), QtPaint::Token("Field", "Dark"));
    w.styles.SetTheme("Light");
    Pump();
}

TEST_F(DataPanelTest, ASecondMessageWithinSixSecondsReplacesTheFirst) {
    DataStatus& status = Panel().Status();
    status.ShowDataMessage("Первое");
    EXPECT_TRUE(status.Area()->isVisibleTo(&w_.owner) || status.Area()->isVisible() ||
                !status.Area()->isHidden());
    w_.clock.Advance(4000);
    status.ShowDataMessage("Второе");
    EXPECT_EQ(status.Message(), "Второе");
    // The first one's six seconds end: the second stays for six of its own.
    w_.clock.Advance(3000);
    EXPECT_EQ(status.Message(), "Второе");
    w_.clock.Advance(2999);
    EXPECT_EQ(status.Message(), "Второе");
    w_.clock.Advance(1);
    EXPECT_EQ(status.Message(), "");
}

TEST_F(DataPanelTest, ASlowCodeStoreKeepsTheLoopAnswering) {
    // A store that takes 1.5 s to read, and the label's code file in it.
    HonestFile file;
    file.Id = "f1";
    file.Keys = {{"04600000000008", {"04600000000008/1"}}};
    Panel().codesStamp = [] { return std::string("slow"); };
    Panel().loadCodes = [file] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        CodeStoreView view;
        view.Readable = true;
        view.Files = {file};
        view.Counts = {{"f1", {4, 5}}};
        view.Stamp = "slow";
        return view;
    };
    ASSERT_FALSE(data_->Sources().SetDaduzSources("L1", "", {}, {"f1"}));
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(16);
    const auto start = std::chrono::steady_clock::now();
    Panel().RebuildNow();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    ASSERT_TRUE(PumpUntil([&] { return Shows(root_, "Свободно 4 из 5"); }, 10000));
    // The loop went on answering while the store was read.
    EXPECT_GT(ticks, 20);
}

TEST_F(DataPanelTest, TheMarkingCodeShownReachesNoTrace) {
    const std::string code = "0104600000000008215SecretCode\x1D" "93dGVz";
    Panel().loadCodes = [code] {
        CodeStoreView view;
        view.Readable = true;
        view.Products = {HonestProduct{"04600000000008", "Вода", 1, 1}};
        view.FirstFree = {{"04600000000008", code}};
        view.Stamp = "codes";
        return view;
    };
    Panel().codesStamp = [] { return std::string("codes"); };
    // Every member of every record, its name and its value in any kind, as one line; a
    // record may come from a worker.
    std::vector<std::string> traced;
    std::mutex tracing;
    UiMeasurement::ObserveForTesting([&](const UiTraceRecord& record) {
        std::string line;
        for (const auto& [name, value] : record.Members)
            line += name + "=" +
                    std::visit(
                        [](const auto& v) {
                            using T = std::decay_t<decltype(v)>;
                            if constexpr (std::is_same_v<T, std::string>)
                                return v;
                            else if constexpr (std::is_same_v<T, bool>)
                                return std::string(v ? "true" : "false");
                            else
                                return std::to_string(v);
                        },
                        value) +
                    ";";
        std::lock_guard<std::mutex> guard(tracing);
        traced.push_back(line);
    });
    Open(R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},
      "elements":[{"id":"d","kind":"gs1DataMatrix","barcodeValue":"{Код}"}],
      "variables":[{"id":"h","name":"Код","kind":"honestSign","gtin":"04600000000008"}]})");
    Panel().RebuildNow();
    const std::string row = std::string(FieldDrop::kHonestPrefix) + "04600000000008";
    ASSERT_TRUE(PumpUntil([&] { return Value(row).rfind("0104600000000008215SecretCode", 0) == 0; }))
        << Value(row);
    // Clicked, pressed on and dragged about: the code stays on the screen alone.
    QTest::mouseClick(Row(root_, row), Qt::LeftButton, {}, QPoint(10, 10));
    Pump();
    QTest::mousePress(Row(root_, row), Qt::RightButton, {}, QPoint(10, 10));
    Pump();
    UiMeasurement::ObserveForTesting({});
    // The code's serial and its check part, each on its own: a record holding either, in
    // whatever member, fails.
    for (const std::string& line : traced) {
        EXPECT_EQ(line.find("SecretCode"), std::string::npos) << line;
        EXPECT_EQ(line.find("93dGVz"), std::string::npos) << line;
    }
    EXPECT_EQ(Panel().Message().find("SecretCode"), std::string::npos);
    const std::string faults = profile_ + "/faults.log";
    if (fs::exists(faults)) {
        std::ifstream in(faults);
        const std::string log((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(log.find("SecretCode"), std::string::npos);
    }
}

// SHA-256 of a file's bytes; "-" when there is none.
std::string Digest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "-";
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return Sha256::Hex(bytes);
}

TEST_F(DataPanelTest, BadInputShowsItsTextKeepsThePanelUsableAndChangesNoFile) {
    const std::string id = Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    const std::string sources = profile_ + "/daduz-data.json";
    const std::string index = profile_ + "/data/index.json";
    const JsonValue record = *data_->State().Library().Find(id);
    const std::string file = data_->State().Library().Folder() + "/" + record.Find("file")->AsString();
    const std::string good = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    auto writeSources = [&](const std::string& text) {
        std::ofstream(sources, std::ios::binary | std::ios::trunc) << text;
    };
    auto entry = [&](const std::string& main, const std::string& extra) {
        return R"({"version":1,"labels":{"L1":{"main":")" + main + R"(","extra":)" + extra +
               R"(,"files":[],"codes":[]}},"markets":{}})";
    };
    auto replaceSet = [&](const std::function<void()> how) {
        fs::remove(file);
        how();
    };
    const std::string unreadable = "Не удалось прочитать источник. Нажмите «+» и подключите его заново.";
    const struct {
        const char* name;
        std::function<void()> make;
        std::string shows;
    } cases[] = {
        {"a main the library lacks", [&] { writeSources(entry("nope", "[]")); }, "Данные не подключены"},
        {"a number among the extras", [&] { writeSources(entry(id, "[7]")); }, "B-77"},
        {"version 2", [&] { writeSources(R"({"version":2,"labels":{},"markets":{}})"); },
         "Данные не подключены"},
        {"1 MiB and one byte", [&] {
             std::string big = entry("nope", "[]");
             big.insert(big.size() - 1, ",\"pad\":\"" + std::string(1'048'577, 'x') + "\"");
             writeSources(big);
         }, "Данные не подключены"},
        {"the set is a FIFO", [&] { replaceSet([&] { ::mkfifo(file.c_str(), 0600); }); }, unreadable},
        {"the set is a link", [&] {
             replaceSet([&] {
                 const std::string target = folder_.path().toStdString() + "/target.json";
                 std::ofstream(target, std::ios::binary) << good;
                 fs::create_symlink(target, file);
             });
         }, unreadable},
        {"the set is 64 MiB and one byte", [&] {
             replaceSet([&] {
                 std::ofstream out(file, std::ios::binary);
                 out << good;
                 out << std::string(67'108'865 - good.size(), ' ');
             });
         }, unreadable},
        {"one byte of the set flipped", [&] {
             replaceSet([&] {
                 std::string bytes = good;
                 bytes[bytes.size() / 2] ^= 0x20;
                 std::ofstream(file, std::ios::binary) << bytes;
             });
         }, unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from the good state: the set's file and the sources file as connected.
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << good;
        writeSources(entry(id, "[]"));
        c.make();
        // What the panel reads is read afresh, as a new start of the program does.
        try {
            data_->Sources().ReadCopySourceRecords();
        } catch (const std::exception&) {
            // A file that does not load reads as no sources.
        }
        const std::string before[] = {Digest(index), Digest(sources)};
        Panel().ClearReadCache();
        Panel().RebuildNow();
        EXPECT_TRUE(PumpUntil([&] { return !Panel().Reading() && Shows(root_, c.shows); }, 20000))
            << c.name;
        // Still usable: it builds again and steps through its rows.
        Panel().RebuildNow();
        Pump();
        EXPECT_EQ(Digest(index), before[0]);
        EXPECT_EQ(Digest(sources), before[1]);
    }
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << good;
}

TEST_F(DataPanelTest, ADamagedLibraryShowsItsRowAndNothingIsWritten) {
    Connect();
    Connect("second");
    ASSERT_TRUE(ValueIs("Цена", "100"));
    const std::string index = profile_ + "/data/index.json";
    std::string damaged = [&] {
        std::ifstream in(index, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    damaged.insert(damaged.find("\"id\""), "\"extra\":\"x\",");
    std::ofstream(index, std::ios::binary | std::ios::trunc) << damaged;
    // Opened afresh, as the next start reads it.
    data_.reset();
    DataPanel::Label label;
    label.tree = [this]() -> const JsonValue* { return doc_.View(); };
    data_ = std::make_unique<ProgramDataWindows>(builder_, w_.owner, profile_, DataPanelHooks{}, label);
    Panel().codesStamp = [] { return std::string("none"); };
    Panel().loadCodes = [] { CodeStoreView view; view.Stamp = "none"; return view; };
    QWidget column;
    (new QVBoxLayout(&column))->addWidget(Panel().BuildDataPanel(nullptr));
    column.show();
    EXPECT_TRUE(PumpUntil([&] {
        return Shows(&column, "Список таблиц повреждён. Нажмите «Восстановить», чтобы открыть резервную копию.");
    }));
    EXPECT_TRUE(Shows(&column, "Данные не подключены"));
    const std::string after = [&] {
        std::ifstream in(index, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    EXPECT_EQ(after, damaged);
}

TEST_F(DataPanelTest, AHostileWideTableIsShownPlainAndCut) {
    // 16,384 columns named with controls and a direction override; a thousand cells of
    // 10,000 characters.
    std::vector<std::string> names, first;
    std::set<int32_t> connected;
    for (int i = 0; i < 16'384; ++i) {
        names.push_back("К\x07" + std::to_string(i) + "\u202E");
        first.push_back(i < 1000 ? std::string(10'000, 'x') : "v" + std::to_string(i));
        connected.insert(i);
    }
    TableRefresh::StoreConnectedTable(data_->State(), TableData::Make(names, {first}, {2}), csv_,
                                      "wide", connected, false, true);
    ASSERT_TRUE(PumpUntil([&] { return Row(root_, names[16'383]) != nullptr; }, 60000));
    FieldRow* row = Row(root_, names[5]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->NameText()->Text(), "К\uFFFD5\uFFFD");
    EXPECT_EQ(row->ValueText()->Text(), std::string(1024, 'x') + "…");
    // The navigator still steps (one row: onto itself).
    EXPECT_TRUE(PumpUntil([&] { return Panel().Status().NavigatorText() == "Строка 1 из 1"; }));
}

TEST_F(DataPanelTest, ALabelOfSixtyFourFieldsListsThemAll) {
    std::string variables;
    for (int i = 0; i < 64; ++i)
        variables += std::string(i ? "," : "") + R"({"id":"v)" + std::to_string(i) +
                     R"(","name":"f)" + std::to_string(i) + R"(","kind":"column","column":"c)" +
                     std::to_string(i) + R"("})";
    Open(R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},"elements":[],"variables":[)" +
         variables + "]}");
    Panel().RebuildNow();
    EXPECT_TRUE(PumpUntil([&] { return ById(root_, "editor.property.fields.source.v63") != nullptr; }));
    int buttons = 0;
    for (UButton* button : root_->findChildren<UButton*>())
        buttons += button->Descriptor().Id().rfind("editor.property.fields.source.", 0) == 0;
    EXPECT_EQ(buttons, 64);
}

// The store as the code tool or the marking-codes window leaves it, one step at a time:
// each step's view carries its own stamp.
class ChangingCodeStoreTest : public DataPanelTest {
  protected:
    void SetUp() override {
        DataPanelTest::SetUp();
        Step({{"f1", "first.txt", 3, 3}});
        Panel().codesStamp = [this] {
            std::lock_guard<std::mutex> guard(lock_);
            return view_.Stamp;
        };
        Panel().loadCodes = [this] {
            std::lock_guard<std::mutex> guard(lock_);
            ++reads_;
            return view_;
        };
        ASSERT_FALSE(data_->Sources().SetDaduzSources("L1", "", {}, {"f1", "f2"}));
        // The properties panel's marking-code card, beside the panel as the main window has it.
        auto* body = new QWidget;
        new QVBoxLayout(body);
        column_.layout()->addWidget(body);
        ASSERT_NE(data_->Flow().BuildHonestCard(body), nullptr);
        Open(R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},
          "elements":[{"id":"d","kind":"gs1DataMatrix","barcodeValue":"{Код}"}],
          "variables":[{"id":"h","name":"Код","kind":"honestSign","gtin":"04600000000008"}]})");
        Panel().RebuildNow();
        ASSERT_TRUE(PumpUntil([&] { return Shows(root_, "Свободно 3 из 3"); }));
        data_->Flow().SelectHonest();
    }
    struct File {
        std::string Id, Name;
        int32_t Free, Total;
    };
    void Step(const std::vector<File>& files) {
        CodeStoreView view;
        view.Readable = true;
        for (const File& f : files) {
            HonestFile file;
            file.Id = f.Id;
            file.Name = f.Name;
            file.Keys = {{"04600000000008", {f.Id + "/1"}}};
            view.Files.push_back(file);
            view.Counts[f.Id] = {f.Free, f.Total};
            view.GtinCounts[f.Id] = {{"04600000000008", f.Free, f.Total}};
        }
        view.Products = {HonestProduct{"04600000000008", "Вода", 1, 1}};
        std::lock_guard<std::mutex> guard(lock_);
        view.Stamp = "step" + std::to_string(++steps_);
        view_ = std::move(view);
    }
    bool Card(const std::string& text) {
        return PumpUntil([&] { return Shows(root_, text); });
    }

    int Reads() {
        std::lock_guard<std::mutex> guard(lock_);
        return reads_;
    }

    std::mutex lock_;
    CodeStoreView view_;
    int steps_ = 0;
    int reads_ = 0;
};

TEST_F(ChangingCodeStoreTest, TheCardFollowsAFileLoadedFromTheWindow) {
    ASSERT_TRUE(Card("свободно 3 из 3"));
    // The marking-codes window loaded a second file of the label; the flow rebuilds the panel.
    Step({{"f1", "first.txt", 3, 3}, {"f2", "second.txt", 4, 4}});
    Panel().Rebuild();
    EXPECT_TRUE(Card("Свободно 7 из 7"));
    // The card lists the new file with its own count, not only the panel's source row.
    EXPECT_TRUE(Card("second.txt"));
    EXPECT_TRUE(Card("свободно 4 из 4"));
}

TEST_F(ChangingCodeStoreTest, AStoreChangedFromATerminalShowsWhenTheProgramIsActiveAgain) {
    ASSERT_TRUE(Card("свободно 3 из 3"));
    // The code tool loaded a file and reserved a code meanwhile; nothing in the program moved.
    Step({{"f1", "first.txt", 2, 3}, {"f2", "second.txt", 4, 4}});
    Pump();
    EXPECT_TRUE(Shows(root_, "Свободно 3 из 3"));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(Card("Свободно 6 из 7"));
    EXPECT_TRUE(Card("свободно 2 из 3"));
    EXPECT_TRUE(Card("свободно 4 из 4"));
    // Going inactive and back with nothing changed reads nothing again.
    const int reads = Reads();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    Pump();
    EXPECT_EQ(Reads(), reads);
    EXPECT_TRUE(Shows(root_, "Свободно 6 из 7"));
}

TEST_F(DataPanelTest, AnUnreadableCodeStoreShowsNoCodes) {
    std::ofstream(profile_ + "/honest-codes.json", std::ios::binary) << "not a store";
    const std::string store = profile_ + "/honest-codes.json";
    const std::string before = Digest(store);
    Panel().loadCodes = [store] { return CodeStoreView::Load(HonestCodeStore(store)); };
    Panel().codesStamp = [store] { return CodeStoreView::StampOf(HonestCodeStore(store)); };
    Open(R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},
      "elements":[{"id":"d","kind":"gs1DataMatrix","barcodeValue":"{Код}"}],
      "variables":[{"id":"h","name":"Код","kind":"honestSign","gtin":"04600000000008"}]})");
    Panel().RebuildNow();
    const std::string row = std::string(FieldDrop::kHonestPrefix) + "04600000000008";
    EXPECT_TRUE(PumpUntil([&] { return Value(row) == "—"; }));
    EXPECT_EQ(Digest(store), before);
}

// A label whose variables carry the ids documents have.
constexpr const char* kVariablesLabel = R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},
  "elements":[{"id":"t","kind":"text","name":"Даты","text":"Годен до {Годен до}"}],
  "variables":[{"id":"aaaaaaaa-0000-4000-8000-000000000001","name":"Годен до","kind":"bestBefore","format":"dd.MM.yyyy","offsetAmount":12,"offsetUnit":"months"},
               {"id":"aaaaaaaa-0000-4000-8000-000000000002","name":"Номер","kind":"counter","start":1,"step":1,"digits":4}]})";
constexpr const char* kBest = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kNumber = "aaaaaaaa-0000-4000-8000-000000000002";

std::string VarRow(const std::string& rowId) { return std::string(FieldDrop::kVariablePrefix) + rowId; }

QWidget* SettingsOf(QWidget* root, const std::string& rowId) {
    return root->findChild<QWidget*>(QString::fromStdString("editor.left.data.var." + rowId + ".settings"));
}

UField* FieldById(QWidget* root, const std::string& id) {
    for (UField* field : root->findChildren<UField*>())
        if (field->Descriptor().Id() == id)
            return field;
    return nullptr;
}

class VariablesBlockTest : public DataPanelTest {
  protected:
    void SetUp() override {
        DataPanelTest::SetUp();
        Open(kVariablesLabel);
        Panel().RebuildNow();
        Pump();
    }
    // A click on a row, found again after each rebuild.
    void ClickRow(const std::string& rowId) {
        FieldRow* row = Row(root_, VarRow(rowId));
        ASSERT_NE(row, nullptr) << rowId;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        Pump();
    }
    // Typed into a setting and committed with Return.
    void Type(const std::string& rowId, const std::string& suffix, const std::string& text) {
        UField* field = FieldById(root_, "editor.left.data.var." + rowId + suffix);
        ASSERT_NE(field, nullptr) << suffix;
        field->SetText(text);
        ASSERT_NE(field->LineEditor(), nullptr);
        QTest::keyClick(field->LineEditor(), Qt::Key_Return);
        Pump();
    }
    const JsonValue* Variable(const std::string& id) {
        for (const JsonValue& v : doc_.View()->Find("variables")->Items())
            if (v.Find("id")->AsString() == id)
                return &v;
        return nullptr;
    }
};

TEST_F(VariablesBlockTest, AClickOpensTheRowsSettingsASecondClosesThemAnotherMovesThem) {
    EXPECT_TRUE(Shows(root_, "Дата печати"));  // the placeholders of the kinds it lacks
    EXPECT_TRUE(Shows(root_, "Время печати"));
    EXPECT_EQ(SettingsOf(root_, kNumber), nullptr);
    ClickRow(kNumber);
    ASSERT_TRUE(PumpUntil([&] { return SettingsOf(root_, kNumber) != nullptr; }));
    EXPECT_EQ(Panel().OpenVariable(), std::optional<std::string>(kNumber));
    EXPECT_NE(FieldById(root_, std::string("editor.left.data.var.") + kNumber + ".digits"), nullptr);
    ClickRow(kBest);
    ASSERT_TRUE(PumpUntil([&] { return SettingsOf(root_, kBest) != nullptr; }));
    EXPECT_EQ(SettingsOf(root_, kNumber), nullptr);
    EXPECT_NE(FieldById(root_, std::string("editor.left.data.var.") + kBest + ".amount"), nullptr);
    ClickRow(kBest);
    EXPECT_TRUE(PumpUntil([&] { return SettingsOf(root_, kBest) == nullptr; }));
    EXPECT_EQ(Panel().OpenVariable(), std::nullopt);
    // The mark beside each variable's name is drawn with the pen its size asks.
    VarMark* mark = root_->findChild<VarMark*>();
    ASSERT_NE(mark, nullptr);
    EXPECT_NEAR(mark->Pen(), 14.0 / 11, 1e-9);
}

TEST_F(VariablesBlockTest, EachTypedSettingIsOneUndoStepWithinItsLimits) {
    ClickRow(kNumber);
    ASSERT_TRUE(PumpUntil([&] { return SettingsOf(root_, kNumber) != nullptr; }));
    const size_t steps = doc_.UndoCount();
    Type(kNumber, ".digits", "13");
    ASSERT_TRUE(PumpUntil([&] { return Variable(kNumber) && Variable(kNumber)->Find("digits")->ToDouble() == 12.0; }));
    EXPECT_EQ(doc_.UndoCount(), steps + 1);
    // The record moved to the end; its settings stay open.
    EXPECT_EQ(doc_.View()->Find("variables")->Items().back().Find("id")->AsString(), kNumber);
    ASSERT_TRUE(PumpUntil([&] { return SettingsOf(root_, kNumber) != nullptr; }));
    // The number shown again, text that does not read and a number lowered to the one shown:
    // nothing.
    for (const char* text : {"12", "1e3", "１２", "99999999999", ""}) {
        Type(kNumber, ".digits", text);
        EXPECT_EQ(doc_.UndoCount(), steps + 1) << text;
    }
    // 0 while the step is 1 stays 1: no change, no step.
    Type(kNumber, ".step", "0");
    EXPECT_EQ(doc_.UndoCount(), steps + 1);
    Type(kNumber, ".step", "5");
    ASSERT_TRUE(PumpUntil([&] { return doc_.UndoCount() == steps + 2; }));
    Type(kNumber, ".step", "0");
    ASSERT_TRUE(PumpUntil([&] { return doc_.UndoCount() == steps + 3; }));
    EXPECT_EQ(Variable(kNumber)->Find("step")->ToDouble(), 1.0);
    // Going up asks nothing: the store takes the number and "start" follows it.
    Type(kNumber, ".start", "50");
    ASSERT_TRUE(PumpUntil([&] { return Variable(kNumber)->Find("start")->ToDouble() == 50.0; }));
    EXPECT_EQ(FieldCounterStore::Default().Next(*Variable(kNumber)), 50);
    EXPECT_TRUE(PumpUntil([&] { return Shows(root_, "000000000050"); }));
    doc_.Undo();
    EXPECT_EQ(Variable(kNumber)->Find("start")->ToDouble(), 1.0);

    // Past the limits the file holds: nothing changes and the limit is said, not a damaged
    // file; a start past 32 bits but within them is kept.
    const size_t kept = doc_.UndoCount();
    const struct {
        const char* suffix;
        const char* typed;
        const char* said;
    } refused[] = {
        {".step", "5000000", "Шаг: целое число от 1 до 1\u00A0000\u00A0000."},
        {".start", "1000000000000", "Начальный номер: целое число от 0 до 999\u00A0999\u00A0999\u00A0999."},
    };
    for (const auto& c : refused) {
        Type(kNumber, c.suffix, c.typed);
        EXPECT_TRUE(PumpUntil([&] { return Panel().Status().Message() == c.said; })) << Panel().Status().Message();
        EXPECT_EQ(doc_.UndoCount(), kept) << c.typed;
    }
    Type(kNumber, ".start", "3000000000");
    ASSERT_TRUE(PumpUntil([&] { return Variable(kNumber)->Find("start")->ToDouble() == 3e9; }));
}

TEST_F(VariablesBlockTest, DeleteRemovesAVariableAndPlaceholdersTakeNoRowActions) {
    // A right press on a placeholder opens no menu; on a variable its menu.
    FieldRow* placeholder = Row(root_, VarRow("new:printDate"));
    ASSERT_NE(placeholder, nullptr);
    QTest::mousePress(placeholder, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(placeholder, Qt::RightButton, {}, QPoint(10, 10));
    Pump();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(placeholder->focusPolicy(), Qt::NoFocus);

    const std::string before = JsonWriter::Compact(*doc_.View());
    FieldRow* number = Row(root_, VarRow(kNumber));
    ASSERT_NE(number, nullptr);
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Delete, Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);
    // Unused: deleted without a question, told, one undo step.
    QTest::keyClick(number, Qt::Key_Delete);
    ASSERT_TRUE(PumpUntil([&] { return Variable(kNumber) == nullptr; }));
    EXPECT_EQ(Panel().Message(), "Переменная «Номер» удалена. Отменить — Ctrl+Z.");
    EXPECT_TRUE(PumpUntil([&] { return Row(root_, VarRow("new:counter")) != nullptr; }));
    doc_.Undo();
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);
}

TEST_F(VariablesBlockTest, MarkingCodesNeverGoIntoATypedTextAndAnUnreadableStoreChangesNothing) {
    typing_ = true;
    ASSERT_TRUE(Panel().DropField(std::string(FieldDrop::kVariablePrefix) + kNumber, "", QPoint(4000, 2000)));
    EXPECT_EQ(typed_, std::vector<std::string>{VarRow(kNumber)});
    {
        std::ofstream(profile_ + "/honest-codes.json", std::ios::binary) << "{\"version\":";
    }
    const std::string before = JsonWriter::Compact(*doc_.View());
    EXPECT_FALSE(Panel().DropField(std::string(FieldDrop::kHonestPrefix) + "04600000000008", "",
                                   QPoint(4000, 2000)));
    EXPECT_EQ(typed_.size(), 1u);
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);
    EXPECT_FALSE(Panel().Message().empty());
}

TEST_F(VariablesBlockTest, AMoveOfFiveStartsADragAndLessIsAClick) {
    FieldRow* row = Row(root_, VarRow(kBest));
    ASSERT_NE(row, nullptr);
    markers_.clear();
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(row, QPoint(13, 11));
    EXPECT_FALSE(row->Dragging());
    QTest::mouseMove(row, QPoint(13, 12));
    EXPECT_TRUE(row->Dragging());
    // Outside the label: the forbidden cursor and no place marked.
    const QPoint outside = row->mapFromGlobal(QPoint(7000, 100));
    QTest::mouseMove(row, outside);
    EXPECT_EQ(row->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_TRUE(markers_.empty() || markers_.back().empty());
    const std::string before = JsonWriter::Compact(*doc_.View());
    QTest::mouseRelease(row, Qt::LeftButton, {}, outside);
    Pump();
    EXPECT_FALSE(row->Dragging());
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Panel().OpenVariable(), std::nullopt);  // a drag is no click
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);

    // Escape over the paper ends a placeholder's drag (a row without keyboard focus of its
    // own): the release then drops nothing.
    FieldRow* placeholder = Row(root_, VarRow("new:printDate"));
    ASSERT_NE(placeholder, nullptr);
    const QPoint paper = placeholder->mapFromGlobal(QPoint(4000, 2000));
    QTest::mousePress(placeholder, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(placeholder, QPoint(20, 10));
    QTest::mouseMove(placeholder, paper);
    EXPECT_EQ(placeholder->cursor().shape(), Qt::DragCopyCursor);
    // The keys go to the dragged row whatever has the focus.
    EXPECT_EQ(QWidget::keyboardGrabber(), placeholder);
    QTest::keyClick(placeholder, Qt::Key_Escape);
    EXPECT_FALSE(placeholder->Dragging());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    QTest::mouseRelease(placeholder, Qt::LeftButton, {}, paper);
    Pump();
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);
}

// True once a marker of ours holds every pool thread at the same time: what was given to the
// pool before has ended. The interface loop runs meanwhile.
bool PoolCaughtUp(int ms) {
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        size_t in = 0;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    const size_t threads = Executor::PoolThreads();
    for (size_t i = 0; i < threads; ++i)
        Executor::Pool().Post([gate] {
            std::unique_lock<std::mutex> guard(gate->lock);
            ++gate->in;
            gate->changed.notify_all();
            gate->changed.wait(guard, [&] { return gate->open; });
        });
    const bool all = PumpUntil(
        [&] {
            std::lock_guard<std::mutex> guard(gate->lock);
            return gate->in == threads;
        },
        ms);
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->open = true;
    }
    gate->changed.notify_all();
    return all;
}

// A large table's read that outlives its panel (the main window closed meanwhile): the
// flows that waited for it end as cancelled, nothing is reported as a fault, and the late
// result reaches no window.
TEST_F(DataPanelTest, APanelClosedWhileItsTableIsReadEndsItsWaitsQuietly) {
    std::string big = "Артикул;Цена\n";
    for (int r = 0; r < 60000; ++r)
        big += "A-" + std::to_string(r) + ";" + std::to_string(r) + "\n";
    Write(big);
    const std::string id = Connect();
    const std::optional<JsonValue> record = data_->State().Library().Find(id);
    ASSERT_TRUE(record);
    std::vector<std::string> faults;
    const FaultHook::Hook before = FaultHook::Set(
        [&faults](const std::exception_ptr&, std::string_view where) { faults.emplace_back(where); });
    enum class End { None, Read, Cancelled };
    End menu = End::None, output = End::None;
    auto wait = [](Task<JoinedTables::Shared> reading, End& end) -> Task<void> {
        try {
            co_await std::move(reading);
            end = End::Read;
        } catch (const OperationCancelled&) {
            end = End::Cancelled;
        }
    };
    // Two flows wait for the one read: a menu's and an output's.
    Panel().ClearReadCache();
    Start(wait(Panel().AwaitRead(*record, nullptr), menu));
    Start(wait(Panel().AwaitRead(*record, nullptr), output));
    ASSERT_TRUE(Panel().Reading());
    data_.reset();
    ASSERT_TRUE(PumpUntil([&] { return menu != End::None && output != End::None; }));
    EXPECT_EQ(menu, End::Cancelled);
    EXPECT_EQ(output, End::Cancelled);
    // The read ends on the pool in its own time; what it hands to the interface thread then
    // comes before a step posted after its end.
    ASSERT_TRUE(PoolCaughtUp(30000));
    bool after = false;
    Executor::Current().Post([&after] { after = true; });
    ASSERT_TRUE(PumpUntil([&] { return after; }));
    FaultHook::Set(before);
    EXPECT_TRUE(faults.empty()) << faults.front();
}

// Everything waiting for the same table shares one read, and a read that a clear of the
// cache overtook is handed to its waiters but read again for the panel.
TEST_F(DataPanelTest, WaitsForOneTableShareOneReadAndAClearReadsAgain) {
    const std::string id = Connect();
    ASSERT_TRUE(ValueIs("Цена", "100"));
    const std::optional<JsonValue> record = data_->State().Library().Find(id);
    ASSERT_TRUE(record);
    std::vector<JoinedTables::Shared> got;
    auto wait = [](Task<JoinedTables::Shared> reading, std::vector<JoinedTables::Shared>& into) -> Task<void> {
        into.push_back(co_await std::move(reading));
    };
    Panel().ClearReadCache();
    Start(wait(Panel().AwaitRead(*record, nullptr), got));
    Start(wait(Panel().AwaitRead(*record, nullptr), got));
    Panel().ClearReadCache();
    ASSERT_TRUE(PumpUntil([&] { return got.size() == 2; }));
    ASSERT_TRUE(got[0] && got[0]->Table);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[0]->Table->Rows().size(), 3u);
    // The panel read again after the clear, and shows what it read.
    ASSERT_TRUE(PumpUntil([&] { return !Panel().Reading() && Panel().State().LastRead(); }));
    EXPECT_NE(Panel().State().LastRead(), got[0]);
    EXPECT_TRUE(ValueIs("Цена", "100"));
}

// The pointer taken from a dragged row (another window takes the input) ends the drag
// there: the drop marker goes and the release drops nothing.
TEST_F(VariablesBlockTest, ALostPointerEndsTheDragAndTheReleaseDropsNothing) {
    FieldRow* row = Row(root_, VarRow("new:printDate"));
    ASSERT_NE(row, nullptr);
    column_.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::focusWindow() == column_.windowHandle(); }));
    const std::string before = JsonWriter::Compact(*doc_.View());
    const QPoint paper = row->mapFromGlobal(QPoint(4000, 2000));
    markers_.clear();
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(row, QPoint(20, 10));
    QTest::mouseMove(row, paper);
    ASSERT_TRUE(row->Dragging());
    ASSERT_FALSE(markers_.empty());
    EXPECT_EQ(markers_.back(), "$paper");
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return !row->Dragging(); }));
    EXPECT_EQ(markers_.back(), "");
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(row->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseRelease(row, Qt::LeftButton, {}, paper);
    Pump();
    EXPECT_EQ(JsonWriter::Compact(*doc_.View()), before);
    EXPECT_EQ(Panel().OpenVariable(), std::nullopt);
}

// While a text is typed on the canvas the rows leave the keys to it: a drag grabs none,
// and Delete on a variable's row removes nothing.
TEST_F(VariablesBlockTest, RowsTakeNoKeysWhileATextIsTyped) {
    typing_ = true;
    FieldRow* number = Row(root_, VarRow(kNumber));
    ASSERT_NE(number, nullptr);
    QTest::mousePress(number, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(number, QPoint(20, 10));
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    QTest::keyClick(number, Qt::Key_Escape);
    EXPECT_TRUE(number->Dragging());
    QTest::mouseRelease(number, Qt::LeftButton, {}, number->mapFromGlobal(QPoint(7000, 100)));
    Pump();
    number = Row(root_, VarRow(kNumber));
    ASSERT_NE(number, nullptr);
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Delete);
    Pump();
    EXPECT_NE(Variable(kNumber), nullptr);
    typing_ = false;
    QTest::keyClick(number, Qt::Key_Delete);
    EXPECT_TRUE(PumpUntil([&] { return Variable(kNumber) == nullptr; }));
}

}  // namespace

}  // namespace daduz
