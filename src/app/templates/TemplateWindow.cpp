/*
 * Lets the user browse template records, edit one in a sheet and hand the chosen record back to
 * whoever opened the window. RefreshList is the centre: from the library, the section and the
 * search text it works out the shown rows, trims the selection to them, settles which record is
 * loaded and then rebuilds the row widgets. User actions run as coroutines in Flows; those that
 * may replace the loaded record first await ResolveDirty, then test the shared alive flag and the
 * open state before touching the window again. A generation number raised by RefreshList stops
 * rows built for an older list from acting on a newer one. Closing with unsaved edits is refused
 * at first and repeated once the question about them is settled.
 */
#include "app/templates/TemplateWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/commands/AppCommands.h"
#include "app/commands/LocalMenu.h"
#include "app/templates/ITemplateWindowOwner.h"
#include "app/templates/TemplateDiagramView.h"
#include "app/templates/TemplateWindowParts.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "core/storage/Paths.h"
#include "templates/TemplateLibrary.h"
#include "templates/TemplateSections.h"
#include "templates/TemplateTexts.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

using templates_window::PressWatch;

namespace {

// Serves twice: as the row key given to the rows panel when there is nothing to list, and as the
// id of the caption that EmptyList builds.
constexpr const char* kEmptyKey = "templates.list.empty";

}  // namespace

// BuildContent has to run before the footer lookup, the search connection and RefreshList, since
// all three use widgets it creates. The first RefreshList finds nothing loaded yet and so loads
// the first shown record into the sheet.
TemplateWindow::TemplateWindow(ITemplateWindowOwner& owner)
    : owner_(owner), builder_(owner.TemplateBuilder()), library_(owner.Templates()) {
    builder_.Context().Window(*this, kId);
    SetTitle(kTitle);
    resize(1200, 760);
    SetMinimum(1040, 640);
    // Takes the larger of the current size and 1480 by 940, so the 1200 by 760 set above grows to
    // that here. FitToArea later brings the window within the screen.
    resize(std::max(width(), 1480), std::max(height(), 940));
    // Read before BuildContent, because BuildFooter uses the flag to decide whether the recover
    // button starts out visible.
    storeBroken_ = library_.Store().LoadError().has_value();
    BuildContent();
    // The tip is set only when the owner's caption for the command differs from the button's own
    // text; otherwise it would just repeat the button.
    if (UButton* copy = FooterButton("copy")) {
        if (const std::optional<std::string> caption = owner_.CommandCaption("duplicate");
            caption && *caption != copy->Daduz())
            copy->setToolTip(QString::fromStdString(*caption));
    }
    QObject::connect(search_field_, &UField::TextPropertyChanged, this,
                     EventGuard::Wrap("templates search", [this](const QString&) { Searched(); }));
    // The handle is kept so that the close handler or the destructor, whichever runs first, can
    // end the subscription. Zero stands for none, which keeps the destructor from ending it a
    // second time.
    paintSubscription_ =
        builder_.Styles().PaintApplied.Subscribe([this] { ThemeChanged(); });
    // The zero delay lets the event loop finish the opening before the window is measured against
    // its screen. With the window as the timer's receiver, Qt drops the call if the window is
    // destroyed first.
    OnOpened([this](UiWindow&) {
        QTimer::singleShot(0, this, EventGuard::Wrap("templates opening fit", [this] { FitToScreen(); }));
    });
    // The flag is shared by copy with callbacks and coroutines. The destructor turns it false, so
    // code that outlives the window can find that out without reading a member of the destroyed
    // object.
    std::shared_ptr<bool> alive = alive_;
    OnClosed([this, alive](UiWindow&, const std::any&) {
        if (!*alive)
            return;
        // Flows that resume after the close test this flag and leave the window alone; RowCurrent
        // tests it too, which silences the rows.
        open_ = false;
        ++loadGeneration_;
        if (paintSubscription_) {
            builder_.Styles().PaintApplied.Unsubscribe(paintSubscription_);
            paintSubscription_ = 0;
        }
    });
    ReadInputRequest();
    RefreshList();
    // Its keys reach the command router, which asks the window about "duplicate".
    builder_.AttachWindow(*this);
}

// The flag drops first, so whatever still holds a copy sees the window as gone. The subscription
// is still there only if the close handler did not run before.
TemplateWindow::~TemplateWindow() {
    *alive_ = false;
    if (paintSubscription_)
        builder_.Styles().PaintApplied.Unsubscribe(paintSubscription_);
}

// The window belongs to the coroutine's frame and so lives until the dialog has returned its
// result. Owner and over are held by reference across that wait and must outlast the task. The
// made callback gets the window before a record is selected, and an id that matches no record
// leaves the selection as it was.
Task<std::optional<TemplateWindow::Result>> TemplateWindow::Choose(
    ITemplateWindowOwner& owner, UiWindow& over, std::optional<std::string> selected,
    std::function<void(TemplateWindow&)> made) {
    auto window = std::make_unique<TemplateWindow>(owner);
    if (made)
        made(*window);
    if (selected)
        window->SelectRecord(*selected);
    // Sized for the owner's screen before it is placed: fitted only once shown, it would stay
    // in the corner its first size filled.
    if (const std::optional<UiScreen> screen = over.Screen())
        window->FitToArea(screen->WorkingArea.Width, screen->WorkingArea.Height);
    std::optional<Result> result =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<Result>>(*window, over);
    co_return result;
}

// ---- construction -------------------------------------------------------------------------

