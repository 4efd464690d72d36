// The editor screen of the main window, built in the order its parts rely on.
#include <QHBoxLayout>
#include <QPointer>
#include <QMenuBar>
#include <QScrollBar>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <optional>

#include "app/window/PraloShell.h"

#include "app/data/DataPanelHooks.h"
#include "app/canvas/InlineTextEditor.h"
#include "app/window/CanvasAuthoring.h"
#include "authoring/EditorScreen.h"
#include "authoring/InspectorFill.h"
#include "core/base/Errors.h"
#include "ui/model/layout/SidebarLane.h"
#include "app/authoring/ColorPopup.h"
#include "app/authoring/InspectorPanel.h"
#include "app/authoring/LayerList.h"
#include "app/commands/MainCommands.h"
#include "app/authoring/BarcodeKindWindow.h"
#include "app/commands/ValuePicker.h"
#include "authoring/BarcodeStatus.h"
#include "print/runs/PrinterSettingsStore.h"
#include "core/base/Task.h"
#include "core/culture/R.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaper.h"
#include <map>
#include <optional>
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/InterfaceMenus.h"

namespace daduz {

namespace {

using Side = QtDockLayout::Side;

// One button of the tool column. Id serves three lookups in BuildToolColumn: the widget id
// "editor.tools." + Id, the entry in commandButtons_, and the action key "tool." + Id given to
// Invoke. Changing an Id therefore changes all three, and the "select" entry is also picked by
// name there to be marked as selected.
struct Tool {
    const char* Id;
    const char* Title;
    const char* Icon;
    // Null for a tool without a key, in which case ToolHelp leaves out the brackets.
    const char* Key;
};

// The tool column, top to bottom; the help text is the title with its key.
constexpr Tool kTools[] = {
    {"select", "Выбор", "select", "V"},
    {"text", "Текст", "text", "T"},
    {"rectangle", "Прямоугольник", "rectangle", "R"},
    {"oval", "Овал", "oval", "E"},
    {"line", "Линия", "line", "W"},
    {"barcode", "Штрихкод", "barcode", "B"},
    {"fill", "Фон макета", "background-diagonal-fill", "F"},
    {"image", "Изображение", "image", "G"},
    {"rotate", "Поворот", "rotate-right", "Q"},
    {"symbols", "Знаки и символы", "symbols-library", nullptr},
};

// One button of the alignment group. It carries no id, because its position in kAlignments is what
// names its command.
struct Alignment {
    const char* Title;
    const char* Icon;
};

// The order of the rows matters: BuildToolColumn makes the action key from the index, so the first
// row is "align0" and the row with "align-right" is "align2". Inserting or moving a row gives the
// ones after it another command under their old caption, unless the keys in extend_.Actions move
// with them.
constexpr Alignment kAlignments[] = {
    {"Выровнять по левому краю (I)", "align-left"},
    {"Выровнять по горизонтальному центру (O)", "align-center"},
    {"Выровнять по правому краю (P)", "align-right"},
    {"Выровнять по нижнему краю (M)", "align-bottom"},
    {"Выровнять по вертикальному центру (L)", "align-middle"},
    {"Выровнять по верхнему краю (K)", "align-top"},
    {"Центрировать по вертикали этикетки (J)", "center-sheet-y"},
    {"Центрировать по горизонтали этикетки (H)", "center-sheet-x"},
};

// The sheet section's most height.
constexpr int kSheetSectionHeight = 900;

// Gives the sheet section's body the height the data blocks and the layers leave in the
// left column (up to its cap), so a new section never pushes their rows out of view; it
// follows every resize of the column and of the blocks' content. The section's rows that
// do not fit whole are hidden rather than cut off, so nothing half shown stays on screen.
class SheetRoom final : public QObject {
  public:
    // The dock is the parent, so this object is deleted with it and the creator need not keep the
    // pointer. The content of the blocks is watched only if the viewer already has its widget at
    // this moment, so construct this after the viewer is filled.
    SheetRoom(QWidget* dock, UScroll* blocks, QWidget* body, QWidget* header, QtStackLayout* rows)
        : QObject(dock), dock_(dock), blocks_(blocks), body_(body), header_(header), rows_(rows) {
        dock->installEventFilter(this);
        if (blocks->widget() != nullptr) {
            blocks->widget()->installEventFilter(this);
        }
    }

  protected:
    // Qt sends LayoutRequest when the size wishes of a child change, so a block that opens or
    // closes leads to Fit even though the column itself keeps its size. The result stays false so
    // that the watched widgets still get their events.
    bool eventFilter(QObject*, QEvent* event) override {
        EventGuard::Run("sheet room", [&] {
            if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
                Fit();
            }
        });
        return false;
    }

