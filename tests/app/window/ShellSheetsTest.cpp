// The editor's sheet sidebar over the real main window, offscreen: the orientation buttons
// and the reduction question, the status line, and what the compact grid draws.
#include "app/window/ShellSheets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "app/authoring/InspectorPanel.h"
#include "app/sheets/SheetGridView.h"
#include "app/window/PraloShell.h"
#include "app/window/ShellOutput.h"
#include "app/window/StageEditorDisposable.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "core/json/ValueRules.h"
#include "editor/StageEditor.h"
#include "sheets/Composition.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetCells.h"
#include "ui/qt/base/NativeObjectClipboard.h"
#include "sheetviews/SheetSources.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

template <typename T>
T* ById(QWidget& root, const std::string& id) {
    for (T* child : root.findChildren<T*>())
        if (const WidgetBinding* bound = WidgetBinding::Of(child); bound && bound->Descriptor().Id() == id)
            return child;
    return nullptr;
}

QtDialogWindow* Asked(const std::string& start) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible() &&
                                                         d->MessageText().rfind(start, 0) == 0)
            return d;
    return nullptr;
}

// The 58 × 40 label of the sheet fixtures: a text and a Code 128.
JsonValue SampleLabel() {
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx", std::ios::binary);
    return StrictJson::ParseDocument(std::string{std::istreambuf_iterator<char>(in), {}});
}

// A grid of the sidebar's kind on a window of its own, as wide and high as the window: the
// offscreen screen is too low for the whole sheet section.
SheetGridView* LoneGrid(UiBuilder& builder, QWidget& host, Composition& c, const std::string& id,
                        QSize size) {
    host.resize(size);
    auto* grid = new SheetGridView(builder, id, &host);
    grid->resize(size);
    grid->SetComposition(&c);
    return grid;
}

// The bluish pixels in the top right corner of a grid's cell: where the "A" of an automatic
// rotation is drawn.
int BluishCorner(const QImage& image, const SheetGridView& grid, int32_t cell) {
    const auto r = grid.CellBounds(cell);
    int count = 0;
    for (int y = int(r.Y) + 1; y < int(r.Y) + 12; ++y)
        for (int x = int(r.X + r.Width) - 12; x < int(r.X + r.Width) - 1; ++x) {
            const QRgb p = image.pixel(x, y);
            count += qBlue(p) > qRed(p) + 60 ? 1 : 0;
        }
    return count;
}

class ShellSheetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        shell_ = std::make_unique<PraloShell>(dir_.path().toStdString() + "/profile");
        shell_->resize(1280, 900);
        shell_->Show();
        Pump();
        sheets_ = dynamic_cast<ShellSheets*>(shell_->Sheets());
        ASSERT_NE(sheets_, nullptr);
    }

    void Open(double width = 58, double height = 40) {
        JsonValue doc = SampleLabel();
        doc.Find("daduz")->Set("widthMM", JsonValue::Number(width));
        doc.Find("daduz")->Set("heightMM", JsonValue::Number(height));
        shell_->author().CurrentDocument().New(std::move(doc), false);
        shell_->author().Notify();
        Pump();
    }

    // Starts a grid command; `done` is set at its end.
    void Begin(const std::string& name, bool* done) {
        const auto run = [](ShellSheets* s, std::string n, bool* d) -> Task<void> {
            Task<void> command = s->InvokeGridCommand(std::move(n));
            co_await std::move(command);
            *d = true;
        };
        Start(run(sheets_, name, done));
    }
    // Runs a grid command to its end.
    void Command(const std::string& name) {
        bool done = false;
        Begin(name, &done);
        ASSERT_TRUE(PumpUntil([&] { return done; }, 5000)) << name;
    }

    void Press(const std::string& id) {
        UButton* button = ById<UButton>(*shell_, id);
        ASSERT_NE(button, nullptr) << id;
        button->click();
        Pump();
    }

    // The sheet layout window closed once no picture of it is still drawing on the pool.
    void CloseWindow() {
        SheetWindow* window = sheets_->OpenSheetWindow();
        ASSERT_NE(window, nullptr);
        const auto idle = [&] {
            return window->ThumbnailsPending() == 0 && !(window->Grid() && window->Grid()->Rendering());
        };
        EXPECT_TRUE(PumpUntil(idle, 10000));
        sheets_->CloseSheets();
        Pump();
    }

    static QString Runtime() {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/test-XXXXXX");
    }
    HeadlessDialogs headless_;
    QTemporaryDir dir_{Runtime()};
    std::unique_ptr<PraloShell> shell_;
    ShellSheets* sheets_ = nullptr;
};