void TemplateWindow::BuildContent() {
    // Stacks the search bar, the three columns and the footer, then wraps the whole in the
    // window's chrome. The hidden name field is made here as well, outside any layout.
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchBar = new QWidget;
    auto* searchLine = new QHBoxLayout(searchBar);
    searchLine->setContentsMargins(16, 12, 16, 12);
    search_field_ = builder_.Field("templates.search", "Поиск");
    search_field_->ChangeLook([](UField::Look& look) { look.Search = true; });
    search_field_->SetPlaceholder("Поиск по размеру или названию");
    search_field_->setFixedWidth(360);
    searchLine->addWidget(search_field_, 0, Qt::AlignLeft);
    searchLine->addStretch(1);
    layout->addWidget(searchBar);
    layout->addWidget(builder_.Line("templates.search.divider", false));

    auto* main = new QWidget;
    // The fixed columns are 220 wide for the sections and 300 for the list, and the sheet takes
    // the rest. The two columns of width 1 hold divider lines, which is why the parts sit in
    // columns 0, 2 and 4.
    auto* grid = new QtGridLayout("220,1,300,1,*", "*", main);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->Add(BuildSidebar(), 0, 0);
    grid->Add(builder_.Line("templates.divider", true), 0, 1);
    grid->Add(BuildList(), 0, 2);
    grid->Add(builder_.Line("templates.list.divider", true), 0, 3);
    grid->Add(BuildBody(), 0, 4);
    layout->addWidget(main, 1);
    layout->addWidget(BuildFooter());

    // The name of the loaded layout is read back from a field the window keeps hidden; the
    // visible name is the title above the form.
    nameField_ = builder_.Field("templates.fields.name", "Название шаблона");
    nameField_->setFixedHeight(28);
    // Qt shows a child together with its parent unless the child was hidden explicitly, so without
    // this call the field would appear over the content when the window opens.
    nameField_->hide();
    nameField_->setParent(column);
    // While suppress_ is raised, as Flows::Searched does around its own SetText, a change of text
    // does not run Update.
    QObject::connect(nameField_, &UField::TextPropertyChanged, this,
                     EventGuard::Wrap("templates name", [this](const QString&) {
                         if (!suppress_)
                             Update();
                     }));

    UPanel* root = builder_.Panel("templates.root", "Шаблоны", column, "body");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*this, builder_, kId, kTitle, root, false));
}

// Puts the heading with its two icon buttons above the fixed sections, the user's own categories
// and the button for a new template. The fixed rows are filled in here, the own categories by
// RefreshOwnCategories.
QWidget* TemplateWindow::BuildSidebar() {
    InterfaceStyles& styles = builder_.Styles();
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QWidget;
    // 26 for the content plus the top margin of 10 set below, which leaves room for the buttons of
    // 24.
    header->setFixedHeight(26 + 10);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(20, 10, 12, 0);
    line->setSpacing(4);
    auto* heading = new TokenText(styles, "TextMuted", "Категории", 12);
    heading->SetBold(true);
    line->addWidget(heading, 1);
    std::shared_ptr<bool> alive = alive_;
    UButton* add = builder_.Async(
        "templates.categories.add", "",
        [this, alive] { return Flows::EditCategory(*this, alive, std::nullopt); },
        std::string("add"));
    deleteCategory_ = builder_.Async(
        "templates.categories.delete", "",
        [this, alive] {
            // Looked up at the click and not when the button is made, since the section and the
            // names change during the window's life. With no own category chosen the id is empty,
            // no row matches and the name stays empty; RefreshList keeps the button disabled in
            // that state.
            const std::string id = CurrentCategory().value_or("");
            std::string name;
            for (const auto& [key, shown] : CategoryRows())
                if (!id.empty() && key == std::string(TemplateSections::kCategoryPrefix) + id)
                    name = shown;
            return Flows::DeleteCategory(*this, alive, id, name);
        },
        std::string("delete"));
    // Icons alone, named by their tips.
    for (auto [b, tip] : {std::pair{add, "Новая категория"}, {deleteCategory_, "Удалить категорию"}}) {
        b->SetHeightValue(24);
        b->setFixedSize(24, 24);
        b->setToolTip(QString::fromUtf8(tip));
        b->setAccessibleName(QString::fromUtf8(tip));
        line->addWidget(b);
    }
    stack->addWidget(header);

    auto* sectionsBox = new QWidget;
    auto* sectionRows = new QVBoxLayout(sectionsBox);
    sectionRows->setContentsMargins(10, 4, 10, 4);
    sectionRows->setSpacing(4);
    // These rows stay for the window's whole life. RefreshList updates them in place and reaches
    // them through at(), which throws for a missing key, so each section from All() needs its row
    // before the first refresh.
    for (const TemplateSections::Section& s : TemplateSections::All())
        sectionRows->addWidget(SectionRow(std::string(s.Key), std::string(s.Caption), false));
    stack->addWidget(sectionsBox);

    auto* categories = new QWidget;
    // Left empty here, because RefreshOwnCategories clears and refills this layout whenever the
    // list is refreshed.
    categoryRows_ = new QVBoxLayout(categories);
    categoryRows_->setContentsMargins(10, 0, 10, 10);
    categoryRows_->setSpacing(4);
    stack->addWidget(categories);
    stack->addWidget(builder_.Line("templates.categories.divider", false));

    auto* newBox = new QWidget;
    auto* newLine = new QVBoxLayout(newBox);
    newLine->setContentsMargins(10, 8, 10, 10);
    newButton_ = builder_.Async(
        "templates.add.layout", "Новый шаблон", [this, alive] { return Flows::New(*this, alive); },
        std::string("add"), "templateCategory", "row");
    newButton_->SetHeightValue(32);
    newLine->addWidget(newButton_);
    stack->addWidget(newBox);
    stack->addStretch(1);
    return builder_.Panel("templates.list.root", "Шаблоны", content, "templateSidebar");
}

