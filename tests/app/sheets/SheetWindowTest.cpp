// The sheet layout window offscreen over a real composition: its construction and empty
// states, the tooltips its owner gives, thumbnails drawn once while their content stays,
// the quantity field's rules, one layout however often "Разместить все" is pressed, and
// picked files of every kind with the list of those that failed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "app/sheets/ISheetWindowOwner.h"
#include "app/sheets/SheetWindow.h"
#include "app/sheets/SheetGridView.h"
#include "core/json/JsonReader.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "data/TableData.h"
#include "core/storage/UiMeasurement.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "render/build/SceneBuilder.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"
#include "sheets/Composition.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"
#include "sheetviews/SheetPanelLayout.h"
#include "sheetviews/SheetPanels.h"
#include "sheetviews/SheetSources.h"
#include "templates/TemplatesTestSupport.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/QuantityContour.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/USplitter.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

class StandInOwner final : public ISheetWindowOwner {
  public:
    std::optional<std::string> CommandCaption(const std::string& id) override {
        asked.push_back(id);
        if (id == "grid.place")
            return std::string("Разместить текущую этикетку (Ctrl+Enter)");
        if (id == "delete")
            return std::string("Удалить (Backspace)");
        return std::nullopt;
    }
    void ToggleSharedSheets() override { ++toggles; }
    std::vector<std::string> asked;
    int toggles = 0;
};

class StandInHost final : public ISheetWindowHost {
  public:
    explicit StandInHost(UiBuilder& builder) : builder_(builder) {}
    UiBuilder& SheetBuilder() override { return builder_; }
    bool SharedSheets() const override { return false; }
    std::vector<WorkspaceSource> SheetTabs() const override { return {}; }
    JsonValue SheetTabDocument(const WorkspaceSource&) const override {
        throw InvalidDataError(std::string("Исходная вкладка закрыта или заменена."));
    }
    DocumentSession::OffThreadBuilder SheetLabelBuilder() const override {
        return [](const JsonValue& document, TextShaper& shaper) {
            return SceneBuilder().Build(document, &shaper);
        };
    }
    std::string SheetProfileFolder() const override { return profile; }
    Task<void> ChangeSheetFormat(QtWindow&, Composition&) override { co_return; }
    Task<void> ImportComposition(QtWindow&, Composition&) override { co_return; }
    Task<void> ExportSheets(QtWindow&, Composition&, bool all) override {
        exports.push_back(all);
        co_return;
    }
    Task<void> PrintSheets(QtWindow&, Composition&, bool all) override {
        prints.push_back(all);
        co_return;
    }
    std::vector<bool> exports;
    std::vector<bool> prints;
    Task<void> SheetClipboard(Composition&, std::string) override { co_return; }
    void RemoveSheetSources(Composition& composition, const std::vector<std::string>& ids) override {
        composition.RemoveSources(ids, std::nullopt);
    }
    QWidget* OpenSheetMenu(QtWindow&, QWidget*, const std::string& prefix, std::vector<SheetMenuRow> rows,
                           std::function<bool()> current, bool) override {
        menuPrefix = prefix;
        menuRows = std::move(rows);
        menuCurrent = std::move(current);
        return nullptr;
    }
    // Held until `holdTables` is false, as a read on the pool would be.
    Task<void> ReadSheetTables(const Composition&) override {
        ++tableReads;
        while (holdTables)
            co_await Yield{};
    }
    int tableReads = 0;
    bool holdTables = false;
    QWidget* SheetParameterRows(Composition&, const std::string& prefix,
                                std::function<void()>& refresh) override {
        parameterPrefix = prefix;
        refresh = [this] {
            ++parameterRefreshes;
            if (onParameterRefresh) {
                onParameterRefresh();
            }
        };
        return new QWidget;
    }
    std::string parameterPrefix;
    int parameterRefreshes = 0;
    // Runs inside each refresh of the window's parameter rows.
    std::function<void()> onParameterRefresh;
    std::string profile;
    std::string menuPrefix;
    std::vector<SheetMenuRow> menuRows;
    std::function<bool()> menuCurrent;

  private:
    UiBuilder& builder_;
};

JsonValue Label(const std::string& title) {
    JsonValue document =
        JsonReader::Parse(test::Slurp(std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx"));
    document.Set("title", JsonValue::String(title));
    return document;
}

std::vector<uint8_t> Png(int32_t w, int32_t h) {
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 0x80);
    return ImageEncoder::Png(ImageView{pixels.data(), w, h, w * 4}, true);
}

class SheetWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = folder_.path().toStdString();
        profile_ = test::MakeProfile(home_).string();
        composition_ = std::make_unique<Composition>(PraloComposition::New());
        host_ = std::make_unique<StandInHost>(w_.builder);
        host_->profile = profile_;
    }
    void TearDown() override {
        if (window_) {
            window_->Close();
            Pump();
            // No picture may still be drawing when the application goes.
            EXPECT_TRUE(PumpUntil([&] {
                return window_->ThumbnailsPending() == 0 && !(window_->Grid() && window_->Grid()->Rendering());
            }, 10000));
        }
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(top); d && d->isVisible())
                d->Close();
        Pump();
        // Closing may have rebuilt the lists once more.
        if (window_)
            EXPECT_TRUE(PumpUntil([&] {
                return window_->ThumbnailsPending() == 0 && !(window_->Grid() && window_->Grid()->Rendering());
            }, 10000));
        window_.reset();
        test::DropProfile();
    }

    static Task<void> Present(SheetWindow& window, UiWindow& over) {
        Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(window, over);
        co_await std::move(shown);
    }

    SheetWindow& Open() {
        window_ = std::make_unique<SheetWindow>(owner_, *host_, *composition_);
        Start(Present(*window_, w_.owner));
        EXPECT_TRUE(PumpUntil([&] { return window_->isVisible(); }, 5000));
        Pump();
        return *window_;
    }

    // Every thumbnail asked for so far has come.
    bool Settled() {
        Pump();
        const int64_t before = window_->ThumbnailRenders();
        QTest::qWait(150);
        Pump();
        return window_->ThumbnailRenders() == before;
    }

    // UDaduz has no meta-object of its own: children are looked at as widgets.
    template <class T>
    T* Find(const std::string& id) {
        for (QWidget* child : window_->findChildren<QWidget*>())
            if (auto* w = dynamic_cast<T*>(child); w && w->Bound().Descriptor().Id() == id)
                return w;
        return nullptr;
    }

    QtDialogWindow* Dialog() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(top); d && d->isVisible())
                return d;
        return nullptr;
    }

    QTemporaryDir folder_;
    std::string home_;
    std::string profile_;
    Windows w_;
    StandInOwner owner_;
    std::unique_ptr<StandInHost> host_;
    std::unique_ptr<Composition> composition_;
    std::unique_ptr<SheetWindow> window_;
};