// The throw-away editor holds its own blank 58 × 40 label, apart from any other, and is
// let go once however often it is disposed.
TEST(StageEditorDisposableTest, HoldsItsOwnBlankLabelUntilDisposed) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    StageEditorDisposable first;
    StageEditorDisposable second;
    for (StageEditorDisposable* each : {&first, &second}) {
        const JsonValue* tree = each->Editor().DocumentBase().View();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->Find("daduz")->Find("widthMM")->ToDouble(), 58);
        EXPECT_EQ(tree->Find("daduz")->Find("heightMM")->ToDouble(), 40);
        EXPECT_EQ(tree->Find("elements")->Size(), 0u);
    }
    EXPECT_NE(ValueRules::S(*first.Editor().DocumentBase().View(), "id"),
              ValueRules::S(*second.Editor().DocumentBase().View(), "id"));
    first.Dispose();
    first.Dispose();
    EXPECT_TRUE(first.Disposed());
    EXPECT_THROW(first.Editor(), std::logic_error);
    // The other one is untouched.
    EXPECT_EQ(second.Editor().DocumentBase().View()->Find("daduz")->Find("widthMM")->ToDouble(), 58);
}

TEST_F(ShellSheetsTest, TheStatusLineCountsPlacements) {
    Open();
    Composition& c = sheets_->Current();
    c.Selection({0, 4, 7, 12, 20});
    Command("grid.place");
    EXPECT_EQ(sheets_->StatusText(), "Ячеек: 21 · занято: 5 · свободно: 16");
    UDaduz* status = ById<UDaduz>(*shell_, "editor.left.sheet.status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->Text(), "Ячеек: 21 · занято: 5 · свободно: 16");
    // One undo step takes them all back.
    Command("undo");
    EXPECT_EQ(sheets_->StatusText(), "Ячеек: 21 · занято: 0 · свободно: 21");
}

// The shell with its output, as the program installs it.
class ShellSheetsOutputTest : public ShellSheetsTest {
  protected:
    void SetUp() override {
        saved_ = PraloShell::Extend();
        ShellOutput::Install(PraloShell::Extend());
        ShellSheetsTest::SetUp();
    }
    void TearDown() override {
        sheets_ = nullptr;
        shell_.reset();
        PraloShell::Extend() = saved_;
    }
    PraloShell::Extensions saved_;
};

// The export's sheets are copied on the pool: the choice comes after them, and a sheet
// window closed before they come asks nothing and ends the export quietly.
TEST_F(ShellSheetsOutputTest, AnExportWhoseWindowClosesWhileItsSheetsAreCopiedAsksNothing) {
    Open();
    Composition& c = sheets_->Current();
    c.Selection({0, 1, 2});
    Command("grid.place");
    const auto choice = []() -> QWidget* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Экспорт листов")
                return w;
        return nullptr;
    };
    const auto run = [](ShellSheets* s, SheetWindow* w, Composition* c, bool* done) -> Task<void> {
        Task<void> exporting = s->ExportSheets(*w, *c, true);
        co_await std::move(exporting);
        *done = true;
    };
    for (const bool close : {false, true}) {
        sheets_->ShowSheets();
        SheetWindow* window = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            window = sheets_->OpenSheetWindow();
            return window && window->isVisible();
        }));
        bool done = false;
        Start(run(sheets_, window, &c, &done));
        EXPECT_EQ(choice(), nullptr) << "asked before the sheets were copied";
        if (close) {
            sheets_->CloseSheets();
            EXPECT_TRUE(PumpUntil([&] { return done; }, 5000));
            Pump();
            EXPECT_EQ(choice(), nullptr) << "asked over a closed window";
        } else {
            QWidget* asked = nullptr;
            ASSERT_TRUE(PumpUntil([&] { return (asked = choice()) != nullptr; }, 5000));
            asked->close();
            EXPECT_TRUE(PumpUntil([&] { return done; }, 5000));
            CloseWindow();
        }
    }
}