// Builds one sidebar row and files it in sections_ under its key; the caller places the returned
// button in a layout. Pass category as true only for a key that begins with kCategoryPrefix,
// because the record id is cut out by skipping the prefix's length. The count reads "0" until a
// refresh fills it in.
QWidget* TemplateWindow::SectionRow(const std::string& key, const std::string& caption,
                                    bool category) {
    InterfaceStyles& styles = builder_.Styles();
    const std::string id = category ? "templates.owncat." + WindowKit::Short(key.substr(TemplateSections::kCategoryPrefix.size()))
                                    : "templates.categories." + key;
    std::shared_ptr<bool> alive = alive_;
    UButton* button = builder_.Async(
        id, caption, [this, alive, key] { return Flows::ChooseSection(*this, alive, key); },
        std::nullopt, "templateCategory", "row");
    button->SetHeightValue(32);
    // The button leaves its caption undrawn because the overlay below shows it, with the count
    // beside it.
    button->ChangeLook([category](UButton::Look& look) {
        look.DrawsCaption = false;
        look.FillsWidth = true;
        if (category)
            look.Radius = 6;
    });
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
    auto* content = new QWidget;
    // Lets presses pass through the overlay to the button, which would otherwise not get clicks on
    // its own caption.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The outer columns of 12 are side margins; the count takes the width it needs and the caption
    // gets what is left.
    auto* grid = new QtGridLayout("12,*,Auto,12", "*", content);
    grid->setContentsMargins(0, 0, 0, 0);
    auto section = std::make_unique<SideRow>();
    section->Button = button;
    section->Name = caption;
    section->Caption = new TokenText(styles, "Text", caption, 13);
    section->Count = new TokenText(styles, "TextMuted", "0", 12);
    grid->Add(section->Caption, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    grid->Add(section->Count, 0, 2, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    auto* holder = new QVBoxLayout(button);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(content);
    if (category) {
        const std::string categoryId = key.substr(TemplateSections::kCategoryPrefix.size());
        // Own categories alone offer renaming and deleting. The id and caption are captured as
        // copies, because the next RefreshList replaces this row while a flow started from its
        // menu may still be running.
        new PressWatch(button, [this, alive, categoryId, caption, button](QMouseEvent& press) {
            if (press.button() != Qt::RightButton || !*alive || !open_)
                return false;
            std::vector<LocalMenuRow> rows{
                {"rename", "Переименовать",
                 [this, alive, categoryId] {
                     return Flows::EditCategory(*this, alive, std::optional<std::string>(categoryId));
                 }},
                {"delete", "Удалить",
                 [this, alive, categoryId, caption] {
                     return Flows::DeleteCategory(*this, alive, categoryId, caption);
                 }}};
            LocalMenu::Open(builder_, *this, button, "templates.owncat.menu", std::move(rows),
                            [this, alive] { return *alive && open_; });
            return true;
        });
    }
    // The map owns the record but merely points to the button, which belongs to Qt's widget tree.
    // That is why RefreshOwnCategories deletes the button itself before it erases an entry.
    sections_[key] = std::move(section);
    return button;
}

QWidget* TemplateWindow::BuildList() {
    // The scroll area and the notice for an empty list share cell 0,0, so the notice lies over the
    // list when RefreshList shows it and takes up no room while hidden.
    auto* content = new QWidget;
    auto* layering = new QGridLayout(content);
    layering->setContentsMargins(0, 0, 0, 0);
    listScroll_ = new UScroll(builder_, "templates.list.scroll");
    listScroll_->setWidgetResizable(true);
    listScroll_->setFrameShape(QFrame::NoFrame);
    listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(12, 8, 12, 8);
    innerLayout->setSpacing(0);
    rows_ = new RecycledRowsPanel(builder_, false, 4, 60);
    innerLayout->addWidget(rows_);
    innerLayout->addStretch(1);
    listScroll_->setWidget(inner);
    layering->addWidget(listScroll_, 0, 0);
    empty_ = new QWidget;
    emptyHolder_ = new QVBoxLayout(empty_);
    emptyHolder_->setContentsMargins(20, 20, 20, 20);
    empty_->hide();
    layering->addWidget(empty_, 0, 0, Qt::AlignCenter);
    return builder_.Panel("templates.list.viewport", "Список шаблонов", content, "templateList");
}

QWidget* TemplateWindow::BuildBody() {
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* header = new QWidget;
    auto* headerLine = new QVBoxLayout(header);
    headerLine->setContentsMargins(20, 16, 16, 12);
    title_ = builder_.Daduz("templates.sheet.title", "", "title");
    headerLine->addWidget(title_);
    stack->addWidget(header);
    // The sheet scrolls as a whole, and formHost_ is merely the container for the form. No form is
    // made here; the resize watcher below therefore checks form_ before using it.
    bodyScroll_ = new UScroll(builder_, "templates.body.scroll");
    bodyScroll_->setWidgetResizable(true);
    bodyScroll_->setFrameShape(QFrame::NoFrame);
    formHost_ = new QWidget;
    formLayout_ = new QVBoxLayout(formHost_);
    formLayout_->setContentsMargins(20, 0, 16, 16);
    formLayout_->setSpacing(0);
    formLayout_->setAlignment(Qt::AlignTop);
    bodyScroll_->setWidget(formHost_);
    // The form's grid is as tall as the view leaves room for, at least its least, and never less
    // than its fields need: a set minimum stands in for the layout's, and one below it would
    // cut the lower fields off instead of scrolling to them.
    new PressWatch(bodyScroll_->viewport(), nullptr, [this](QEvent& event) {
        // With a viewport 700 high the first candidate is 660; fields that need 720 win over it,
        // and the sheet then scrolls. A form without a layout counts as needing 0, which leaves
        // the other two to decide. The minimum is set only when it differs, so a resize that
        // changes nothing causes no further layout pass.
        if (event.type() == QEvent::Resize && form_) {
            const int fields = form_->layout() ? form_->layout()->minimumSize().height() : 0;
            const int wanted = std::max({bodyScroll_->viewport()->height() - 40, templates_window::kFormLeastHeight, fields});
            if (form_->minimumHeight() != wanted)
                form_->setMinimumHeight(wanted);
        }
        return false;
    });
    stack->addWidget(bodyScroll_, 1);

    // The diagram and the error line are made once and wait under a hidden parent. They can thus
    // be given their theme, unit and sizes before a form has a place for them, without showing up
    // loose in the window.
    parked_ = new QWidget(this);
    parked_->hide();
    diagram_ = new TemplateDiagramView(parked_);
    diagram_->setMinimumHeight(316);
    diagram_->SetTheme(builder_.Styles().Theme());
    diagram_->Model().ShowSizes = true;
    diagram_->Model().Unit = Unit();
    diagram_->Model().UnitText = TemplateDraft::UnitCaption(owner_.MeasurementUnits());
    error_ = builder_.Daduz("templates.error", "", "templateValid");
    error_->setParent(parked_);
    error_->setMinimumHeight(17);
    error_->setContentsMargins(0, 15, 0, 8);
    return builder_.Panel("templates.right", "Параметры шаблона", content, "templateBody");
}

// The recover button goes in before the stretch and so stands at the left edge; the other three
// gather at the right.
QWidget* TemplateWindow::BuildFooter() {
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(builder_.Line("templates.footer.divider", false));
    auto* bar = new QWidget;
    bar->setFixedHeight(56);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(20, 0, 20, 0);
    line->setSpacing(8);
    std::shared_ptr<bool> alive = alive_;
    // Turns a static flow that takes just the window and the flag into a button handler, so that
    // the buttons below can name their flow alone. A flow with further arguments needs its own
    // lambda, as in the sidebar.
    const auto action = [this, alive](Task<void> (*step)(TemplateWindow&, Flows::Alive)) {
        return [this, alive, step] { return step(*this, alive); };
    };
    UButton* recover = builder_.Async("templates.actions.recover", "Восстановить библиотеку",
                                      action(&Flows::Recover), std::string("reset"));
    recover->SetHeightValue(28);
    recover->setVisible(storeBroken_);
    footer_["recover"] = recover;
    line->addWidget(recover);
    line->addStretch(1);
    UButton* cancel = builder_.Async("templates.actions.cancel", "Отмена",
                                     action(&Flows::Cancel), std::nullopt,
                                     "productDialogSecondary");
    UButton* copy = builder_.Async("templates.actions.copy", "Создать копию",
                                   action(&Flows::Copy), std::nullopt,
                                   "productDialogSecondary");
    UButton* apply = builder_.Async("templates.actions.apply", "Выбрать",
                                    action(&Flows::Apply), std::nullopt, "primary");
    apply->SetPrimaryAction(true);
    // The short keys are what FooterButton looks up. RefreshActions, CanCommand and the
    // constructor depend on them, so a renamed key has to change there too: a miss returns null
    // and the caller quietly skips its step.
    for (auto [key, button] : {std::pair{"cancel", cancel}, {"copy", copy}, {"apply", apply}}) {
        button->SetHeightValue(28);
        button->SetMinWidthValue(88);
        footer_[key] = button;
        line->addWidget(button);
    }
    stack->addWidget(bar);
    return builder_.Panel("templates.footer", "Команды шаблона", column, "templateFooter");
}

// Handles a one-time request left as a file. If ReadBounded returns nothing, the window opens as
// usual; the exact expected text turns on input tracing in the search field. Other content, or an
// IoError, becomes an InvalidDataError, which leaves the constructor and so stops the window from
// being made.
void TemplateWindow::ReadInputRequest() {
    const std::string path = Paths::At(kInputRequest);
    const auto refused = [] {
        return std::make_exception_ptr(InvalidDataError("Неверный запрос проверки ввода"));
    };
    std::optional<std::string> bytes;
    try {
        // Bounded and non-blocking: a FIFO or a device in the file's place is no request.
        bytes = Paths::ReadBounded(path, std::string_view(kInputRequestText).size(), refused,
                                   refused, refused, true);
    } catch (const IoError&) {
        std::rethrow_exception(refused());
    }
    if (!bytes)
        return;
    if (*bytes != kInputRequestText)
        std::rethrow_exception(refused());
    std::error_code ignored;
    // Removed so that the next window does not find the same request. A failure to remove it is
    // ignored and does not stop the tracing.
    std::filesystem::remove(path, ignored);
    search_field_->TraceInputForCheck();
}

// Leaves a hidden, maximised, minimised or full-screen window alone, since its size is then not
// the one to adjust.
void TemplateWindow::FitToScreen() {
    if (!isVisible() || windowState() != Qt::WindowNoState || !screen())
        return;
    const QRect area = screen()->availableGeometry();
    FitToArea(area.width(), area.height());
    std::shared_ptr<bool> alive = alive_;
    // Put off by another turn of the event loop, so that the new size has been laid out before the
    // rows are rebuilt and the loaded one is scrolled to.
    QTimer::singleShot(0, this, EventGuard::Wrap("templates list", [this, alive] {
        if (*alive && isVisible()) {
            RefreshList();
            // The sheet's own layout is in view when the window opens.
            RevealLoaded();
        }
    }));
}

// Leaves 40 free in each direction and aims for at most 1480 by 940. On an area of 1366 by 728 the
// limits are 1326 and 688, so a window of 1480 by 940 shrinks to 1326 by 688. On 2560 by 1400 the
// limits are 1480 and 940, and a smaller window grows to them. The lower bound of 1 keeps the
// requested size positive on a tiny area.
void TemplateWindow::FitToArea(int areaWidth, int areaHeight) {
    const int wmax = std::min(areaWidth - 40, 1480);
    const int hmax = std::min(areaHeight - 40, 940);
    // Set before the resize, because a window cannot go below its minimum: with the constructor's
    // 1040 by 640 still in force, a smaller area could not be met.
    SetMinimum(std::min(wmax, 1280), std::min(hmax, 800));
    // Grown to the working area when smaller; a window larger than the screen would leave
    // its footer (and "Выбрать") out of reach, so it is brought within the area too.
    const int w = width() < wmax ? wmax : std::min(width(), std::max(wmax, 1));
    const int h = height() < hmax ? hmax : std::min(height(), std::max(hmax, 1));
    if (w != width() || h != height())
        resize(w, h);
}

// ---- the list ------------------------------------------------------------------------------

std::vector<JsonValue> TemplateWindow::All() const {
    // Null stands for there being no temporary record. The list is built anew on each call, so a
    // caller that needs it more than once should keep it, as RefreshList does.
    return TemplateSections::Listed(library_.All(), temporary_ ? &*temporary_ : nullptr);
}

// A section such as "all" or "own" gives no value, whereas the prefix followed by "7" gives "7".
// RefreshList enables the delete button by this answer.
std::optional<std::string> TemplateWindow::CurrentCategory() const {
    if (!section_.starts_with(TemplateSections::kCategoryPrefix))
        return std::nullopt;
    return section_.substr(TemplateSections::kCategoryPrefix.size());
}

// The pointer leads into shown_ and is void once RefreshList replaces that list, so callers copy
// the record before they go on.
const JsonValue* TemplateWindow::ShownById(const std::string& id) const {
    for (const JsonValue& record : shown_)
        if (TemplateSections::Id(record) == id)
            return &record;
    return nullptr;
}

// Keeps the order of shown_, so a position in this list is also the row's index in the panel;
// RevealLoaded relies on that.
std::vector<std::string> TemplateWindow::ShownIds() const {
    std::vector<std::string> ids;
    for (const JsonValue& record : shown_)
        ids.push_back(TemplateSections::Id(record));
    return ids;
}

// Reads the number back from the visible label, so it is as recent as the last refresh. An unknown
// section gives empty text and not "0".
std::string TemplateWindow::CountText(const std::string& section) const {
    const auto found = sections_.find(section);
    return found != sections_.end() ? found->second->Count->Text() : std::string();
}

// Each pair holds the key in the form used by section_ and sections_, prefix included, and the
// name to show. A record whose name is missing or is not a string gets an empty name and still has
// its row.
std::vector<std::pair<std::string, std::string>> TemplateWindow::CategoryRows() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const JsonValue& row : ManagedStore::SnapshotRows(library_.Categories().Index()))
        rows.emplace_back(std::string(TemplateSections::kCategoryPrefix) + TemplateSections::Id(row),
                          row.Find("name") && row.Find("name")->IsString()
                              ? row.Find("name")->AsString()
                              : std::string());
    return rows;
}