TEST_F(SheetWindowTest, AnEmptyCompositionShowsItsEmptyStatesAndTheOwnersCaptions) {
    SheetWindow& window = Open();
    EXPECT_EQ(window.Title(), "Раскладка на листе");
    EXPECT_EQ(window.minimumWidth(), 1060);
    EXPECT_EQ(window.minimumHeight(), 520);
    UDaduz* title = Find<UDaduz>("sheets.sources.empty.title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->Text(), "Нет файлов");
    EXPECT_TRUE(Find<UDaduz>("sheets.placed.empty.title")->isVisible());
    EXPECT_FALSE(Find<UDaduz>("sheets.pages.empty.title")->isVisible());
    EXPECT_EQ(Find<UDaduz>("sheets.preview.position")->Text(), "Лист 1 из 1");
    // An empty list's hint wraps within 210 pixels onto lines 18 apart, none of it cut off.
    for (const char* id : {"sources", "placed"}) {
        UDaduz* detail = Find<UDaduz>(std::string("sheets.") + id + ".empty.detail");
        ASSERT_NE(detail, nullptr) << id;
        EXPECT_TRUE(PumpUntil([&] { return detail->height() >= 36; }, 3000))
            << id << ": " << detail->width() << " × " << detail->height();
        EXPECT_LE(detail->width(), 210) << id;
        EXPECT_GT(QFontMetricsF(detail->TextFont()).horizontalAdvance(
                      QString::fromStdString(detail->Text())),
                  detail->width())
            << id << ": one line would not hold it";
    }
    for (const char* id : {"automatic", "previous", "next", "print", "printAll", "export", "sources.clear"})
        EXPECT_FALSE(window.ActionButton(id)->isEnabled()) << id;
    for (const char* id : {"files", "format", "sheet.add", "duplicate"})
        EXPECT_TRUE(window.ActionButton(id)->isEnabled()) << id;
    EXPECT_EQ(window.ActionButton("grid.place")->toolTip().toStdString(),
              "Разместить текущую этикетку (Ctrl+Enter)");
    EXPECT_EQ(window.ActionButton("sheet.delete")->toolTip().toStdString(), "Удалить (Backspace)");
    for (const char* never : {"previous", "next", "files", "format", "automatic", "sources.clear", "sheet.delete"})
        EXPECT_EQ(std::count(owner_.asked.begin(), owner_.asked.end(), never), 0) << never;
    Find<UButton>("sheets.pages.shared")->click();
    EXPECT_EQ(owner_.toggles, 1);
    // The owner's parameter rows, re-read by every refresh.
    EXPECT_EQ(host_->parameterPrefix, "sheets.parameters");
    const int refreshes = host_->parameterRefreshes;
    EXPECT_GT(refreshes, 0);
    window.Refresh();
    EXPECT_EQ(host_->parameterRefreshes, refreshes + 1);
    // The room beyond the panels' default widths goes to the preview.
    window.resize(1500, 760);
    EXPECT_TRUE(PumpUntil([&] {
        UPanel* preview = Find<UPanel>("sheets.preview.root");
        UPanel* placed = Find<UPanel>("sheets.placed.root");
        return preview && placed && std::abs(preview->width() - 677) <= 1 &&
               std::abs(placed->width() - 240) <= 1;
    }, 3000)) << Find<UPanel>("sheets.preview.root")->width();
}

TEST_F(SheetWindowTest, PrintAndExportTakeEverySheetOrTheMarkedOnesAndWaitForAPlacedLabel) {
    composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native", std::nullopt, std::nullopt);
    composition_->AddPage();
    composition_->Activate(0);
    SheetWindow& window = Open();
    // Nothing placed yet: nothing to write.
    EXPECT_FALSE(window.ActionButton("export")->isEnabled());
    composition_->Selection({0});
    composition_->PlaceSelected(true);
    ASSERT_TRUE(PumpUntil([&] { return window.ActionButton("export")->isEnabled(); }, 5000));
    window.ActionButton("export")->click();
    ASSERT_TRUE(PumpUntil([&] { return host_->exports.size() == 1; }, 5000));
    EXPECT_TRUE(host_->exports[0]);
    // The button takes no second press until its first run has ended.
    ASSERT_TRUE(PumpUntil([&] { return !window.ActionButton("export")->property("daduzBusy").toBool(); }, 5000));
    // A marked sheet without a label leaves nothing for the button to write.
    composition_->SelectedPages().insert(composition_->PageIds().back());
    window.Refresh();
    ASSERT_TRUE(PumpUntil([&] { return !window.ActionButton("export")->isEnabled(); }, 5000));
    composition_->SelectedPages().insert(composition_->PageIds().front());
    window.Refresh();
    ASSERT_TRUE(PumpUntil([&] { return window.ActionButton("export")->isEnabled(); }, 5000));
    window.ActionButton("export")->click();
    ASSERT_TRUE(PumpUntil([&] { return host_->exports.size() == 2; }, 5000));
    EXPECT_FALSE(host_->exports[1]);
    // The window's commands name the scope themselves.
    Start(window.InvokeCommand("exportAll"));
    Start(window.InvokeCommand("export"));
    ASSERT_TRUE(PumpUntil([&] { return host_->exports.size() == 4; }, 5000));
    EXPECT_TRUE(host_->exports[2]);
    EXPECT_FALSE(host_->exports[3]);
    // The marked sheets hold a label: both prints are on, each naming its scope.
    ASSERT_TRUE(window.ActionButton("print")->isEnabled());
    ASSERT_TRUE(window.ActionButton("printAll")->isEnabled());
    window.ActionButton("printAll")->click();
    ASSERT_TRUE(PumpUntil([&] { return host_->prints.size() == 1; }, 5000));
    Start(window.InvokeCommand("print"));
    ASSERT_TRUE(PumpUntil([&] { return host_->prints.size() == 2; }, 5000));
    EXPECT_EQ(host_->prints, (std::vector<bool>{true, false}));
    // Only the empty sheet marked: the marked print is off, the print of all is not.
    composition_->SelectedPages().erase(composition_->PageIds().front());
    window.Refresh();
    ASSERT_TRUE(PumpUntil([&] { return !window.ActionButton("print")->isEnabled(); }, 5000));
    EXPECT_TRUE(window.ActionButton("printAll")->isEnabled());
}

TEST_F(SheetWindowTest, CellClicksOnAnUnchangedSheetDrawNoThumbnailAgain) {
    const std::string id = composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    composition_->Selection({0, 1});
    composition_->PlaceSelected(true);
    SheetWindow& window = Open();
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 10000));
    const int64_t drawn = window.ThumbnailRenders();
    // The sheet, and one picture for the source and its placed group: they show one label.
    EXPECT_EQ(drawn, 2);
    for (int i = 0; i < 10; ++i) {
        composition_->Selection({i % 5});
        Pump();
    }
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 10000));
    EXPECT_EQ(window.ThumbnailRenders(), drawn);
    // A placement changes the sheet's picture: the sheet alone is drawn again.
    composition_->Selection({5});
    composition_->PlaceSelected(true);
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }, 10000));
    EXPECT_EQ(window.ThumbnailRenders(), drawn + 1);
    (void)id;
}