// "Печать" and "Экспорт листа" take the marked sheets, else the current one: they follow
// the marks as they change, from the composition and from the sheet window's check boxes.
TEST_F(ShellSheetsTest, PrintAndExportFollowTheMarkedSheets) {
    Open();
    Composition& c = sheets_->Current();
    c.Selection({0});
    Command("grid.place");
    c.AddPage();
    ASSERT_EQ(c.ActiveIndex(), 1);
    const std::vector<std::string> pages = c.PageIds();
    UButton* print = ById<UButton>(*shell_, "editor.left.sheet.bottom.print");
    UButton* exportSheet = ById<UButton>(*shell_, "editor.left.sheet.bottom.export");
    ASSERT_NE(print, nullptr);
    ASSERT_NE(exportSheet, nullptr);
    const auto enabled = [&](bool on) {
        return PumpUntil([&] { return print->isEnabled() == on && exportSheet->isEnabled() == on; }, 2000);
    };
    // The current sheet is empty.
    ASSERT_TRUE(enabled(false));
    const struct {
        std::set<std::string> marked;
        bool on;
    } cases[] = {{{pages[0]}, true}, {{pages[1]}, false}, {{pages[0], pages[1]}, true}, {{}, false}};
    for (const auto& each : cases) {
        c.SelectPages(each.marked);
        EXPECT_TRUE(enabled(each.on)) << each.marked.size();
    }

    // The check box of the first sheet's row in the sheet window marks it and unmarks it.
    sheets_->ShowSheets();
    const std::string id = "sheets.pages.items." + pages[0] + ".checked";
    UButton* check = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        SheetWindow* window = sheets_->OpenSheetWindow();
        check = window ? ById<UButton>(*window, id) : nullptr;
        return check != nullptr && check->isVisible();
    }));
    // The press runs its handler after the event in hand.
    check->click();
    ASSERT_TRUE(PumpUntil([&] { return !c.SelectedPages().empty(); }));
    EXPECT_EQ(c.SelectedPages(), std::set<std::string>{pages[0]});
    EXPECT_EQ(c.ActiveIndex(), 1);
    EXPECT_TRUE(enabled(true));
    // The window rebuilt its row for the new state.
    ASSERT_TRUE(PumpUntil([&] {
        check = ById<UButton>(*sheets_->OpenSheetWindow(), id);
        return check != nullptr && check->isVisible() && check->Selected();
    }));
    check->click();
    ASSERT_TRUE(PumpUntil([&] { return c.SelectedPages().empty(); }));
    EXPECT_TRUE(enabled(false));
    // The window holds the sidebar's compositions: it goes before the main window does.
    QPointer<SheetWindow> window = sheets_->OpenSheetWindow();
    CloseWindow();
    ASSERT_TRUE(PumpUntil([&] {
        Pump();
        return window.isNull();
    }));
}