UButton* TemplateWindow::FooterButton(const std::string& key) const {
    const auto found = footer_.find(key);
    return found != footer_.end() ? found->second : nullptr;
}

// Null for an unknown key. The button of an own category should not be kept across a RefreshList,
// which deletes and rebuilds those rows.
UButton* TemplateWindow::SectionButton(const std::string& key) const {
    const auto found = sections_.find(key);
    return found != sections_.end() ? found->second->Button : nullptr;
}

// The order matters: ListRow reads shown_, selection_ and listGeneration_, so all three must be
// settled before the rows are set. This method can load another record without asking about
// unsaved edits, which is why the flows await ResolveDirty before they call it.
void TemplateWindow::RefreshList() {
    deleteCategory_->setEnabled(CurrentCategory().has_value());
    const std::vector<JsonValue> records = All();
    const std::set<std::string>& favorites = library_.Favorites();
    for (const TemplateSections::Section& s : TemplateSections::All()) {
        SideRow& row = *sections_.at(std::string(s.Key));
        const bool selected = section_ == s.Key;
        row.Button->SetSelected(selected);
        row.Count->SetText(std::to_string(TemplateSections::Count(records, s.Key, favorites)));
        row.Caption->SetToken(selected ? "SoftText" : "Text");
        row.Count->SetToken(selected ? "SoftText" : "TextMuted");
    }
    RefreshOwnCategories(records);
    shown_ = TemplateSections::Shown(records, section_, search_, favorites);
    const std::vector<std::string> ids = ShownIds();
    // Drops selected ids that are no longer listed. With a, b and c selected and b, c and d shown,
    // kept is b and c, and its size of 2 against 3 triggers Set. As kept can hold selected ids
    // alone, equal sizes mean that nothing was dropped.
    std::vector<std::string> kept;
    for (const std::string& id : ids)
        if (selection_.Selected().contains(id))
            kept.push_back(id);
    if (kept.size() != selection_.Selected().size())
        selection_.Set(kept);

    // Prefers the loaded record if it is still listed and falls back to the first row otherwise. A
    // search that hides the loaded record therefore moves the sheet on to the first match.
    const std::string loadedId = current_ ? TemplateSections::Id(*current_) : std::string();
    const JsonValue* shown = current_ ? ShownById(loadedId) : nullptr;
    if (!shown && !shown_.empty())
        shown = &shown_.front();
    // The loaded record is still listed, so the sheet keeps its state and is not loaded again;
    // just an empty selection is repaired.
    if (shown && current_ && TemplateSections::Id(*shown) == loadedId) {
        if (selection_.Selected().empty())
            selection_.Set({loadedId});
    } else if (shown) {
        // Copied because shown points into shown_; the record handed to Load then stays valid
        // whatever happens to that list in the meantime.
        const JsonValue record = *shown;
        selection_.Set({TemplateSections::Id(record)});
        Load(&record);
    } else {
        // Nothing is listed. The sheet is emptied if a record was loaded, and also when no form
        // exists yet, as on opening with no records; otherwise it is already empty and need not be
        // loaded again.
        selection_.Set({});
        if (current_ || form_ == nullptr)
            Load(nullptr);
    }

    // Raised before the rows are built, so that the new rows capture the new number while those of
    // the last refresh fail RowCurrent from here on.
    ++listGeneration_;
    // Asked before Set replaces the row widgets, because the focus goes with the old ones. If no
    // widget has the focus, isAncestorOf gets null and answers false.
    const bool hadFocus = rows_->hasFocus() || rows_->isAncestorOf(QApplication::focusWidget());
    std::vector<std::string> keys;
    for (const std::string& id : ShownIds())
        keys.push_back("templates.items." + id);
    if (keys.empty()) {
        rows_->Set({kEmptyKey}, [](int32_t) { return new QWidget; },
                   [](const std::vector<std::string>&) {});
        // takeAt hands over the layout item but does not delete its widget, so both are disposed
        // of here. deleteLater waits for the event loop; hiding the old notice at once keeps it
        // from showing beside the new one.
        while (QLayoutItem* item = emptyHolder_->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->deleteLater(), w->hide();
            delete item;
        }
        emptyHolder_->addWidget(EmptyList());
        empty_->show();
    } else {
        empty_->hide();
        rows_->Set(keys, [this](int32_t index) { return ListRow(index); },
                   [](const std::vector<std::string>&) {});
        // The focus returns to the loaded row only if it was in the list before. Otherwise a
        // refresh caused by typing would pull it out of the search field.
        if (hadFocus && current_)
            rows_->FocusKey("templates.items." + TemplateSections::Id(*current_));
    }
    builder_.Styles().PruneDynamic("templates.items.", keys);
    RefreshActions();
    // Called last, when rows, selection, sheet and buttons already agree with each other.
    if (ListRefreshed)
        ListRefreshed(*this);
}