// A sheet of 100 × 100 cells, every one holding a label, is more than one drawing may
// hold: the grid keeps no picture, says why in Russian and traces the refusal.
TEST_F(SheetWindowTest, ASheetTooBigToDrawIsRefusedInWordsAndTraced) {
    JsonValue templ = *SheetLayout::Empty().Find("template");
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, double>>{
             {"columns", 100}, {"rows", 100}, {"cellWidthMM", 2}, {"cellHeightMM", 2.9},
             {"marginLeftMM", 5}, {"marginRightMM", 5}, {"marginTopMM", 3}, {"marginBottomMM", 4},
             {"horizontalGapMM", 0}, {"verticalGapMM", 0}}) {
        templ.Set(key, JsonValue::Number(value));
    }
    composition_->ChangeGeometry(&templ, std::nullopt, true);
    composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native", std::nullopt, std::nullopt);
    std::vector<int32_t> cells(10'000);
    std::iota(cells.begin(), cells.end(), 0);
    composition_->Selection(cells);
    composition_->PlaceSelected(true);
    std::vector<UiTraceRecord> refused;
    UiMeasurement::ObserveForTesting([&](const UiTraceRecord& r) {
        if (r.Text("kind") == "sheet-preview-refused") {
            refused.push_back(r);
        }
    });
    SheetWindow& window = Open();
    ASSERT_TRUE(PumpUntil([&] { return window.Grid() && window.Grid()->PreviewFailure(); }, 30000));
    UiMeasurement::ObserveForTesting(nullptr);
    const std::string failure = *window.Grid()->PreviewFailure();
    EXPECT_NE(failure.find("лист из 10000 этикеток слишком сложен"), std::string::npos) << failure;
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused[0].Text("error"), failure);
    EXPECT_EQ(refused[0].Text("element"), window.Grid()->objectName().toStdString());
}

// The quantity field and its stepper are one contour in the field's own appearance
// colours, as wide as the digits typed need and never narrower than 43 for the field.
TEST_F(SheetWindowTest, TheQuantityBoxIsOneContourAsWideAsItsDigits) {
    const std::string id = composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    Open();
    UField* field = Find<UField>("sheets.sources.items." + id + ".quantity");
    ASSERT_NE(field, nullptr);
    auto* contour = dynamic_cast<QuantityContour*>(field->parentWidget());
    ASSERT_NE(contour, nullptr);
    EXPECT_TRUE(field->Looks().Borderless);
    const auto* up = Find<UButton>("sheets.sources.items." + id + ".increment");
    const auto* down = Find<UButton>("sheets.sources.items." + id + ".decrement");
    ASSERT_TRUE(up && down);
    EXPECT_EQ(up->parentWidget(), contour);
    EXPECT_EQ(down->parentWidget(), contour);
    EXPECT_EQ(contour->height(), 28);
    EXPECT_EQ(up->height() + down->height(), 28);
    field->SetText("7");
    Pump();
    const int narrow = contour->width();
    EXPECT_EQ(narrow, 43 + 21);
    EXPECT_EQ(field->width(), narrow - 21);
    field->SetText("123456");
    ASSERT_TRUE(PumpUntil([&] { return contour->width() > narrow; }, 3000));
    EXPECT_EQ(field->width(), contour->width() - 21);
    // The row's column grows with it: the remove button stays clear of the stepper.
    const auto* remove = Find<UButton>("sheets.sources.items." + id + ".remove");
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return remove->geometry().left() >= contour->geometry().right(); }, 3000))
        << remove->geometry().left() << " " << contour->geometry().right();
    // The outline is the field's border colour from the theme, not a colour of its own.
    const PaintValue border =
        w_.builder.Styles().Resolve(field->Descriptor(), "border", "normal", "color").Value;
    ASSERT_TRUE(border.Rgba());
    const QImage drawn = contour->grab().toImage();
    const QColor top = drawn.pixelColor(contour->width() / 2, 0);
    const QColor expected = QtDefaults::Color(border);
    EXPECT_LE(std::abs(top.red() - expected.red()) + std::abs(top.green() - expected.green()) +
                  std::abs(top.blue() - expected.blue()), 12)
        << top.name().toStdString() << " " << expected.name().toStdString();
}