// The main window destroyed with its sheet window open (the program's exit) takes the
// window with it at once: a deferred deletion would reach the builder and the compositions
// after they are gone.
TEST_F(ShellSheetsTest, TheSheetWindowEndsWithTheMainWindow) {
    Open();
    sheets_->ShowSheets();
    QPointer<SheetWindow> window;
    ASSERT_TRUE(PumpUntil([&] {
        window = sheets_->OpenSheetWindow();
        return window && window->isVisible();
    }));
    ASSERT_TRUE(PumpUntil([&] {
        return window->ThumbnailsPending() == 0 && !(window->Grid() && window->Grid()->Rendering());
    }, 10000));
    sheets_ = nullptr;
    shell_.reset();
    EXPECT_TRUE(window.isNull());
    // The presenting flow resumes after the teardown and finds nothing left to let go.
    Pump();
    Pump();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ShellSheetsTest, OrientationButtonsAskBeforeShrinking) {
    Open(100, 70);
    Composition& c = sheets_->Current();
    // "Книжная" on a portrait sheet changes nothing.
    const int64_t revision = c.Revision();
    Press("editor.left.sheet.portrait");
    EXPECT_EQ(c.Revision(), revision);

    c.Selection({0});
    bool placed = false;
    Begin("grid.place", &placed);  // a 100 × 70 label asks before shrinking into 58 × 40
    QtDialogWindow* placing = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        return (placing = Asked("Этикетка не помещается в ячейку.")) != nullptr;
    }, 5000));
    EXPECT_NE(placing->MessageText().find("Уменьшить и разместить?"), std::string::npos);
    placing->Close(std::string("yes"));
    ASSERT_TRUE(PumpUntil([&] { return placed; }, 5000));
    ASSERT_EQ(c.CurrentSheet().Find("placements")->Size(), 1u);
    c.Selection({0});
    c.Rotate(0, false, true);  // its rotation fixed: landscape cells would shrink it again

    Press("editor.left.sheet.landscape");
    QtDialogWindow* asked = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        return (asked = Asked("Этикетка не помещается в ячейку.")) != nullptr;
    }, 5000));
    EXPECT_NE(asked->MessageText().find("Уменьшить содержимое?"), std::string::npos);
    asked->Close(std::string("cancel"));
    Pump();
    EXPECT_FALSE(c.CurrentSheet().Find("landscape")->AsBool());
}

// A grid's styles binding goes with the grid: each window or sidebar made and closed left
// one behind before.
TEST_F(ShellSheetsTest, AGridsStylesBindingGoesWithIt) {
    const std::string id = "editor.left.sheet.grid.gone";
    std::weak_ptr<UiBinding> bound;
    {
        QWidget host;
        new SheetGridView(shell_->Builder(), id, &host);
        bound = shell_->Builder().Styles().Find(id);
        ASSERT_FALSE(bound.expired());
    }
    Pump();
    EXPECT_TRUE(bound.expired());
}

TEST_F(ShellSheetsTest, TheGridTintsSelectedCellsAndMarksAutomaticOnes) {
    Open();
    Composition& c = sheets_->Current();
    c.Selection({0, 1});
    Command("grid.place");
    c.Selection({1});
    c.Rotate(2, false, true);  // cell 1 manual
    c.Selection({});
    QWidget host;
    SheetGridView* grid = LoneGrid(shell_->Builder(), host, c, "editor.left.sheet.grid.check", {400, 600});
    host.show();
    Pump();
    ASSERT_TRUE(PumpUntil([&] { return grid->PictureCurrent(); }, 10000));
    const auto inside = [&](int32_t cell, double fx, double fy) {
        const auto r = grid->CellBounds(cell);
        return QPoint(int(r.X + r.Width * fx), int(r.Y + r.Height * fy));
    };
    const QImage plain = grid->grab().toImage();
    const QRgb label0 = plain.pixel(inside(0, 0.1, 0.5));
    c.Selection({0});
    Pump();
    const QImage tinted = grid->grab().toImage();
    EXPECT_NE(tinted.pixel(inside(0, 0.1, 0.5)), label0) << "the selected tint";
    EXPECT_EQ(tinted.pixel(inside(2, 0.1, 0.5)), plain.pixel(inside(2, 0.1, 0.5)))
        << "an unselected cell keeps its own pixel";
    // The tint is the theme's "selected" over the label's pixel: bluer than it was.
    EXPECT_GT(qBlue(tinted.pixel(inside(0, 0.1, 0.5))) - qRed(tinted.pixel(inside(0, 0.1, 0.5))),
              qBlue(label0) - qRed(label0));

    // The "A" of automatic rotation: a bluish mark in the top right corner of cell 0 only.
    c.Selection({});
    Pump();
    const QImage marks = grid->grab().toImage();
    const auto bluish = [&](int32_t cell) { return BluishCorner(marks, *grid, cell); };
    EXPECT_GT(bluish(0), 0);
    EXPECT_EQ(bluish(1), 0);
}