  private:
    void Fit() {
        // The QPointers turn null when their widget is destroyed, and events can still come while
        // the window is being taken down. rows_ is a plain pointer to a layout that lives inside
        // the body, so the check of body_ also stands for it.
        if (!dock_ || !blocks_ || !body_ || !header_ || blocks_->widget() == nullptr) {
            return;
        }
        // The wished height of the blocks' content is counted, not the viewer's present height,
        // because that one depends on the room given here. With the viewer at y 80, content of 400
        // and a header of 36, used is 80 + 400 + 36 + 24 = 540.
        const int used = blocks_->mapTo(dock_, QPoint(0, 0)).y() +
                         blocks_->widget()->sizeHint().height() + header_->height() + 24;
        // With 540 used, a column of 900 leaves 360, a column of 500 gives -40 and so 0, and a
        // column of 2000 gives 1460, cut to 900.
        const int room = std::clamp(dock_->height() - used, 0, kSheetSectionHeight);
        // Minimum and maximum are set to the same value to pin the height. Setting them can bring
        // a new layout event and so another call of Fit; the comparison lets that second pass end
        // without touching the body again.
        if (body_->maximumHeight() != room) {
            body_->setMaximumHeight(room);
            body_->setMinimumHeight(room);
        }
        // Rows top down while they fit whole; the rest wait for room.
        int filled = 0;
        // Once a row does not fit, this stays false for the rows below it, so a small row never
        // shows up beneath a gap left by a larger hidden one.
        bool fits = true;
        for (int i = 0; rows_ != nullptr && i < rows_->count(); ++i) {
            QWidget* row = rows_->itemAt(i)->widget();
            if (row == nullptr) {
                // Layout items such as spacers have no widget and take no part in the count.
                continue;
            }
            // The larger of the two is taken because a row may ask for less than the minimum
            // height set on it. With room 100, gap 6 and rows of 40, 50 and 20, the sums are 40,
            // then 46 + 50 = 96, then 102 + 20 = 122, so the third row is hidden.
            const int height = std::max(row->sizeHint().height(), row->minimumHeight());
            fits = fits && filled + height <= room;
            filled += height + static_cast<int>(rows_->Gap());
            // True when the row's state is wrong: hidden though it fits, or shown though it does
            // not. Rows already right are left alone, since a change of visibility asks for a new
            // layout and leads back here. isHidden looks at the row's own flag, so a folded
            // section does not confuse the test. The visibility of these rows belongs to this
            // loop: one hidden elsewhere comes back on the next pass if it fits.
            if (row->isHidden() == fits) {
                row->setVisible(fits);
            }
        }
    }
    QPointer<QWidget> dock_;
    QPointer<UScroll> blocks_;
    QPointer<QWidget> body_;
    QPointer<QWidget> header_;
    QtStackLayout* rows_;
};

// Wraps a layout in a plain named widget. setLayout hands the layout over to the widget, while the
// widget itself has no parent yet, so the caller has to place it in a layout, panel or viewer that
// takes it over.
QWidget* Holder(const char* name, QLayout* layout) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    widget->setLayout(layout);
    return widget;
}

// The cast is not checked at run time: call this only for a widget whose layout was made as a
// QtDockLayout, as screen_.Rows is.
QtDockLayout* Dock(QWidget* widget) {
    return static_cast<QtDockLayout*>(widget->layout());
}

QtStackLayout* Stack(Qt::Orientation orientation, double gap) {
    auto* layout = new QtStackLayout(orientation);
    layout->SetGap(gap);
    return layout;
}

// Margins go left, top, right, bottom, so {6, 4, 0, 4} leaves the right edge flush.
LayoutCell Cell(QMargins margin, Qt::Alignment align = {}) {
    return LayoutCell{margin, align};
}

// "Текст" with key T becomes "Текст (T)", while a tool without a key keeps its bare title. The
// same text is later the caption that Invoke puts into its message when the action is not there.
std::string ToolHelp(const Tool& tool) {
    return tool.Key ? std::string(tool.Title) + " (" + tool.Key + ")" : std::string(tool.Title);
}

}  // namespace