TEST_F(SheetWindowTest, TheQuantityFieldTakesWholeNumbersUpTo999999AndPressedTwiceLaysOutOnce) {
    const std::string id = composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    SheetWindow& window = Open();
    UField* field = Find<UField>("sheets.sources.items." + id + ".quantity");
    ASSERT_NE(field, nullptr);
    struct Case {
        std::string typed;
        std::string shown;
        std::optional<int32_t> stored;
    } cases[] = {
        {"12", "12", 12},  {"12a", "12", 12},   {"1000000", "12", 12},
        {"999999", "999999", 999999}, {" 5", "999999", 999999}, {"٣", "999999", 999999},
        {"30", "30", 30},
    };
    for (const Case& c : cases) {
        field->SetText(c.typed);
        Pump();
        EXPECT_EQ(field->Text(), c.shown) << c.typed;
        EXPECT_EQ(composition_->Quantities().at(id), *c.stored) << c.typed;
    }
    field->SetText("");
    Pump();
    EXPECT_FALSE(window.ActionButton("automatic")->isEnabled());
    field->SetText("30");
    Pump();
    ASSERT_TRUE(window.ActionButton("automatic")->isEnabled());
    // A refresh puts the focus back on the field of the same id in the rebuilt row.
    QApplication::setActiveWindow(&window);
    field->setFocus(Qt::OtherFocusReason);
    Pump();
    ASSERT_TRUE(field->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == field);
    window.Refresh();
    EXPECT_TRUE(PumpUntil([&] {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (auto* f = dynamic_cast<UField*>(w))
                return f->Descriptor().Id() == "sheets.sources.items." + id + ".quantity" &&
                       f->isVisible();
        return false;
    }, 3000));

    const size_t undo = composition_->UndoCount();
    window.ActionButton("automatic")->click();
    window.ActionButton("automatic")->click();
    ASSERT_TRUE(PumpUntil([&] { return !window.LayoutRunning(); }, 20000));
    Pump();
    EXPECT_EQ(composition_->UndoCount(), undo + 1);
    int64_t placed = 0;
    for (const JsonValue& sheet : SheetTree::Sheets(composition_->Tree()))
        placed += static_cast<int64_t>(SheetTree::Placements(sheet).Size());
    EXPECT_EQ(placed, 30);
    EXPECT_EQ(Find<UDaduz>("sheets.preview.position")->Text(), "Лист 1 из 2");
    EXPECT_EQ(Find<UDaduz>("sheets.placed.count")->Text(), "30");
}

// Runs a layout of the window to its end, failed or not, and says so in `done`.
Task<void> Ending(Task<void> layout, bool& done) {
    try {
        co_await std::move(layout);
    } catch (...) {
    }
    done = true;
}

// A layout that places refreshes the window once, at its end, and
// gives back the buttons it held while it ran.
TEST_F(SheetWindowTest, ALayoutRefreshesTheWindowOnceAndGivesItsButtonsBack) {
    const std::string id = composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    composition_->Quantities()[id] = 30;
    SheetWindow& window = Open();
    int refreshes = 0;
    window.Refreshed = [&] { ++refreshes; };
    bool done = false;
    Start(Ending(window.Automatic(false), done));
    EXPECT_FALSE(window.ActionButton("automatic")->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return done; }, 20000));
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(window.ActionButton("automatic")->isEnabled());
    EXPECT_EQ(Find<UDaduz>("sheets.placed.count")->Text(), "30");
    EXPECT_EQ(Find<UDaduz>("sheets.preview.position")->Text(), "Лист 1 из 2");
}

// Closing the window while its layout runs, at its start or while it places, ends the
// layout: no fault, nothing applied and nothing more shown in the closed window.
TEST_F(SheetWindowTest, ClosingTheWindowDuringALayoutEndsItWithNothingApplied) {
    const std::string id = composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    composition_->Quantities()[id] = 10000;
    for (const bool placing : {false, true}) {
        SheetWindow& window = Open();
        const std::string before = JsonWriter::Compact(composition_->Tree());
        const size_t undo = composition_->UndoCount();
        bool done = false;
        Start(Ending(window.Automatic(false), done));
        if (placing) {
            ASSERT_TRUE(PumpUntil([&] { return Dialog() != nullptr; }, 5000));
            Pump();
        }
        int refreshes = 0;
        window.Refreshed = [&] { ++refreshes; };
        window.Close();
        ASSERT_TRUE(PumpUntil([&] { return done; }, 20000)) << placing;
        Pump();
        QTest::qWait(100);
        Pump();
        EXPECT_EQ(refreshes, 0) << placing;
        EXPECT_EQ(JsonWriter::Compact(composition_->Tree()), before) << placing;
        EXPECT_EQ(composition_->UndoCount(), undo) << placing;
        EXPECT_FALSE(window.isVisible()) << placing;
        ASSERT_TRUE(PumpUntil([&] {
            return window.ThumbnailsPending() == 0 && !(window.Grid() && window.Grid()->Rendering());
        }, 10000));
    }
}