// Rebuilds the rows instead of updating them, since categories can be added, renamed or removed
// between refreshes. The old buttons go through deleteLater because one of them may be the very
// button whose handler led here; they are hidden at once so they do not linger on screen.
void TemplateWindow::RefreshOwnCategories(const std::vector<JsonValue>& records) {
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (it->first.starts_with(TemplateSections::kCategoryPrefix)) {
            it->second->Button->hide();
            it->second->Button->deleteLater();
            it = sections_.erase(it);
        } else {
            ++it;
        }
    }
    // Just the layout items are freed here; their widgets were given to deleteLater in the loop
    // above.
    while (QLayoutItem* item = categoryRows_->takeAt(0))
        delete item;
    std::vector<std::string> live;
    const std::set<std::string>& favorites = library_.Favorites();
    for (const auto& [key, name] : CategoryRows()) {
        QWidget* row = SectionRow(key, name, true);
        categoryRows_->addWidget(row);
        SideRow& section = *sections_.at(key);
        const bool selected = section_ == key;
        section.Button->SetSelected(selected);
        section.Caption->SetToken(selected ? "SoftText" : "Text");
        section.Count->SetToken(selected ? "SoftText" : "TextMuted");
        section.Count->SetText(std::to_string(TemplateSections::Count(records, key, favorites)));
        // Takes the id from the button and not from the key, because SectionRow shortens the
        // record id when it forms the button's id.
        live.push_back(section.Button->Descriptor().Id());
    }
    builder_.Styles().PruneDynamic("templates.owncat.", live);
}