// A sheet of thousands of placements has its marks read on the pool, not in the paint: the
// first paint draws the cells unmarked, the marks follow, a result for a version the sheet
// has left is dropped for the present one's, and a grid closed while they are read gets none.
TEST_F(ShellSheetsTest, TheMarksOfThousandsOfPlacementsAreReadOnThePool) {
    JsonValue templ = *SheetLayout::Empty().Find("template");
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, double>>{
             {"columns", 50}, {"rows", 50}, {"cellWidthMM", 6}, {"cellHeightMM", 6},
             {"pageWidthMM", 310}, {"pageHeightMM", 310},
             {"marginLeftMM", 5}, {"marginRightMM", 5}, {"marginTopMM", 5}, {"marginBottomMM", 5},
             {"horizontalGapMM", 0}, {"verticalGapMM", 0}})
        templ.Set(key, JsonValue::Number(value));
    Composition c = PraloComposition::New();
    c.ChangeGeometry(&templ, std::nullopt, true);
    const std::string id = c.AddSource(SampleLabel(), "Этикетка", std::nullopt, "native", std::nullopt, std::nullopt);
    c.SelectedSource() = id;
    c.MarkedSources() = {id};
    std::vector<int32_t> all(2500);
    std::iota(all.begin(), all.end(), 0);
    c.Selection(all);
    c.PlaceSelected(true);
    c.Selection({});

    QWidget host;
    SheetGridView* grid = LoneGrid(shell_->Builder(), host, c, "editor.left.sheet.grid.many", {1000, 1000});
    grid->setFocusPolicy(Qt::NoFocus);  // the anchor's frame, drawn while it has focus, is bluish too
    host.show();
    const auto bluish = [&](const QImage& image, int32_t cell) { return BluishCorner(image, *grid, cell); };
    ASSERT_GT(grid->CellBounds(0).Width, 14);
    EXPECT_EQ(bluish(grid->grab().toImage(), 0), 0) << "no marks before they are read";
    ASSERT_TRUE(PumpUntil([&] { return bluish(grid->grab().toImage(), 0) > 0; }, 10000));
    const QImage marked = grid->grab().toImage();
    EXPECT_GT(bluish(marked, 1275), 0);
    EXPECT_GT(bluish(marked, 2499), 0);

    // Cell 0 turned by hand while the last version's marks may still be read.
    c.Selection({0});
    c.Rotate(2, false, true);
    c.Selection({});
    grid->grab();
    ASSERT_TRUE(PumpUntil([&] { return bluish(grid->grab().toImage(), 0) == 0; }, 10000));
    const QImage turned = grid->grab().toImage();
    EXPECT_GT(bluish(turned, 1), 0);
    EXPECT_GT(bluish(turned, 2499), 0);

    c.Selection({1});
    c.Rotate(2, false, true);
    grid->grab();  // asks for the marks of this version
    delete grid;
    QTest::qWait(200);  // the read ends meanwhile and posts nothing back
    Pump();
}