// The layout asks for its tables first and places nothing until they are read: the
// composition takes them at hand instead of reading them between its slices. Closed while
// it waits, the window ends the layout with nothing applied.
TEST_F(SheetWindowTest, ALayoutPlacesOnlyOnceItsTablesAreRead) {
    const std::string id = composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    composition_->Quantities()[id] = 30;
    int rows = 0;
    composition_->Rows() = [&](const JsonValue&) -> std::shared_ptr<const SourceRows> {
        ++rows;
        return nullptr;
    };
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed while reading" : "read");
        SheetWindow& window = Open();
        const std::string before = JsonWriter::Compact(composition_->Tree());
        host_->holdTables = true;
        host_->tableReads = 0;
        rows = 0;
        bool done = false;
        Start(Ending(window.Automatic(false), done));
        ASSERT_TRUE(PumpUntil([&] { return Dialog() != nullptr && host_->tableReads == 1; }, 5000));
        for (int i = 0; i < 20; ++i)
            Pump();
        EXPECT_FALSE(done);
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(JsonWriter::Compact(composition_->Tree()), before);
        if (close)
            window.Close();
        host_->holdTables = false;
        ASSERT_TRUE(PumpUntil([&] { return done; }, 20000));
        Pump();
        if (close) {
            EXPECT_EQ(rows, 0);
            EXPECT_EQ(JsonWriter::Compact(composition_->Tree()), before);
            EXPECT_TRUE(PumpUntil([&] {
                return window.ThumbnailsPending() == 0 && !(window.Grid() && window.Grid()->Rendering());
            }, 10000));
        } else {
            EXPECT_GT(rows, 0);
            EXPECT_EQ(SheetTree::Placements(SheetTree::Sheets(composition_->Tree())[0]).Size(), 21u);
        }
    }
}

Task<void> Nothing() {
    co_return;
}

// Runs `work` to its end, its failure's text kept.
Task<void> Recording(Task<void> work, bool& done, std::string& failure) {
    try {
        co_await std::move(work);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    done = true;
}

// Closing the window while the pool makes its work, a switch of the automatic turn or the
// placed groups of a large layout, drops the work: no fault, nothing applied, nothing more
// shown and no error told.
TEST_F(SheetWindowTest, ClosingTheWindowWhileThePoolWorksForItTakesNoLateResult) {
    const JsonValue templ = [] {
        JsonValue t = SheetLayout::Default();
        t.Set("columns", JsonValue::Integer(50));
        t.Set("rows", JsonValue::Integer(50));
        t.Set("cellWidthMM", JsonValue::Number(3));
        t.Set("cellHeightMM", JsonValue::Number(3));
        t.Set("horizontalGapMM", JsonValue::Number(0));
        t.Set("verticalGapMM", JsonValue::Number(0));
        return t;
    }();
    composition_->ChangeGeometry(&templ, std::nullopt, true);
    const std::string id = composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    composition_->SelectedSource() = id;
    std::vector<int32_t> all(2'500);
    std::iota(all.begin(), all.end(), 0);
    composition_->Selection(all);
    composition_->PlaceSelected(true);
    struct Case {
        const char* what;
        std::function<Task<void>(SheetWindow&)> work;
    };
    const Case cases[] = {
        {"switch", [](SheetWindow& w) { return w.SetAutomatic(false); }},
        {"rotate", [](SheetWindow& w) { return w.InvokeCommand("grid.rotateRight"); }},
        {"groups", [this](SheetWindow&) {
             // A change of the large tree: its groups are made on the pool.
             composition_->Block(true);
             return Nothing();
         }},
    };
    for (const Case& c : cases) {
        composition_->Selection(all);
        SheetWindow& window = Open();
        ASSERT_TRUE(PumpUntil([&] { return !window.Summarising(); }, 20000)) << c.what;
        const int64_t revision = composition_->Revision();
        const size_t undo = composition_->UndoCount();
        bool done = false;
        std::string failure;
        Start(Recording(c.work(window), done, failure));
        const bool grouping = window.Summarising();
        int refreshes = 0;
        window.Refreshed = [&] { ++refreshes; };
        // Closed before the pool can answer: whatever it makes comes to a closed window.
        window.Close();
        ASSERT_TRUE(PumpUntil([&] { return done && !window.Summarising(); }, 20000)) << c.what;
        Pump();
        EXPECT_EQ(refreshes, 0) << c.what;
        EXPECT_TRUE(failure.empty()) << c.what << ": " << failure;
        EXPECT_EQ(Dialog(), nullptr) << c.what;
        if (std::string(c.what) == "groups") {
            EXPECT_TRUE(grouping);
            composition_->Undo(false);
        } else {
            EXPECT_EQ(composition_->Revision(), revision) << c.what;
            EXPECT_EQ(composition_->UndoCount(), undo) << c.what;
        }
        ASSERT_TRUE(PumpUntil([&] {
            return window.ThumbnailsPending() == 0 && !(window.Grid() && window.Grid()->Rendering());
        }, 10000));
    }
}

// Closed after a switch's step was applied, between the parts of the refresh that shows it:
// the rest of that refresh never comes and nothing fails.
TEST_F(SheetWindowTest, AWindowClosedBetweenTheRefreshPartsOfASwitchGetsNoMoreOfThem) {
    const std::string id = composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    composition_->SelectedSource() = id;
    composition_->Selection({0, 1, 2, 3});
    composition_->PlaceSelected(true);
    composition_->Selection({0, 1, 2, 3});
    SheetWindow& window = Open();
    ASSERT_TRUE(PumpUntil([&] { return !window.Summarising(); }, 20000));
    const int64_t revision = composition_->Revision();
    int refreshes = 0;
    bool closedAfterFirstPart = false;
    // The refresh's first part refreshes the parameter rows; the close comes in the next
    // turn, before the lists' parts.
    bool armed = true;
    host_->onParameterRefresh = [&] {
        if (!std::exchange(armed, false)) {
            return;
        }
        Executor::Current().Post([&] {
            closedAfterFirstPart = refreshes == 0;
            window.Close();
        });
    };
    window.Refreshed = [&] { ++refreshes; };
    bool done = false;
    std::string failure;
    Start(Recording(window.SetAutomatic(false), done, failure));
    ASSERT_TRUE(PumpUntil([&] { return done; }, 20000));
    Pump();
    host_->onParameterRefresh = nullptr;
    EXPECT_NE(composition_->Revision(), revision);
    EXPECT_TRUE(closedAfterFirstPart);
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_EQ(Dialog(), nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        return window.ThumbnailsPending() == 0 && !(window.Grid() && window.Grid()->Rendering());
    }, 10000));
}