// Made afresh for each empty refresh, because the words depend on the search text and the section.
// The caller's layout takes the box over.
QWidget* TemplateWindow::EmptyList() {
    InterfaceStyles& styles = builder_.Styles();
    const TemplateSections::EmptyTexts texts = TemplateSections::EmptyList(search_, section_);
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    stack->addWidget(DesignKit::EmptyIcon(styles, "empty-rows"), 0, Qt::AlignHCenter);
    auto* title = new TokenText(styles, "Text", texts.Title, 14);
    title->SetBold(true);
    title->SetCentred(true);
    stack->addWidget(title);
    UDaduz* caption = builder_.Daduz(kEmptyKey, texts.Caption, "secondary");
    stack->addWidget(caption, 0, Qt::AlignHCenter);
    return box;
}

// Makes the row for one position in shown_; a position outside the list gives a blank widget. The
// handlers keep the id and the generation instead of the index, since after a refresh the same
// index can mean another record.
QWidget* TemplateWindow::ListRow(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= shown_.size())
        return new QWidget;
    InterfaceStyles& styles = builder_.Styles();
    const JsonValue record = shown_[static_cast<size_t>(index)];
    const std::string id = TemplateSections::Id(record);
    const bool selected = selection_.Selected().contains(id);
    const uint64_t generation = listGeneration_;
    std::shared_ptr<bool> alive = alive_;
    // The button's handler gets no mouse event, so the press watcher below leaves the held keys
    // here for it to pick up.
    auto modifiers = std::make_shared<Qt::KeyboardModifiers>();
    UButton* row = builder_.Async(
        "templates.items." + id, TemplateTexts::RowCaption(record),
        [this, alive, id, generation, modifiers] {
            // Reading also clears the keys, so that a later activation without a press, such as
            // from the keyboard, does not inherit an old Ctrl or Shift.
            const Qt::KeyboardModifiers held = std::exchange(*modifiers, Qt::NoModifier);
            return Flows::ClickRow(*this, alive, id, held.testFlag(Qt::ControlModifier),
                                   held.testFlag(Qt::ShiftModifier), generation);
        },
        std::nullopt, "formatRow", "row");
    row->SetHeightValue(60);
    row->ChangeLook([](UButton::Look& look) {
        look.DrawsCaption = false;
        look.FillsWidth = true;
        look.Radius = 7;
    });
    row->SetSelected(selected);
    row->setSizePolicy(QSizePolicy::Expanding, row->sizePolicy().verticalPolicy());
    const bool builtin = TemplateSections::Builtin(record);
    new PressWatch(row, [this, alive, id, generation, modifiers, builtin, row](QMouseEvent& press) {
        if (!*alive)
            return false;
        *modifiers = press.modifiers();
        // A double click applies the record only if the row belongs to the present list and its
        // record is the one loaded. If the first click was held back by unsaved edits, the sheet
        // still shows another record and nothing is applied.
        if (press.type() == QEvent::MouseButtonDblClick && press.button() == Qt::LeftButton) {
            if (RowCurrent(generation) && current_ && TemplateSections::Id(*current_) == id)
                Start(Flows::Reporting(*this, alive, Flows::Apply(*this, alive)));
            return true;
        }
        // Built-in records get no menu. The row is passed as a QPointer, which turns null by
        // itself if a refresh deletes the widget while the flow runs.
        if (press.button() == Qt::RightButton && !builtin && RowCurrent(generation)) {
            Start(Flows::Reporting(*this, alive,
                                   Flows::RowMenu(*this, alive, QPointer<QWidget>(row), id)));
            return true;
        }
        return false;
    });

    // Unlike the overlay in SectionRow, this one stays open to the mouse, because the star inside
    // it takes clicks. The text block alone is made transparent.
    auto* content = new QWidget(row);
    // The thumbnail has the column of 44 and the star that of 28; the rest are gaps around the
    // stretching text. The border of a selected row spans all seven columns and uses the same
    // radius of 7 as the button.
    auto* grid = new QtGridLayout("8,44,12,*,6,28,6", "*", content);
    grid->setContentsMargins(0, 0, 0, 0);
    if (selected) {
        auto* border = new templates_window::RowBorder(styles, 7);
        grid->Add(border, 0, 0, 1, 7);
    }
    auto* thumbnail = new TemplateDiagramView;
    thumbnail->setFixedSize(44, 44);
    thumbnail->Model().Compact = true;
    thumbnail->SetTheme(styles.Theme());
    thumbnail->SetTemplate(record);
    grid->Add(thumbnail, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    auto* texts = new QWidget;
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->setMinimumSize(40, 34);
    auto* stack = new QVBoxLayout(texts);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    stack->addStretch(1);
    auto* name = new TokenText(styles, selected ? "SoftText" : "Text", TemplateTexts::RowName(record), 14);
    name->SetWrap(true);
    // Room for two lines and 4 more: with a line height of 18 the name may take up 40. A longer
    // name cannot push the detail line out of a row of height 60.
    name->setMaximumHeight(2 * QFontMetrics(name->font()).height() + 4);
    stack->addWidget(name);
    std::string detail;
    // A record whose detail cannot be worked out is listed without it, so one bad record does not
    // stop the rest of the list from being built.
    try {
        detail = TemplateTexts::RowDetail(record);
    } catch (const std::exception&) {
        detail.clear();
    }
    if (!detail.empty())
        stack->addWidget(new TokenText(styles, "TextMuted", detail, 12));
    stack->addStretch(1);
    grid->Add(texts, 0, 3, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    // The star is no builder button, so its flow is started by hand and wrapped in Reporting,
    // which brings a failure to the user. A star left from an earlier refresh does nothing.
    auto* star = new templates_window::FavoriteStar(
        styles, library_.Favorites().contains(id), [this, alive, id, generation] {
            if (!*alive || !RowCurrent(generation))
                return;
            Start(Flows::Reporting(*this, alive, Flows::ToggleFavorite(*this, alive, id)));
        });
    star->setObjectName(QString::fromStdString("templates.items." + id + ".star"));
    grid->Add(star, 0, 5, 1, 1, LayoutCell{{}, Qt::AlignCenter});
    auto* holder = new QVBoxLayout(row);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(content);
    return row;
}

// Does nothing if no record is loaded or if the search or section leaves the loaded one out.
void TemplateWindow::RevealLoaded() {
    if (!current_)
        return;
    const std::vector<std::string> ids = ShownIds();
    const auto at = std::find(ids.begin(), ids.end(), TemplateSections::Id(*current_));
    if (at != ids.end())
        rows_->Reveal(at - ids.begin());
}

// Tells whether a row may still act. A row built by the fourth refresh is refused after the fifth,
// even if its widget has not been deleted yet.
bool TemplateWindow::RowCurrent(uint64_t generation) const {
    return open_ && isVisible() && generation == listGeneration_ && Registered();
}

// Copying and adding need a store that loaded without error. Applying needs just a record and a
// draft, since ApplyNow can return a record without storing it. The recover button shows while the
// error found earlier persists and goes once LoadError is clear.
void TemplateWindow::RefreshActions() {
    const bool storeOk = !library_.Store().LoadError();
    if (UButton* copy = FooterButton("copy"))
        copy->setEnabled(current_.has_value() && storeOk);
    if (UButton* apply = FooterButton("apply"))
        apply->setEnabled(current_.has_value() && draft_.has_value());
    if (UButton* recover = FooterButton("recover"))
        recover->setVisible(storeBroken_ && !storeOk);
    if (newButton_)
        newButton_->setEnabled(storeOk);
}

// Text equal to search_ needs no work, as when the user types a letter and it is already the
// search in force.
void TemplateWindow::Searched() {
    if (suppress_ || search_field_->Text() == search_)
        return;
    Start(Flows::Searched(*this, alive_));
}

// The new text takes effect only after unsaved edits are dealt with. A refusal or a failure leaves
// go false, and the field returns to the search that the list still shows.
Task<void> TemplateWindow::Flows::Searched(TemplateWindow& w, Alive alive) {
    bool go = false;
    try {
        Task<bool> ask = ResolveDirty(w, alive);
        go = co_await std::move(ask);
    } catch (...) {
        if (*alive)
            w.Report(std::current_exception());
    }
    // The window can be destroyed during the wait, so *alive is tested first and w is read only if
    // it holds.
    if (!*alive || !w.open_)
        co_return;
    if (go) {
        // Read after the wait and not passed in, so letters typed in the meantime count as well.
        w.search_ = w.search_field_->Text();
        w.RefreshList();
    } else {
        // Raised so that putting the old text back does not start this flow again through
        // TextPropertyChanged.
        w.suppress_ = true;
        w.search_field_->SetText(w.search_);
        w.suppress_ = false;
    }
}

Task<void> TemplateWindow::ChooseSection(std::string section) {
    return Flows::ChooseSection(*this, alive_, std::move(section));
}

Task<void> TemplateWindow::Flows::ChooseSection(TemplateWindow& w, Alive alive,
                                                std::string section) {
    if (!*alive)
        co_return;
    Task<bool> ask = ResolveDirty(w, alive);
    const bool go = co_await std::move(ask);
    if (!go || !*alive || !w.open_)
        co_return;
    w.section_ = std::move(section);
    // With the selection empty, RefreshList selects the loaded record again if the new section
    // contains it, and otherwise loads the first row.
    w.selection_.Set({});
    w.RefreshList();
}

Task<void> TemplateWindow::ClickRow(std::string id, bool toggle, bool extend) {
    return Flows::ClickRow(*this, alive_, std::move(id), toggle, extend, listGeneration_);
}

// The generation is checked before and after the wait, because the list may be refreshed while the
// user is being asked, and the click then belongs to rows that are gone.
Task<void> TemplateWindow::Flows::ClickRow(TemplateWindow& w, Alive alive, std::string id,
                                           bool toggle, bool extend, uint64_t generation) {
    if (!*alive || !w.RowCurrent(generation))
        co_return;
    Task<bool> ask = ResolveDirty(w, alive);
    const bool go = co_await std::move(ask);
    if (!go || !*alive || !w.RowCurrent(generation))
        co_return;
    // Ctrl and Shift count only in the section "own"; elsewhere both are dropped and the click is
    // a plain one.
    const bool own = w.section_ == "own";
    const std::optional<std::string> primary =
        w.selection_.Select(w.ShownIds(), id, own && toggle, own && extend);
    std::optional<JsonValue> record;
    if (primary)
        if (const JsonValue* shown = w.ShownById(*primary))
            record = *shown;
    // Loaded before the refresh, so that RefreshList finds the clicked record as the loaded one,
    // keeps the sheet and puts the focus on its row.
    w.Load(record ? &*record : nullptr);
    w.RefreshList();
}

// Switches to the section "all" and opens the record there; an unknown id changes nothing. Unsaved
// edits are not asked about: Choose calls this before the dialog opens. The loop keeps the list
// returned by All() alive, so record stays valid through the calls below.
void TemplateWindow::SelectRecord(const std::string& id) {
    for (const JsonValue& record : All()) {
        if (TemplateSections::Id(record) != id)
            continue;
        section_ = "all";
        selection_.Set({id});
        Load(&record);
        RefreshList();
        RevealLoaded();
        return;
    }
}

Task<void> TemplateWindow::ToggleFavorite(std::string id) {
    return Flows::ToggleFavorite(*this, alive_, std::move(id));
}

// Unsaved edits are settled first even though the star does not touch the sheet, because the
// refresh afterwards can take the row out of the list and load another record.
Task<void> TemplateWindow::Flows::ToggleFavorite(TemplateWindow& w, Alive alive, std::string id) {
    if (!*alive)
        co_return;
    Task<bool> ask = ResolveDirty(w, alive);
    const bool go = co_await std::move(ask);
    if (!go || !*alive || !w.open_)
        co_return;
    w.library_.ToggleFavorite(id);
    w.RefreshList();
}

Task<void> TemplateWindow::Apply() {
    return Flows::Apply(*this, alive_);
}

Task<void> TemplateWindow::Flows::Apply(TemplateWindow& w, Alive alive) {
    if (*alive)
        ApplyNow(w);
    co_return;
}

// An own record that was edited, or a temporary one, is persisted first and returned as stored.
// Anything else is returned as the draft reads: edits to a built-in record reach the caller but
// are not written to the library. Without a record or a draft the window stays open.
void TemplateWindow::Flows::ApplyNow(TemplateWindow& w) {
    if (!w.current_ || !w.draft_)
        return;
    Result result;
    if (!w.Builtin() && (w.Dirty() || w.Temporary())) {
        result.Record = w.Persist();
        result.Stored = true;
    } else {
        result.Record = w.ReadDraft();
    }
    // Raised before Close, because closeEvent would otherwise see a dirty draft and ask about
    // edits that the result already carries.
    w.closingWithResult_ = true;
    w.result_ = result;
    w.Close(result);
}

Task<void> TemplateWindow::Cancel() {
    return Flows::Cancel(*this, alive_);
}

// Closes without a result and asks nothing itself; unsaved edits are caught in closeEvent, just as
// when the window is closed by its frame.
Task<void> TemplateWindow::Flows::Cancel(TemplateWindow& w, Alive alive) {
    if (*alive)
        w.Close();
    co_return;
}

// Gives InvokeCommand a task to return for commands that are not the window's.
Task<void> TemplateWindow::Flows::Nothing() {
    co_return;
}

// Flows handed to Start have no caller to catch what they throw, so this wrapper passes failures
// to Report. Once the window is gone a failure is dropped, as there is nothing left to show it on.
Task<void> TemplateWindow::Flows::Reporting(TemplateWindow& w, Alive alive, Task<void> flow) {
    try {
        co_await std::move(flow);
    } catch (...) {
        if (*alive)
            w.Report(std::current_exception());
    }
}

// Thumbnails get their theme when their row is made, so those already in the list have to be told
// of a change. The sheet's diagram is not among the rows and is updated separately.
void TemplateWindow::ThemeChanged() {
    const std::string& theme = builder_.Styles().Theme();
    if (diagram_)
        diagram_->SetTheme(theme);
    // The view has no meta-object of its own: found among the widgets by its type.
    for (QWidget* child : rows_->findChildren<QWidget*>())
        if (auto* thumbnail = dynamic_cast<TemplateDiagramView*>(child))
            thumbnail->SetTheme(theme);
}

// Refuses while a text field has the focus, so the shortcut does not act on the record while the
// user is typing. Otherwise the copy button's state decides, which keeps the key and the button in
// agreement through RefreshActions.
bool TemplateWindow::CanCommand(const std::string& commandId) {
    if (AppCommands::FocusedField(*this))
        return false;
    const UButton* copy = FooterButton("copy");
    return commandId == "duplicate" && copy && copy->isEnabled();
}

Task<void> TemplateWindow::InvokeCommand(std::string commandId) {
    // Only "duplicate" is the window's; anything else does nothing here.
    return commandId == "duplicate" ? Copy() : Flows::Nothing();
}

// The text is recorded before the check, so lastFailure_ holds the failure even if the window is
// closed or hidden and no dialog can appear.
void TemplateWindow::Report(std::exception_ptr failure) {
    lastFailure_ = R::Error(failure);
    if (!open_ || !isVisible())
        return;
    Start(Dialogs::Error(FlowContext(), builder_.Context(), *this, std::move(failure), std::nullopt));
}

// ---- closing -------------------------------------------------------------------------------

void TemplateWindow::closeEvent(QCloseEvent* event) {
    // Qt wants an answer to the close event at once, while asking the user takes time. So with
    // unsaved edits the event is ignored, and CloseAfterResolving closes the window anew when the
    // answer allows it. A close that carries a result passes straight through.
    bool intercept = false;
    EventGuard::Run("templates closing", [&] { intercept = !closingWithResult_ && Dirty(); });
    if (!intercept) {
        QtWindow::closeEvent(event);
        return;
    }
    event->ignore();
    // A second attempt to close while the question is still open does not start another one.
    if (!closingResolution_)
        Start(Flows::CloseAfterResolving(*this, alive_));
}

// Lowers closingResolution_ on each path where the window still exists, failure included; left
// raised, it would make closeEvent ignore later attempts to close a dirty window without asking.
Task<void> TemplateWindow::Flows::CloseAfterResolving(TemplateWindow& w, Alive alive) {
    w.closingResolution_ = true;
    bool go = false;
    try {
        Task<bool> ask = ResolveDirty(w, alive);
        go = co_await std::move(ask);
    } catch (...) {
        if (*alive) {
            w.closingResolution_ = false;
            w.Report(std::current_exception());
        }
        co_return;
    }
    if (!*alive)
        co_return;
    w.closingResolution_ = false;
    if (go && w.open_) {
        // Lets the repeated close through closeEvent even if the draft still counts as dirty, as
        // it may when the user chose to drop the edits. A result stored by then goes along with
        // the close.
        w.closingWithResult_ = true;
        if (w.result_)
            w.Close(*w.result_);
        else
            w.Close();
    }
}

}  // namespace daduz