// Builds the whole screen from top to bottom and hangs it into the window. The Build methods it
// calls leave their results in screen_, and the docking calls here decide the order on screen. It
// installs the window's layout, of which a widget can have just one, so it is meant to run once.
void PraloShell::BuildRows() {
    // 13: the status texts are made first, so every step after can report into them.
    UPanel* status = BuildStatusLine();

    // 16: the root grid and its rows.
    auto* rootLayout = new QtGridLayout("*", "*");
    screen_.RootGrid = Holder("editor.root.grid", rootLayout);
    screen_.Rows = Holder("editor.rows", new QtDockLayout);
    rootLayout->Add(screen_.Rows, 0, 0);
    // The program's menus are the menu bar: the in-window strip stays hidden.
    menus_ = std::make_unique<InterfaceMenus>(*builder_, *this, kWindowId);
    menus_->Strip()->hide();
    Dock(screen_.Rows)->Add(menus_->Strip(), Side::Top);
    UPanel* menuDivider = builder_->Line("editor.menu.divider", false);
    menuDivider->hide();
    Dock(screen_.Rows)->Add(menuDivider, Side::Top);
    BuildToolbar();
    Dock(screen_.Rows)->Add(screen_.Toolbar, Side::Top);
    Dock(screen_.Rows)->Add(builder_->Line("editor.toolbar.divider", false), Side::Top);
    BuildTabPlaceholder();
    Dock(screen_.Rows)->Add(screen_.TabRoot, Side::Top);
    Dock(screen_.Rows)->Add(builder_->Line("editor.tab.divider", false), Side::Top);

    // 17–19: the left panel, the main grid with the workspace, tools and inspector.
    BuildMainGrid();
    // Runs after BuildMainGrid, so the step finds the panels and columns already in screen_.
    Step(extend_.BuildPrintMode);

    // 20: the status line, then the main grid filling the rest; "editor.root" around all.
    Dock(screen_.Rows)->Add(status, Side::Bottom);
    // Has to be the last child added: QtDockLayout stretches its last child over the room that is
    // left, whatever side it names. The status line is docked before it for that reason, although
    // it appears below.
    Dock(screen_.Rows)->Add(screen_.MainGrid, Side::Top);
    screen_.Root = builder_->Panel("editor.root", "Главный редактор", screen_.RootGrid, "chrome");
    // Passing the window as parent makes this layout the window's own, which is what puts the
    // built tree on screen.
    auto* content = new QtDockLayout(this);
    content->Add(screen_.Root, Side::Top);
    // The menu bar the router gave the window before it had a layout goes above the content.
    if (auto* bar = findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        content->setMenuBar(bar);
}

// Lays out the settings group at the right end, the pill group at the left and the scrolled tool
// group between them. On the way it fills documentButtons_ and commandButtons_, through which
// buttons are found later.
void PraloShell::BuildToolbar() {
    auto* dock = new QtDockLayout;
    QWidget* bar = Holder("editor.toolbar.dock", dock);
    screen_.Toolbar = builder_->Panel("editor.toolbar.root", "Панель инструментов", bar, "panel");
    screen_.Toolbar->setFixedHeight(44);

    screen_.SettingsGroup = Holder("editor.toolbar.settings-group", Stack(Qt::Horizontal, 8));
    screen_.PillGroup = Holder("editor.toolbar.pill-group", Stack(Qt::Horizontal, 0));
    auto* tools = Stack(Qt::Horizontal, 4);
    screen_.ToolGroup = Holder("editor.toolbar.tools", tools);
    auto* scroll = new UScroll(*builder_, "editor.toolbar.scroll");
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // The tool group sits at the right end of its viewer.
    auto* lane = new QtDockLayout;
    // Without this the tool group, as the last and single child, would be stretched over the lane
    // instead of keeping to the right end.
    lane->SetLastChildFill(false);
    QWidget* aligned = Holder("editor.toolbar.lane", lane);
    lane->Add(screen_.ToolGroup, Side::Right, Cell({6, 4, 0, 4}, Qt::AlignVCenter));
    scroll->setWidget(aligned);

    // Makes one toolbar button from its entry. The key is copied into the click handler, because
    // the entry is only borrowed for the call while the handler lives as long as the button.
    auto make = [this](const ToolbarButton& entry) {
        UButton* button = builder_->Button(
            EditorScreen::ToolbarId(entry.Key), entry.Caption,
            [this, key = entry.Key] { Toolbar(key); }, entry.Icon, "icon", "", 32);
        button->SetWidthValue(32);
        if (entry.Document)
            documentButtons_.push_back(button);
        // The prefix keeps these two apart from the tool column's buttons, which share the map
        // under bare keys: "left" is stored as "panel.left".
        if (entry.Key == "left" || entry.Key == "right")
            commandButtons_["panel." + entry.Key] = button;
        return button;
    };
    for (const ToolbarItem& item : EditorScreen::ToolGroup()) {
        // An item without a button stands for a divider, drawn as a vertical line under the item's
        // own id.
        if (item.Button) {
            tools->Add(make(*item.Button), Cell({}, Qt::AlignVCenter));
            continue;
        }
        UPanel* line = builder_->Line(item.Id, true);
        line->setFixedHeight(24);
        tools->Add(line, Cell({}, Qt::AlignVCenter));
    }
    static_cast<QtStackLayout*>(screen_.SettingsGroup->layout())
        ->Add(make(EditorScreen::SettingsButton()), Cell({}, Qt::AlignVCenter));
    // The theme button is kept off the toolbar, hidden: the theme commands switch it.
    const ToolbarButton& theme = EditorScreen::ThemeButton();
    UButton* themeButton = builder_->Button(
        EditorScreen::ToolbarId(theme.Key), theme.Caption,
        [this] { Run([this] { CycleApplicationTheme(); }); }, theme.Icon, "icon", "", 32);
    themeButton->SetWidthValue(32);
    // The button is in no layout, so its parent has to be set by hand. The bar then owns it, and
    // it cannot appear as a window of its own.
    themeButton->setParent(bar);
    themeButton->hide();

    dock->Add(screen_.SettingsGroup, Side::Right, Cell({6, 0, 10, 0}, Qt::AlignVCenter));
    dock->Add(screen_.PillGroup, Side::Left, Cell({}, Qt::AlignVCenter));
    // Added last so that the viewer takes the width left between the two groups and scrolls when
    // the tools need more.
    dock->Add(scroll, Side::Left);
    // Comes after the buttons are in the tool group, since RefreshToggles finds them as children
    // of that widget.
    RefreshToggles();
}

// Builds the tab band as one fixed tab, with the caption in column 0 and the close button in
// column 2. The band sets no document name itself; it begins with the caption for no document and
// leaves TabCaption in screen_.
void PraloShell::BuildTabPlaceholder() {
    auto* grid = new QtGridLayout(EditorScreen::kTabColumns, "*");
    QWidget* cells = Holder("editor.tab.grid", grid);
    screen_.TabCaption = builder_->Daduz("editor.tab.caption", "Нет документа", "tabText");
    grid->Add(screen_.TabCaption, 0, 0, 1, 1, Cell({}, Qt::AlignVCenter));
    UButton* close = builder_->Button(
        "editor.tab.close", "Закрыть", [this] { Invoke("close", "Закрыть"); }, "close", "icon", "",
        16);
    close->SetWidthValue(16);
    grid->Add(close, 0, 2, 1, 1, Cell({}, Qt::AlignVCenter));
    // The close button joins the toolbar buttons flagged as Document, so that whatever is applied
    // to that list reaches it too.
    documentButtons_.push_back(close);

    screen_.TabPanel =
        new UPanel(*styles_,
                   UiContext::Describe("editor.tab.active", "Активная этикетка", "tab", "activeTab",
                                       nullptr, false, false, false),
                   cells, QMarginsF(9, 3, 5, 3));
    screen_.TabPanel->setFixedHeight(30);
    screen_.TabPanel->setMinimumWidth(140);
    screen_.TabPanel->setMaximumWidth(400);
    auto* row = new QtDockLayout;
    // Keeps the tab at its own width, between 140 and 400, instead of stretching it over the band.
    row->SetLastChildFill(false);
    QWidget* holder = Holder("editor.tab.row", row);
    row->Add(screen_.TabPanel, Side::Left, Cell({6, 4, 6, 4}));
    screen_.TabRoot = builder_->Panel("editor.tab.root", "Вкладки", holder, "panel");
    screen_.TabRoot->setFixedHeight(38);
}

// Builds the status line and returns it without placing it; BuildRows docks it at the bottom
// later. The texts it makes are the ones later steps report into.
UPanel* PraloShell::BuildStatusLine() {
    screen_.Status = builder_->Daduz("editor.status", EditorScreen::kNoDocumentStatus, "secondary");
    screen_.ErrorLine = builder_->Daduz("editor.error", "", "secondary");
    screen_.Warning = new TokenIcon(*styles_, "validation-warning", "WarnIcon", 14);
    screen_.Warning->setObjectName("editor.error.icon");
    auto* errorDock = new QtDockLayout;
    QWidget* error = Holder("editor.error.row", errorDock);
    errorDock->Add(screen_.Warning, Side::Left, Cell({0, 0, 6, 0}, Qt::AlignVCenter));
    errorDock->Add(screen_.ErrorLine, Side::Left, Cell({}, Qt::AlignVCenter));
    screen_.DataStatus = new QWidget;
    screen_.DataStatus->setObjectName("editor.status.data");
    // The row navigator and the data messages.
    auto* dataStatus = new QHBoxLayout(screen_.DataStatus);
    dataStatus->setContentsMargins(10, 0, 0, 0);
    // The area comes from the data panel, so dataWindows_ must be there before BuildRows starts:
    // this is part of its very first step and the pointer is not tested.
    dataStatus->addWidget(dataWindows_->Panel().DataStatusArea(), 0, Qt::AlignVCenter);

    auto* inner = new QtDockLayout;
    QWidget* line = Holder("editor.status.dock", inner);
    inner->Add(screen_.Status, Side::Left, Cell({}, Qt::AlignVCenter));
    inner->Add(error, Side::Left);
    inner->Add(screen_.DataStatus, Side::Left);
    UPanel* content = builder_->Panel("editor.status.content", "Содержимое строки состояния", line,
                                      "chrome", QMarginsF(12, 4, 12, 4));
    auto* outer = new QtDockLayout;
    QWidget* frame = Holder("editor.status.frame", outer);
    outer->Add(builder_->Line("editor.status.separator", false), Side::Top);
    outer->Add(content, Side::Top);
    screen_.StatusRoot = builder_->Panel("editor.status.root", "Строка состояния", frame, "chrome");
    screen_.StatusRoot->setFixedHeight(26);
    // Brings the error row into its state for no error by the same call that the inspector later
    // uses to clear it. It has to follow the making of ErrorLine and Warning.
    SetErrorText("");
    return screen_.StatusRoot;
}

// Fills five columns: 0 the left panel, 1 its handle with the divider, 2 the centre, 3 the right
// handle, 4 the right panel. The centre is a grid of its own with the workspace in 0 and the tools
// in 1, so resizing a side panel changes the centre as a whole.
void PraloShell::BuildMainGrid() {
    screen_.MainColumns = new QtGridLayout(EditorScreen::kMainColumns, "*");
    screen_.MainGrid = Holder("editor.main", screen_.MainColumns);
    QtGridLayout& grid = *screen_.MainColumns;

    // 17: the left panel, then the data panel's mode.
    BuildLeftPanel();
    // 18: centre, left panel, left handle and divider, workspace, tools, right handle, right.
    auto* centreLayout = new QtGridLayout(EditorScreen::kCentreColumns, "*");
    QWidget* centre = Holder("editor.centre", centreLayout);
    grid.Add(centre, 0, 2);
    grid.Add(screen_.Left, 0, 0);
    auto* leftResize = new QWidget;
    leftResize->setObjectName("editor.left.resize");
    grid.Add(leftResize, 0, 1, 1, 1, Cell({}, Qt::AlignHCenter));
    UPanel* leftDivider = builder_->Line("editor.left.divider", true);
    // The divider shares its cell with the handle and is added after it, so it lies on top.
    // Without this attribute it would catch the presses meant for the handle.
    leftDivider->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid.Add(leftDivider, 0, 1);
    BuildWorkspace();
    centreLayout->Add(screen_.Workspace, 0, 0);
    BuildToolColumn();
    centreLayout->Add(screen_.Tools, 0, 1);
    auto* rightResize = new QWidget;
    rightResize->setObjectName("editor.right.resize");
    grid.Add(rightResize, 0, 3);
    BuildRightPanel();
    grid.Add(screen_.Right, 0, 4);
    // Runs last, when inspector_ exists and the right panel is in its column.
    Step(extend_.BuildInspector);
}

// Docks the title and the data panel's title at the top, the sheet section at the bottom and the
// viewer with the data blocks and layers in the room between. Sections are entered in sections_
// for folding and in ownedSections_ for their lifetime.
void PraloShell::BuildLeftPanel() {
    auto* dock = new QtDockLayout;
    screen_.LeftDock = Holder("editor.left.dock", dock);
    screen_.LeftTitle = builder_->Button(
        "editor.left.title", "Свойства", [this] { FoldSections(true); }, std::nullopt, "disclosure",
        "title", 36);
    screen_.LeftTitle->hide();
    dock->Add(screen_.LeftTitle, Side::Top);

    // The sheet section: the sidebar of the current composition in the room the blocks
    // above leave (SheetRoom), scrolled within it.
    auto* sheetStack = Stack(Qt::Vertical, 6);
    auto* sheetScroll = new UScroll(*builder_, "editor.left.sheet.scroll");
    sheetScroll->setWidgetResizable(true);
    sheetScroll->setFrameShape(QFrame::NoFrame);
    sheetScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sheetScroll->setWidget(Holder("editor.left.sheet.stack", sheetStack));
    // The section starts with no height; SheetRoom gives it its real one as soon as the column
    // gets its first size.
    sheetScroll->setMaximumHeight(0);
    screen_.SheetBody = builder_->Panel("editor.left.sheet.body", "Лист печати", sheetScroll,
                                        "leftBody", QMarginsF(6, 2, 6, 10));
    auto sheet = std::make_unique<QtSection>(*builder_, "editor.left.sheet", "Лист печати",
                                             screen_.SheetBody, true,
                                             [this](bool) { Step(extend_.SaveLayout); }, true,
                                             false);
    QWidget* sheetFrame = sheet->Root();
    dock->Add(sheetFrame, Side::Bottom);
    // sections_ holds plain pointers. The pointer is taken before the move, which hands over
    // ownership but leaves the section at the same address.
    sections_["left.sheet"] = sheet.get();
    ownedSections_.push_back(std::move(sheet));
    // Fills the stack whose rows SheetRoom later measures and hides.
    sheets_ = MakeShellSheets(*this);
    sheets_->Build(*sheetStack, [this] { Step(extend_.SaveLayout); });

    // The layers: rows in a well, in a viewport, in a section the data panel places.
    LayerList::Services layerServices;
    // Without document tabs the open document's id stands for the workspace.
    layerServices.Workspace = [this] {
        // With no document, or with an id that is missing or not a string, the result is an empty
        // string.
        const JsonValue* tree = editor_->DocumentBase().View();
        const JsonValue* id = tree ? tree->Find("id") : nullptr;
        return id && id->IsString() ? id->AsString() : std::string();
    };
    // inspector_ is still null here, as BuildRightPanel makes it later. The lambda looks it up
    // when called, so the layer list must not use this service, or the next one, while it is being
    // built.
    layerServices.Run = [this](const std::function<void()>& action) { inspector_->Run(action); };
    // Tells the layer list whether the typed values were taken over. A failure in ApplyFields is
    // turned into the error line and the result false, so no exception reaches the list.
    layerServices.ApplyPending = [this] {
        try {
            inspector_->ApplyFields();
            return true;
        } catch (const std::exception& e) {
            SetErrorText(R::Error(&e));
            return false;
        }
    };
    layerList_ = std::make_unique<LayerList>(*builder_, *editor_, layerServices);
    QWidget* rows = layerList_->Root();
    screen_.LayersRows = rows;
    UPanel* well = builder_->Panel("editor.left.layers.well", "Список слоёв", rows, "viewport",
                                   QMarginsF(0, 10, 0, 10));
    UPanel* viewport = builder_->Panel("editor.left.layers.viewport", "Слои", well,
                                       "layerContainer", QMarginsF(6, 2, 6, 10));
    auto layers = std::make_unique<QtSection>(*builder_, "editor.left.layers", "Слои", viewport,
                                              true, [this](bool) { Step(extend_.SaveLayout); },
                                              false, true);
    sections_["left.layers"] = layers.get();
    QWidget* layersRoot = layers->Root();
    ownedSections_.push_back(std::move(layers));

    // The data panel: its title band, and its blocks with the layers in one scroll viewer.
    DataPanel& data = dataWindows_->Panel();
    data.blocksMoved = [this] { Step(extend_.SaveLayout); };
    QtSection* layersSection = sections_["left.layers"];
    // To the data panel the layers are a foreign section: it reads and sets their open state
    // through these two hooks and needs no knowledge of QtSection.
    data.otherExpanded = [layersSection] { return layersSection->State().Expanded; };
    data.setOther = [this, layersSection](bool open) {
        // Sync follows the change of State because the section shows the new state only through
        // it; FoldSections does the same. The layout is saved after both.
        layersSection->State().Expanded = open;
        layersSection->Sync();
        Step(extend_.SaveLayout);
    };
    dock->Add(data.Title(), Side::Top);
    // The data panel takes the layers section into its own viewer, so the layers scroll together
    // with the blocks.
    UScroll* scroll = data.BuildDataPanel(layersRoot);
    dock->Add(scroll, Side::Top, Cell({0, 0, 0, 5}));
    // Comes after BuildDataPanel, because the constructor looks for the viewer's content. The
    // pointer is not kept: the object belongs to LeftDock.
    new SheetRoom(screen_.LeftDock, scroll, sheetScroll, sections_["left.sheet"]->Header(),
                  sheetStack);
    Step(extend_.BuildDataPanel);

    auto* lane =
        new SidebarLanePanel(*builder_, "editor.left", screen_.LeftDock, scroll, "leftBody");
    // Lets the data panel name another viewer for the lane to follow than the one it was built
    // with.
    data.followLane = [lane](UScroll* viewer) { lane->Follow(viewer); };
    screen_.Left = builder_->Panel("editor.left.root", "Свойства", lane, "leftBody");
}

void PraloShell::BuildWorkspace() {
    screen_.WorkspaceScroll = new UScroll(*builder_, "editor.workspace.scroll");
    screen_.WorkspaceScroll->setWidgetResizable(true);
    // Neither a click nor Tab can give the viewer the keyboard focus.
    screen_.WorkspaceScroll->setFocusPolicy(Qt::NoFocus);
    // Read before setWidget, which switches this property on for the widget it takes.
    const bool filled = screen_.Canvas->autoFillBackground();
    screen_.WorkspaceScroll->setWidget(screen_.Canvas);
    // The viewer would fill the canvas with the toolkit's grey; the canvas paints itself.
    screen_.Canvas->setAutoFillBackground(filled);
    auto* cell = new QtGridLayout("*", "*");
    QWidget* holder = Holder("editor.workspace.cell", cell);
    cell->Add(screen_.WorkspaceScroll, 0, 0);
    screen_.Workspace = builder_->Panel("editor.workspace", "Рабочая область", holder, "workspace");
}

// Builds the column of tools, alignments and distribution in a viewer without visible bars, so the
// wheel handler at the end is its means of scrolling.
void PraloShell::BuildToolColumn() {
    auto* stack = Stack(Qt::Vertical, 4);
    QWidget* column = Holder("editor.tools.stack", stack);
    column->setContentsMargins(8, 8, 8, 8);
    // Shared by the three groups. The key is both the tail of the widget id and the entry in
    // commandButtons_, so it must be unique over the whole column.
    auto make = [this](const std::string& key, const std::string& caption, const std::string& icon,
                       std::function<void()> action) {
        UButton* button = builder_->Button("editor.tools." + key, caption, std::move(action), icon,
                                           EditorScreen::ToolFamily(key), "", 32);
        button->SetWidthValue(32);
        commandButtons_[key] = button;
        return button;
    };
    for (const Tool& tool : kTools) {
        const std::string help = ToolHelp(tool);
        stack->Add(make(tool.Id, help, tool.Icon,
                        [this, id = std::string(tool.Id), help] { Invoke("tool." + id, help); }),
                   Cell({}, Qt::AlignLeft));
    }
    // Needs the loop above to have made the button, as the map would otherwise have no button to
    // select.
    commandButtons_["select"]->SetSelected(true);
    UPanel* separator = builder_->Line("editor.tools.group-separator", false);
    separator->setFixedWidth(36);
    stack->Add(separator, Cell({-2, 4, -2, 4}, Qt::AlignLeft));

    auto* align = Stack(Qt::Vertical, 4);
    screen_.AlignGroup = Holder("editor.tools.align", align);
    // The key and title are copied into the handler, since both locals are gone by the time of a
    // click.
    for (size_t mode = 0; mode < std::size(kAlignments); ++mode) {
        const std::string key = "align" + std::to_string(mode);
        const Alignment& row = kAlignments[mode];
        align->Add(make(key, row.Title, row.Icon,
                        [this, key, title = std::string(row.Title)] { Invoke(key, title); }),
                   Cell({}, Qt::AlignLeft));
    }
    // No command stands for these buttons: they apply the typed values and distribute here.
    const auto distribute = [this](bool horizontal) {
        Run([this, horizontal] {
            // The column is built before the inspector, hence the test at the time of the click.
            // Typed values go first so that the objects are distributed by their new sizes and
            // places; if they are refused with an exception, Distribute is not reached.
            if (inspector_)
                inspector_->ApplyFields();
            editor_->Distribute(horizontal);
        });
    };
    align->Add(make("alignDistributeX", "Распределить по горизонтали: равные промежутки",
                    "distribute-x", [distribute] { distribute(true); }),
               Cell({}, Qt::AlignLeft));
    align->Add(make("alignDistributeY", "Распределить по вертикали: равные промежутки",
                    "distribute-y", [distribute] { distribute(false); }),
               Cell({}, Qt::AlignLeft));
    stack->Add(screen_.AlignGroup, Cell({}, Qt::AlignLeft));

    screen_.ToolsScroll = new UScroll(*builder_, "editor.tools.scroll");
    screen_.ToolsScroll->setWidgetResizable(true);
    screen_.ToolsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    screen_.ToolsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    screen_.ToolsScroll->setWidget(column);
    // The column's width is the grid's 48, whatever room the viewer's bars would ask.
    screen_.ToolsScroll->setMinimumSize(1, 1);
    screen_.Tools =
        builder_->Panel("editor.tools.root", "Инструменты", screen_.ToolsScroll, "panel");

    // The wheel scrolls the column on its way down, before any button sees it.
    AddTunnelHandler([this](RoutedEvent& routed) {
        // Other events, and wheel turns outside the tool panel, pass on untouched. The check of
        // the type is also what makes the cast to QWheelEvent below valid.
        if (routed.Event->type() != QEvent::Wheel || !routed.Target ||
            !(routed.Target == screen_.Tools || screen_.Tools->isAncestorOf(routed.Target)))
            return;
        auto* wheel = static_cast<QWheelEvent*>(routed.Event);
        QScrollBar* bar = screen_.ToolsScroll->verticalScrollBar();
        const double viewport = screen_.ToolsScroll->viewport()->height();
        // A scroll bar's maximum is the content height less the viewport, so adding the viewport
        // gives the content back: 400 visible and a maximum of 120 make 520.
        const double extent = viewport + bar->maximum();
        // Qt reports 120 for one notch of a common wheel, so this passes 1.0 for a notch and 0.5
        // for a delta of 60. Dividing by a double keeps the small steps of fine wheels and
        // touchpads from becoming zero.
        const std::optional<double> offset = EditorScreen::WheelOffset(
            bar->value(), wheel->angleDelta().y() / 120.0, extent, viewport);
        // Without a new offset the event stays unhandled and goes on its way.
        if (!offset)
            return;
        bar->setValue(static_cast<int>(std::lround(*offset)));
        routed.Handled = true;
    });
}

// Builds the inspector and joins it to the rest of the window. The order matters: the services
// come before the inspector, its sections before the cards placed in them, and the draft bar
// before the viewer.
void PraloShell::BuildRightPanel() {
    auto* dock = new QtDockLayout;
    QWidget* body = Holder("editor.right.dock", dock);

    auto* titleCell = new QtGridLayout("*", "*");
    QWidget* title = Holder("editor.right.title.cell", titleCell);
    screen_.RightTitle = builder_->Button(
        "editor.right.title", "Свойства", [this] { FoldSections(false); }, std::nullopt,
        "disclosure", "title", 32);
    screen_.RightTitle->setToolTip("Раскрыть или свернуть все разделы");
    titleCell->Add(screen_.RightTitle, 0, 0);
    screen_.RightExpand =
        builder_->Daduz("editor.right.title.expand", EditorScreen::kExpandAll, "secondary");
    // The label lies over the title button in the same cell, so presses have to go through it to
    // the button.
    screen_.RightExpand->setAttribute(Qt::WA_TransparentForMouseEvents);
    screen_.RightExpand->hide();
    titleCell->Add(screen_.RightExpand, 0, 0, 1, 1,
                   Cell({0, 0, 16, 0}, Qt::AlignRight | Qt::AlignVCenter));
    dock->Add(title, Side::Top);

    // The inspector with its draft bar of typed values, hidden until there are some.
    InspectorServices services;
    // The services read the window's members when called rather than now, so a later change of
    // units or resolution is seen without building the inspector again.
    services.Units = [this] { return values_.units; };
    services.Error = [this](const std::string& text) { SetErrorText(text); };
    services.ClearError = [this] { SetErrorText(""); };
    services.Pick = [this](QWidget*, const std::string& popupId, const std::string& title,
                           const InspectorServices::Options& options) {
        std::vector<ValuePicker::Option> offered;
        for (const auto& [value, caption] : options)
            offered.push_back({value, caption});
        return ValuePicker::Pick(*builder_, *this, popupId, title, std::move(offered));
    };
    services.Ask = [this](const std::string& title, const std::string& text,
                          const InspectorServices::Options& choices) {
        return Dialogs::Choice(FlowContext(), builder_->Context(), *this, "inspector-draft", title,
                               text, choices);
    };
    services.Confirm = [this](const std::string& title, const std::string& text,
                              const std::string& confirm) {
        return Dialogs::Confirm(FlowContext(), builder_->Context(), *this, "delete-object", text,
                                confirm, true, title);
    };
    services.RunCommand = [this](std::string id) { return RouteCommand(std::move(id)); };
    services.Families = [this] { return shaper_->Families(); };
    services.Faces = [this](const std::string& family) { return shaper_->Faces(family); };
    services.PickKind = [this](const std::optional<std::string>& current) {
        return BarcodeKindWindow::Pick(*builder_, *this, current);
    };
    services.Dpi = [this] { return values_.qualityDPI; };
    services.SetDpi = [this](int32_t dpi) {
        values_.qualityDPI = dpi;
        // Zero marks the cached resolution as not read, so the next AutomaticDpi goes to the
        // printer settings at once instead of using a value up to three seconds old.
        automaticDpiRead_ = 0;
        SettingsSave();
    };
    services.AutomaticDpi = [this] { return AutomaticDpi(); };
    services.Shaper = [this] { return shaper_.get(); };
    services.EditColor = [this](QWidget* anchor, const std::string& title, const JsonValue& initial,
                                const InspectorServices::Live& live) {
        return ColorPopup::Edit(*builder_, &MyColors(), title, initial, live, this, anchor);
    };
    services.BeginPaint = [this] { editor_->BeginPaintPreview(); };
    services.Paint = [this](const std::function<void(JsonValue&)>& edit) { editor_->PreviewPaint(edit); };
    services.EndPaint = [this] { editor_->EndPaintPreview(true); };
    // A pointer to the window's own member, so the inspector must not outlive the window.
    services.Working = &working_;
    // armedTool_ may not be set yet; the answer is then an empty string.
    services.ArmedTool = [this] { return armedTool_ ? armedTool_() : std::string(); };
    services.SectionsChanged = [this] { Step(extend_.SaveLayout); };
    inspector_ = std::make_unique<InspectorPanel>(*builder_, *editor_, services);
    // The inspector keeps these sections; sections_ only refers to them, under their own ids next
    // to the "left." ones, so that FoldSections can treat both sides alike.
    for (const InspectorFill::SectionInfo& info : InspectorFill::Sections())
        if (QtSection* section = inspector_->Section(info.Id))
            sections_[info.Id] = section;
    // The marking-code card heads the label section's rows.
    if (dataWindows_)
        dataWindows_->Flow().BuildHonestCard(inspector_->SectionRows("label"));
    // The data card of one selected text or barcode heads the text section and follows the
    // kind row of the barcode section.
    if (dataWindows_) {
        DataCardsView& cards = dataWindows_->Cards();
        cards.BuildDataCards(inspector_->SectionRows("text"), inspector_->SectionRows("barcode"));
        cards.selected = [this]() -> std::optional<std::string> {
            // The cards work on one element, so no document, no selection or several selected
            // elements all count as nothing selected.
            if (!DocumentOpen() || editor_->SelectedIds().size() != 1)
                return std::nullopt;
            return *editor_->SelectedIds().begin();
        };
        cards.removeField = [this](const std::string& elementId, const std::string& fieldId) {
            if (extend_.RemoveField)
                extend_.RemoveField(*this, elementId, fieldId);
        };
        cards.inlineEditing = [this] {
            CanvasAuthoring* authoring = CanvasAuthoring::Of(*this);
            return authoring && authoring->Inline().Open();
        };
    }
    // Editor and home buttons settle typed values first (the inspector's own buttons pass).
    if (!builder_->ActionGate) {
        // A gate that is already in place is kept.
        builder_->ActionGate = [this](std::string id) { return inspector_->Gate(id); };
    }
    // Focus leaving the inspector and presses on the canvas settle typed values first.
    InspectorPanel::Boundary boundary;
    boundary.Window = this;
    boundary.Canvas = [this] { return screen_.Canvas; };
    // Busy and Saving answer false while the object behind them does not exist, so the boundary
    // can be watched before the commands and documents are there.
    boundary.Busy = [this] { return mainCommands_ && mainCommands_->Runner().Busy(); };
    boundary.Saving = [this] { return documents_ && documents_->Saving(); };
    inspector_->WatchBoundary(std::move(boundary));
    screen_.DraftBar = inspector_->DraftBar();
    // Docked outside the viewer and before it, so the bar keeps its place at the bottom while the
    // sections scroll.
    dock->Add(screen_.DraftBar, Side::Bottom);

    auto* inspector = Stack(Qt::Vertical, 0);
    inspector->Add(inspector_->Root());
    screen_.InspectorColumn = Holder("editor.inspector.column", inspector);
    screen_.InspectorColumn->setContentsMargins(0, 0, 0, 10);
    screen_.RightScroll = new UScroll(*builder_, "editor.right.scroll");
    screen_.RightScroll->setWidgetResizable(true);
    screen_.RightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    screen_.RightScroll->setWidget(screen_.InspectorColumn);
    dock->Add(screen_.RightScroll, Side::Top);

    auto* lane =
        new SidebarLanePanel(*builder_, "editor.right", body, screen_.RightScroll, "inspectorBody");
    screen_.Right = builder_->Panel("editor.right.root", "Данные", lane, "inspectorBody");
}

// Works out the resolution from the stored printer profiles and keeps it for three seconds, so
// frequent callers do not read the store each time. The steady clock keeps the age right when the
// system time is changed.
int32_t PraloShell::AutomaticDpi() {
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // After a read at 10000 a call at 12999 still gets the kept value, while a call at 13000 reads
    // again.
    if (automaticDpiRead_ != 0 && now - automaticDpiRead_ < 3000)
        return automaticDpi_;
    // Since 0 means not read, a clock value of 0 is stored as 1. The time is noted before the
    // read, so a failed read also holds for three seconds and is not repeated on each call.
    automaticDpiRead_ = now == 0 ? 1 : now;
    try {
        const PrinterSettings settings = PrinterSettingsStore::InProfile().Read();
        // Stays empty when no printer is set or the set one has no profile. The choice then rests
        // on the list of resolutions from the profiles.
        std::optional<int32_t> bound;
        if (settings.DaduzPrinter)
            if (const DaduzPrinterProfile* profile = settings.Find(*settings.DaduzPrinter))
                bound = profile->Dpi;
        std::vector<int32_t> all;
        for (const auto& entry : settings.Profiles)
            all.push_back(entry.second.Dpi);
        automaticDpi_ = BarcodeStatus::AutomaticDpi(bound, all);
    } catch (const std::exception&) {
        // The value used when the settings cannot be read; it also replaces an earlier good one
        // until the next read.
        automaticDpi_ = 203;
    }
    return automaticDpi_;
}

// ---- Actions ---------------------------------------------------------------------------

void PraloShell::Toolbar(const std::string& key) {
    // These two switch a canvas option here and are not looked up in extend_.Actions, so they work
    // without a registered action.
    if (key == "rulers" || key == "grid") {
        // The action holds key by reference, as the one in Invoke does, which relies on Run
        // calling it before it returns.
        Run([this, &key] {
            SetCanvasOption([&key](CanvasOptions& options) {
                if (key == "rulers")
                    options.Rulers = !options.Rulers;
                else
                    options.Grid = !options.Grid;
            });
            SettingsSave();
        });
        return;
    }
    // Looks up the caption for the message Invoke may need; the key alone selects the action.
    for (const ToolbarItem& item : EditorScreen::ToolGroup())
        if (item.Button && item.Button->Key == key)
            return Invoke(key, item.Button->Caption);
    // Reached by a key that is not in the tool group, which is the case for the settings button.
    Invoke(key, EditorScreen::SettingsButton().Caption);
}

// The common way from a button to its registered action. The exception for a missing action is
// thrown inside Run, so it takes the same path as an error from the action itself.
void PraloShell::Invoke(const std::string& key, const std::string& caption) {
    Run([this, &key, &caption] {
        const auto found = extend_.Actions.find(key);
        // A key that is registered with an empty function counts as missing, since calling it
        // would throw an error without a readable message.
        if (found == extend_.Actions.end() || !found->second)
            throw InvalidDataError("«" + caption + "» пока недоступно в этой версии.");
        found->second(*this);
    });
}

// Takes a picture of the open state of the sections on both sides, lets EditorScreen::Fold decide
// from it and the side what changes, and applies the answer.
void PraloShell::FoldSections(bool left) {
    std::map<std::string, bool> open;
    for (const auto& [key, section] : sections_)
        open[key] = section->State().Expanded;
    for (const auto& [key, expanded] : EditorScreen::Fold(open, left)) {
        // at throws for an unknown key, so Fold may answer only with keys it was given.
        QtSection* section = sections_.at(key);
        section->State().Expanded = expanded;
        section->Sync();
    }
    // Saved once after the loop, not once for each section.
    Step(extend_.SaveLayout);
}

// Sets the pressed look of the two switch buttons from canvas_. They are not in commandButtons_,
// so they are found by id among the tool group's children; the other buttons are left as they are.
// Before the toolbar exists the list is empty and nothing happens.
void PraloShell::RefreshToggles() {
    for (UButton* button :
         screen_.ToolGroup ? screen_.ToolGroup->findChildren<UButton*>() : QList<UButton*>{}) {
        const std::string& id = button->Bound().Descriptor().Id();
        if (id == EditorScreen::ToolbarId("rulers"))
            button->SetSelected(canvas_.Rulers);
        else if (id == EditorScreen::ToolbarId("grid"))
            button->SetSelected(canvas_.Grid);
    }
}

}  // namespace daduz