// A source whose table is still being read shows the loading text, not its identity as if it
// had no table; once the table is at hand, its rows.
TEST_F(SheetWindowTest, ASourceWhoseTableIsReadShowsItLoadingThenItsRows) {
    std::vector<TableData::Row> rows;
    TableData::Numbers numbers;
    for (int i = 0; i < 3; ++i) {
        rows.push_back({"ROW" + std::to_string(i)});
        numbers.push_back(i + 2);
    }
    auto table = std::make_shared<const TableData>(TableData::Make({"Код"}, rows, numbers, {}));
    JsonValue label = Label("Сыр");
    for (JsonValue& e : label.Find("elements")->Items()) {
        if (ValueRules::S(e, "kind") == "code128") {
            e.Set("barcodeValue", JsonValue::String("{Код}"));
        }
    }
    label.Set("variables", JsonReader::Parse(R"([{"id":"2e7896a3-9d59-512d-b2c6-64d37036b782",)"
                                             R"("name":"Код","kind":"column","column":"Код","sample":"ROW0"}])"));
    const std::string id = composition_->AddSource(label, "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    bool read = false;
    composition_->RowsAtHand() = [&](const JsonValue& source) -> std::shared_ptr<const SourceRows> {
        if (!read) {
            throw InvalidDataError("Таблица читается…");
        }
        return SheetSourceTable::SharedRows(source, [&](const JsonValue&) { return table; });
    };
    Open();
    const std::string detail = "sheets.sources.items." + id + ".detail";
    ASSERT_TRUE(PumpUntil([&] { return Find<UDaduz>(detail) != nullptr; }, 5000));
    EXPECT_EQ(Find<UDaduz>(detail)->Text(), "Таблица читается…");
    read = true;
    window_->Refresh();
    // The rows the refresh let go are hidden until they are deleted: the shown one counts.
    const auto shown = [&]() -> UDaduz* {
        for (QWidget* child : window_->findChildren<QWidget*>())
            if (auto* w = dynamic_cast<UDaduz*>(child); w && w->Bound().Descriptor().Id() == detail &&
                                                        w->isVisibleTo(window_.get()))
                return w;
        return nullptr;
    };
    ASSERT_TRUE(PumpUntil([&] { return shown() != nullptr; }, 5000));
    EXPECT_EQ(shown()->Text(), "Таблица: 3 строки");
}

TEST_F(SheetWindowTest, EscapeDuringALayoutCancelsItAndTheCompositionStaysAsItWas) {
    const std::string id = composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native",
                                                   std::nullopt, std::nullopt);
    composition_->Quantities()[id] = 10000;
    SheetWindow& window = Open();
    const std::string before = JsonWriter::Compact(composition_->Tree());
    const size_t undo = composition_->UndoCount();
    Start(window.Automatic(false));
    ASSERT_TRUE(window.LayoutRunning());
    // The progress window shows; Escape ends the layout, not the sheet window.
    ASSERT_TRUE(PumpUntil([&] { return Dialog() != nullptr; }, 5000));
    EXPECT_TRUE(window.CancelScoped());
    ASSERT_TRUE(PumpUntil([&] { return !window.LayoutRunning(); }, 20000));
    Pump();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(JsonWriter::Compact(composition_->Tree()), before);
    EXPECT_EQ(composition_->UndoCount(), undo);
    EXPECT_EQ(window.StatusLine()->Text(), "Размещение отменено");
    // The note stays until the next layout, which takes it away.
    composition_->Quantities()[id] = 3;
    Start(window.Automatic(false));
    ASSERT_TRUE(PumpUntil([&] { return !window.LayoutRunning(); }, 20000));
    EXPECT_NE(window.StatusLine()->Text(), "Размещение отменено");
}

TEST_F(SheetWindowTest, TheCellMenuIsASnapshotThatAChangedSelectionMakesStale) {
    composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native", std::nullopt, std::nullopt);
    composition_->Selection({2});
    SheetWindow& window = Open();
    window.OpenCellMenu();
    ASSERT_EQ(host_->menuRows.size(), 20u);
    EXPECT_EQ(host_->menuPrefix, "sheets.menu");
    EXPECT_EQ(host_->menuRows[0].Id, "place");
    EXPECT_TRUE(host_->menuRows[0].Enabled);
    EXPECT_TRUE(host_->menuCurrent());
    composition_->Selection({3});
    EXPECT_FALSE(host_->menuCurrent());
    // The grid's own command opens the open tabs' list, none here.
    Start(window.InvokeCommand("grid.add"));
    EXPECT_TRUE(host_->menuRows.empty());
}

// Every placed label carries a badge of its rotation mode; a press on the badge of a cell
// that is not selected switches that label alone and gives the user's selection back.
TEST_F(SheetWindowTest, ABadgePressSwitchesOneLabelsRotationAndKeepsTheSelection) {
    composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native", std::nullopt, std::nullopt);
    composition_->Selection({0, 1});
    composition_->PlaceSelected(true);
    composition_->Selection({1});
    composition_->Rotate(1, false, true);  // cell 1 fixed by hand
    composition_->Selection({3});
    SheetWindow& window = Open();
    SheetGridView* grid = window.Grid();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->Interactive());
    ASSERT_TRUE(PumpUntil([&] { return grid->PictureCurrent(); }, 10000));
    const auto manual = [&](int32_t cell) {
        const JsonValue* placed = SheetTree::Placements(composition_->CurrentSheet()).Find(SheetTree::Key(cell));
        const JsonValue* turns = placed ? placed->Find("manualRotationQuarterTurns") : nullptr;
        return turns != nullptr && !turns->IsNull();
    };
    // Beside the letter, inside the circle.
    const auto face = [&](int32_t cell) {
        const auto b = grid->BadgeBounds(cell);
        return QPoint(int(b.X + b.Width / 2 - 6), int(b.Y + b.Height / 2));
    };
    const auto colour = [&](int32_t cell) {
        grid->repaint();
        return QColor(grid->grab().toImage().pixel(face(cell)));
    };
    const auto centre = [&](int32_t cell) {
        const auto b = grid->BadgeBounds(cell);
        return QPoint(int(b.X + b.Width / 2), int(b.Y + b.Height / 2));
    };
    // The light theme's fill token stands for the grid's base blue.
    const QColor automatic(QString::fromUtf8(DesignTokens::Hex("Fill", "Light").data(), 7));
    EXPECT_EQ(colour(0), automatic);
    EXPECT_EQ(colour(1), QColor(174, 183, 193));
    EXPECT_EQ(colour(2), colour(4)) << "an empty cell has no badge";

    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, centre(1));
    ASSERT_TRUE(PumpUntil([&] {
        return !manual(1) && composition_->SelectedCells() == std::set<int32_t>{3};
    }, 5000)) << composition_->SelectedCells().size();
    EXPECT_FALSE(manual(0));
    EXPECT_EQ(composition_->Anchor(), 1);
    EXPECT_TRUE(PumpUntil([&] { return colour(1) == automatic; }, 5000));

    // A selected cell's badge switches every selected label, and the selection stays.
    composition_->Selection({0, 1});
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, centre(0));
    ASSERT_TRUE(PumpUntil([&] { return manual(0) && manual(1); }, 5000));
    Pump();
    EXPECT_EQ(composition_->SelectedCells(), (std::set<int32_t>{0, 1}));
    // Off the badge, a press selects as before.
    const auto cell = grid->CellBounds(2);
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(cell.X + cell.Width / 2), int(cell.Y + cell.Height / 2)));
    EXPECT_EQ(composition_->SelectedCells(), (std::set<int32_t>{2}));
}