TEST_F(ShellSheetsTest, ARightPressSelectsTheCellAndOpensItsMenu) {
    Open();
    Composition& c = sheets_->Current();
    SheetGridView* grid = sheets_->Grid();
    c.Selection({0});
    const auto cell = grid->CellBounds(4);
    QTest::mouseClick(grid, Qt::RightButton, {}, QPoint(int(cell.X + cell.Width / 2),
                                                         int(cell.Y + cell.Height / 2)));
    Pump();
    EXPECT_EQ(c.SelectedCells(), std::set<int32_t>{4});
    EXPECT_EQ(c.Anchor(), 4);
    QMenu* menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QMenu* m : shell_->findChildren<QMenu*>())
            if (m->objectName() == "editor.left.sheet.menu" && m->isVisible())
                menu = m;
        return menu != nullptr;
    }, 3000));
    std::map<std::string, bool> enabled;
    for (QAction* a : menu->actions())
        enabled[a->objectName().toStdString()] = a->isEnabled();
    EXPECT_TRUE(enabled["editor.left.sheet.menu.grid.place"]);
    EXPECT_FALSE(enabled["editor.left.sheet.menu.paste"]);
    EXPECT_FALSE(enabled["editor.left.sheet.menu.copy"]);
    EXPECT_TRUE(enabled["editor.left.sheet.menu.grid.lock"]);
    // The open tabs sit in their own submenu, which places the chosen tab into the cell.
    EXPECT_TRUE(enabled["editor.left.sheet.menu.tabs"]);
    QMenu* tabs = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == "editor.left.sheet.menu.tabs")
            tabs = a->menu();
    ASSERT_NE(tabs, nullptr);
    // A chosen row runs only while the grid is on screen: room for the whole sidebar.
    shell_->resize(1280, 1600);
    ASSERT_TRUE(PumpUntil([&] { return grid->isVisible(); }, 3000));
    const WorkspaceSource open = *sheets_->Workspace().Active();
    ASSERT_EQ(tabs->actions().size(), 1);
    QAction* tabRow = tabs->actions().front();
    EXPECT_EQ(tabRow->objectName().toStdString(), "editor.left.sheet.menu.tabs." + open.Id);
    EXPECT_EQ(tabRow->text().toStdString(), "Сыр 58 × 40");
    EXPECT_TRUE(tabRow->isEnabled());
    tabRow->trigger();
    ASSERT_TRUE(PumpUntil([&] { return c.CurrentSheet().Find("placements")->Size() == 1; }, 5000));
    menu->close();
    Pump();

    // The open tab placed again keeps its one source, brought up to date.
    c.Selection({5});
    bool done = false;
    const auto place = [](ShellSheets* s, WorkspaceSource t, bool* d) -> Task<void> {
        Task<void> placing = s->PlaceTab(std::move(t));
        co_await std::move(placing);
        *d = true;
    };
    Start(place(sheets_, open, &done));
    ASSERT_TRUE(PumpUntil([&] { return done; }, 5000));
    EXPECT_EQ(c.Sources().size(), 1u);
    EXPECT_EQ(c.CurrentSheet().Find("placements")->Size(), 2u);
}

TEST_F(ShellSheetsTest, TheAddToolListsTheOpenTabs) {
    Open();
    Composition& c = sheets_->Current();
    const auto menuRows = [&] {
        std::map<std::string, bool> rows;
        for (QMenu* m : shell_->findChildren<QMenu*>())
            if (m->objectName() == "editor.left.sheet.menu.tabs" && m->isVisible())
                for (QAction* a : m->actions())
                    rows[a->text().toStdString()] = a->isEnabled();
        return rows;
    };
    // No usable cell selected: the tab is listed, not choosable.
    c.Selection({});
    Command("grid.add");
    ASSERT_TRUE(PumpUntil([&] { return !menuRows().empty(); }, 3000));
    EXPECT_EQ(menuRows(), (std::map<std::string, bool>{{"Сыр 58 × 40", false}}));
    for (QMenu* m : shell_->findChildren<QMenu*>())
        m->close();
    Pump();
    c.Selection({3});
    Command("grid.add");
    ASSERT_TRUE(PumpUntil([&] { return !menuRows().empty(); }, 3000));
    EXPECT_EQ(menuRows(), (std::map<std::string, bool>{{"Сыр 58 × 40", true}}));
}