// A turn that must shrink the labels to fit their cells asks first: declined, nothing turns;
// agreed, they turn and shrink.
TEST_F(SheetWindowTest, ATurnThatMustShrinkTheLabelsAsksFirst) {
    composition_->AddSource(Label("Сыр"), "Сыр", std::nullopt, "native", std::nullopt, std::nullopt);
    composition_->Selection({0});
    composition_->PlaceSelected(true);
    composition_->Selection({0});
    SheetWindow& window = Open();
    const auto turned = [&] {
        const JsonValue* placed = SheetTree::Placements(composition_->CurrentSheet()).Find(SheetTree::Key(0));
        const JsonValue* turns = placed ? placed->Find("manualRotationQuarterTurns") : nullptr;
        return turns != nullptr && !turns->IsNull();
    };
    for (const bool agree : {false, true}) {
        const int64_t revision = composition_->Revision();
        Start(window.InvokeCommand("grid.rotateRight"));
        QtDialogWindow* asked = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (asked = Dialog()) != nullptr; }, 5000)) << agree;
        EXPECT_EQ(composition_->Revision(), revision) << "nothing turns before the answer";
        EXPECT_FALSE(turned());
        const std::string answer = agree ? "sheet-reduction.actions.yes" : "sheet-reduction.actions.cancel";
        UButton* pressed = nullptr;
        for (QWidget* child : asked->findChildren<QWidget*>())
            if (auto* b = dynamic_cast<UButton*>(child); b && b->Bound().Descriptor().Id() == answer)
                pressed = b;
        ASSERT_NE(pressed, nullptr) << answer;
        pressed->click();
        ASSERT_TRUE(PumpUntil([&] { return Dialog() == nullptr; }, 5000));
        ASSERT_TRUE(PumpUntil([&] { return turned() == agree; }, 5000)) << agree;
    }
}

TEST_F(SheetWindowTest, PickedFilesBecomeSourcesAndTheFailedOnesAreListed) {
    const fs::path dir = fs::path(home_) / "picked";
    fs::create_directories(dir);
    const std::string label = std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx";
    const std::string pdf = std::string(DADUZ_TEST_DATA) + "/integrations/labels/ozon-boxes-123.pdf";
    const std::string png = (dir / "wide.png").string();
    {
        const std::vector<uint8_t> bytes = Png(300, 150);
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    const std::string huge = (dir / "huge.png").string();
    {
        const std::vector<uint8_t> bytes = Png(4000, 10);
        std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    const std::string fifo = (dir / "pipe.qx").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string damaged = (dir / "damaged.qx").string();
    std::ofstream(damaged) << "{\"format\":";
    const std::string big = (dir / "big.jpg").string();
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(16777216);
        out.put('\0');
    }
    SheetWindow& window = Open();
    Start(window.AddPaths({label, pdf, png, huge, fifo, damaged, big}));
    QtDialogWindow* dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (dialog = Dialog()) != nullptr; }, 20000));
    const std::string text = dialog->MessageText();
    EXPECT_NE(text.find("Не все файлы импортированы."), std::string::npos) << text;
    EXPECT_NE(text.find("huge.png: Физический размер источника должен быть больше 0 и не более 1000 мм"),
              std::string::npos) << text;
    EXPECT_NE(text.find("pipe.qx: "), std::string::npos) << text;
    EXPECT_NE(text.find("damaged.qx: "), std::string::npos) << text;
    EXPECT_NE(text.find("big.jpg: Файл слишком большой"), std::string::npos) << text;
    const std::vector<JsonValue> sources = composition_->Sources();
    std::vector<std::string> names;
    for (const JsonValue& s : sources)
        names.push_back(ValueRules::S(s, "name") + "/" + ValueRules::S(s, "sourceCategory"));
    // The newest first.
    ASSERT_EQ(names.size(), 4u) << text;
    EXPECT_EQ(names[0], "wide.png/raster");
    EXPECT_EQ(names[1], "ozon-boxes-123.pdf · 2/pdf");
    EXPECT_EQ(names[2], "ozon-boxes-123.pdf · 1/pdf");
    EXPECT_EQ(names[3], "Сыр 58 × 40/native");
    EXPECT_DOUBLE_EQ(*sources[0].Find("sourceWidthMM")->ToDouble(), 79.375);
    EXPECT_DOUBLE_EQ(*sources[0].Find("sourceHeightMM")->ToDouble(), 39.6875);
    dialog->Close();
    Pump();
    // Still usable: another source comes in.
    Start(window.AddPaths({png}));
    EXPECT_TRUE(PumpUntil([&] { return composition_->Sources().size() == 5; }, 10000));
}