TEST_F(ShellSheetsTest, PlacedCellsAreCopiedCutAndPasted) {
    Open();
    Composition& c = sheets_->Current();
    c.Selection({1, 7});
    Command("grid.place");
    const auto placed = [&] { return c.CurrentSheet().Find("placements")->Size(); };
    ASSERT_EQ(placed(), 2u);
    c.Selection({1, 7});
    Command("copy");
    // Pasted with the anchor at cell 4 of 3 columns: cells 4 and 10, the gap kept.
    c.Selection({});
    c.ToggleCell(4, false, false);
    Command("paste");
    EXPECT_EQ(placed(), 4u);
    EXPECT_NE(c.CurrentSheet().Find("placements")->Find("10"), nullptr);
    EXPECT_EQ(sheets_->StatusText(), "Ячеек: 21 · занято: 4 · свободно: 17");

    // Over occupied cells it asks first; declining changes nothing.
    bool done = false;
    Begin("paste", &done);
    QtDialogWindow* asked = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (asked = Asked("Заменить занятые ячейки?")) != nullptr; }, 5000));
    asked->Close(std::string("cancel"));
    ASSERT_TRUE(PumpUntil([&] { return done; }, 5000));
    EXPECT_EQ(placed(), 4u);

    // A cut removes them once they are on the clipboard.
    c.Selection({1, 7});
    Command("cut");
    EXPECT_EQ(placed(), 2u);
    // Another program's bytes under the type, over the limit, paste nothing.
    NativeObjectClipboard::WriteAs(SheetCells::kClipboardType, std::string(16, 'x'));
    c.Selection({});
    c.ToggleCell(0, false, false);
    bool failed = false;
    const auto run = [](ShellSheets* s, bool* f) -> Task<void> {
        try {
            Task<void> paste = s->InvokeGridCommand("paste");
            co_await std::move(paste);
        } catch (const std::exception&) {
            *f = true;
        }
    };
    Start(run(sheets_, &failed));
    ASSERT_TRUE(PumpUntil([&] { return failed; }, 5000));
    EXPECT_EQ(placed(), 2u);
}

TEST_F(ShellSheetsTest, ParameterFieldsCommitTypedMillimetres) {
    Open();
    Composition& c = sheets_->Current();
    UField* left = ById<UField>(*shell_, "editor.left.sheet.parameters.marginLeftMM.value");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->Text(), "18");
    const auto stored = [&] {
        return c.CurrentSheet().Find("template")->Find("marginLeftMM")->ToDouble().value_or(-1);
    };
    const size_t undo = c.UndoCount();
    struct Case {
        const char* typed;
        double mm;
        const char* shown;
        size_t steps;
    } cases[] = {
        {"12,5", 12.5, "12,5", 1},
        {"101", 12.5, "12,5", 0},   // out of range: the stored value again
        {"abc", 12.5, "12,5", 0},
        {"12.5", 12.5, "12.5", 0},  // the same value: nothing at all
        {"1e309", 12.5, "12,5", 0},
    };
    size_t steps = 0;
    for (const Case& k : cases) {
        left->SetText(k.typed);
        sheets_->Commit("marginLeftMM", left->Text());
        Pump();
        steps += k.steps;
        EXPECT_DOUBLE_EQ(stored(), k.mm) << k.typed;
        EXPECT_EQ(left->Text(), k.shown) << k.typed;
        EXPECT_EQ(c.UndoCount(), undo + steps) << k.typed;
    }
    // Centring on: one step, the margins centred again.
    Press("editor.left.sheet.parameters.autoCenter");
    EXPECT_DOUBLE_EQ(stored(), 18);
    EXPECT_EQ(c.UndoCount(), undo + steps + 1);
    // A gap the centred grid no longer fits with is told and changes nothing.
    sheets_->Commit("horizontalGapMM", "20");
    Pump();
    EXPECT_EQ(shell_->ErrorText(), "Невозможно центрировать сетку");
    EXPECT_EQ(c.UndoCount(), undo + steps + 1);
}

// A width typed into the inspector and not yet applied is applied before the sheet window
// reads the tab: the window's source carries it.
TEST_F(ShellSheetsTest, TypedInspectorValuesAreAppliedBeforeTheWindowOpens) {
    Open();
    InspectorPanel* inspector = shell_->Inspector();
    ASSERT_NE(inspector, nullptr);
    const JsonValue& first = shell_->author().DocumentBase().View()->Find("elements")->Items()[0];
    const std::string element = ValueRules::S(first, "id");
    shell_->author().Select(element);
    Pump();
    QLineEdit* line = inspector->FieldOf("object.widthMM")->Edit->LineEditor();
    line->selectAll();
    QTest::keyClicks(line, "31");
    ASSERT_TRUE(inspector->DraftPending());

    sheets_->ShowSheets();
    ASSERT_TRUE(PumpUntil([&] { return sheets_->OpenSheetWindow() != nullptr; }, 5000));
    EXPECT_FALSE(inspector->DraftPending());
    const auto width = [&](const JsonValue& document) {
        for (const JsonValue& e : document.Find("elements")->Items())
            if (ValueRules::S(e, "id") == element)
                return ValueRules::N(e, "widthMM");
        return -1.0;
    };
    EXPECT_EQ(width(*shell_->author().DocumentBase().View()), 31);
    const std::vector<JsonValue> sources = sheets_->OpenSheetWindow()->Shown().Sources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(width(*sources[0].Find("document")), 31);
    CloseWindow();
}

// The sheet layout window's print panel holds the editable rows only, folded at first; a
// margin typed there is one edit of the window's composition, read again by its refresh.
TEST_F(ShellSheetsTest, TheWindowsParameterRowsEditItsComposition) {
    Open();
    sheets_->ShowSheets();
    ASSERT_TRUE(PumpUntil([&] { return sheets_->OpenSheetWindow() != nullptr &&
                                       sheets_->OpenSheetWindow()->isVisible(); }, 5000));
    SheetWindow& window = *sheets_->OpenSheetWindow();
    Composition& c = window.Shown();
    ASSERT_NE(window.ParametersSection(), nullptr);
    EXPECT_FALSE(window.ParametersSection()->State().Expanded);
    for (const char* id : {"sheets.parameters.marginLeftMM.value", "sheets.parameters.marginBottomMM.value",
                           "sheets.parameters.horizontalGapMM.value", "sheets.parameters.verticalGapMM.value"})
        EXPECT_NE(ById<UField>(window, id), nullptr) << id;
    EXPECT_NE(ById<UButton>(window, "sheets.parameters.autoCenter"), nullptr);
    EXPECT_NE(ById<UButton>(window, "sheets.parameters.margins.reset"), nullptr);
    for (const char* id : {"sheets.parameters.pageWidth.value", "sheets.parameters.cellWidth.value",
                           "sheets.parameters.columns.value"})
        EXPECT_EQ(ById<QWidget>(window, id), nullptr) << id;

    UField* left = ById<UField>(window, "sheets.parameters.marginLeftMM.value");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->Text(), "18");
    const auto stored = [&] {
        return c.CurrentSheet().Find("template")->Find("marginLeftMM")->ToDouble().value_or(-1);
    };
    const size_t undo = c.UndoCount();
    left->SetText("12,5");
    left->LineEditor()->setFocus();
    QTest::keyClick(left->LineEditor(), Qt::Key_Return);
    Pump();
    EXPECT_DOUBLE_EQ(stored(), 12.5);
    EXPECT_EQ(c.UndoCount(), undo + 1);
    // Refused text shows the stored value again and changes nothing.
    left->SetText("101");
    QTest::keyClick(left->LineEditor(), Qt::Key_Return);
    Pump();
    EXPECT_EQ(left->Text(), "12,5");
    EXPECT_EQ(c.UndoCount(), undo + 1);
    // An undo elsewhere reaches the field through the window's refresh.
    window.ActionButton("grid.place")->setFocus();
    c.Undo(false);
    Pump();
    EXPECT_EQ(left->Text(), "18");
    CloseWindow();
}

}  // namespace
}  // namespace daduz