// A left-button gesture on `widget`: pressed at `from`, moved and let go at `to` (its own
// coordinates), sent straight to it as a user's pointer would reach it.
void Drag(QWidget* widget, QPoint from, QPoint to) {
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(widget, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SheetWindowTest, PanelsKeepTheOrderAndWidthsTheUserMadeInTheLayoutFile) {
    SheetWindow& window = Open();
    const std::string file = profile_ + "/sheet-panel-layout.json";
    UPanel* placed = Find<UPanel>("sheets.placed.root");
    UPanel* preview = Find<UPanel>("sheets.preview.root");
    ASSERT_TRUE(placed && preview);
    window.resize(1200, 760);
    ASSERT_TRUE(PumpUntil([&] { return placed->width() == 240 && preview->width() == 377; }, 5000))
        << placed->width() << " " << preview->width();
    EXPECT_EQ(Find<UPanel>("sheets.sources.root")->width(), 300);
    EXPECT_EQ(Find<UPanel>("sheets.pages.root")->width(), 280);

    // A splitter drag 20 to the left narrows "placed" by as much and is kept; its neighbour
    // takes the room.
    // The grab strip between the first two panels, above both, its line in the middle.
    UResizeStrip* split = Find<UResizeStrip>("sheets.split.1");
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->width(), 6);
    EXPECT_EQ(split->parentWidget()->childAt(split->geometry().center()), split);
    {
        // The line falls on the one-pixel column between the panels.
        const int column = placed->geometry().right() + 1 - split->x();
        ASSERT_TRUE(column > 0 && column < 5) << column;
        const QImage strip = split->grab().toImage();
        EXPECT_EQ(strip.pixelColor(column, 100), split->LineColour());
        EXPECT_NE(split->LineColour().alpha(), 0);
        EXPECT_EQ(strip.pixelColor(column - 1, 100).alpha(), 0) << "only the line is drawn";
        EXPECT_EQ(strip.pixelColor(column + 1, 100).alpha(), 0) << "only the line is drawn";
    }
    Drag(split, {3, 100}, {-17, 100});
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(file); }, 5000));
    EXPECT_EQ(placed->width(), 220);
    EXPECT_EQ(Find<UPanel>("sheets.sources.root")->width(), 320);
    EXPECT_EQ(window.PanelLayout().Widths.at("placed"), 220);
    EXPECT_NE(FileText(file).find(R"("placed":220)"), std::string::npos) << FileText(file);

    // The drag handle of "placed" let go over the preview: it moves after it.
    QWidget* handle = Find<UButton>("sheets.placed.drag");
    ASSERT_NE(handle, nullptr);
    const QPoint over = handle->mapFrom(&window, preview->mapTo(&window, preview->rect().center()));
    Drag(handle, {12, 12}, over);
    EXPECT_FALSE(window.PanelDragging());
    const std::vector<std::string> moved = {"imported", "preview", "placed", "sheets"};
    EXPECT_EQ(window.PanelLayout().Order, moved);
    EXPECT_NE(FileText(file).find(R"("order":["imported","preview","placed","sheets"])"), std::string::npos)
        << FileText(file);
    ASSERT_TRUE(PumpUntil([&] { return placed->x() > preview->x(); }, 5000));

    // Let go over itself: nothing changes and nothing is written.
    const std::string before = FileText(file);
    fs::remove(file);
    Drag(handle, {12, 12}, {12, 12});
    EXPECT_EQ(window.PanelLayout().Order, moved);
    Pump();
    EXPECT_FALSE(fs::exists(file));
    Put(file, before);

    // Escape ends a drag in progress before anything else.
    const QPoint at(12, 12);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(handle->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    EXPECT_TRUE(window.PanelDragging());
    EXPECT_TRUE(window.CancelScoped());
    EXPECT_FALSE(window.PanelDragging());
    EXPECT_FALSE(window.Closed());

    // A new window takes the order and widths back.
    window_->Close();
    Pump();
    ASSERT_TRUE(PumpUntil([&] { return window_->ThumbnailsPending() == 0; }, 10000));
    window_.reset();
    SheetWindow& again = Open();
    EXPECT_EQ(again.PanelLayout().Order, moved);
    EXPECT_EQ(again.PanelLayout().Widths.at("placed"), 220);
}

TEST_F(SheetWindowTest, ADamagedLayoutFileIsShownAndNeverOverwritten) {
    const std::string file = profile_ + "/sheet-panel-layout.json";
    Put(file, R"({"version":1,"order":["placed","placed","preview","sheets"],"hidden":[],"widths":{}})");
    const std::string before = FileText(file);
    SheetWindow& window = Open();
    EXPECT_EQ(window.StatusLine()->Text(),
              "Расположение панелей сохранено без изменений: Неверный состав или ширины панелей");
    EXPECT_TRUE(window.StatusLine()->isVisibleTo(&window));
    EXPECT_EQ(window.PanelLayout().Order, SheetPanels::PanelIds());
    window.resize(1200, 760);
    UPanel* placed = Find<UPanel>("sheets.placed.root");
    ASSERT_TRUE(PumpUntil([&] { return placed->width() == 240; }, 5000));
    // Wider than the preview, the line wraps onto more lines, none of it cut off.
    UDaduz* status = window.StatusLine();
    const double line = QFontMetricsF(status->TextFont()).lineSpacing();
    ASSERT_GT(QFontMetricsF(status->TextFont()).horizontalAdvance(QString::fromStdString(status->Text())),
              status->contentsRect().width());
    EXPECT_TRUE(PumpUntil([&] { return status->contentsRect().height() >= 2 * line - 1; }, 3000))
        << status->width() << " × " << status->height();
    Drag(Find<UResizeStrip>("sheets.split.1"), {3, 100}, {43, 100});
    ASSERT_TRUE(PumpUntil([&] {
        return window.StatusLine()->Text().rfind("Исходные настройки панелей сохранены", 0) == 0;
    }, 5000)) << window.StatusLine()->Text();
    EXPECT_EQ(FileText(file), before);
}

}  // namespace
}  // namespace daduz
