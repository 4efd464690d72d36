/*
 * Draws and runs the dialog in which a user picks a ready size, or types the sizes of a new label
 * or sheet, and gets back a JSON template. What is chosen lives in one state object: handlers
 * change it, mostly through NewLabelWizard functions, and Redraw rebuilds the widgets from it.
 * Typed text goes through Check, whose message blocks the result buttons while it is not empty,
 * and then through Preview. Callbacks and coroutines carry a shared alive flag and test it before
 * touching the window, since they may run after it is gone. Changes to the personal library go
 * through ChangeLibrary or the save methods, and are followed by a redraw.
 */
#include "app/templates/NewLabelWizardWindow.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/commands/LocalMenu.h"
#include "app/templates/ReadyTemplatesWindow.h"
#include "authoring/BuiltInTables.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "core/culture/R.h"
#include "core/json/ValueRules.h"
#include "core/storage/ManagedStore.h"
#include "templates/SizeFavorites.h"
#include "templates/TemplateLibrary.h"
#include "templates/WizardPreviews.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/PropertyRow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// Every control id and object name in this window starts with this prefix, so parts such as
// "group." or "size." stay apart from the ids of other windows.
constexpr const char* kPrefix = "new-label-wizard.";
constexpr size_t kNameLimit = 80;

std::string Id(const std::string& rest) {
    return kPrefix + rest;
}

// Never fails on odd data: a value that is not an object, a missing key and a value that is not a
// string all give an empty text, so callers compare or show the result without checks of their
// own.
std::string Text(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.IsObject() ? object.Find(key) : nullptr;
    return value && value->IsString() ? value->AsString() : std::string();
}

// Names from printers and files as one plain line, cut with an ellipsis.
std::string Plain(const std::string& text) {
    return TextForms::PlainLine(text, kNameLimit);
}

// Looked up at every paint rather than stored, so the outline follows the theme the widget has at
// that moment.
QColor Outline(const TokenWidget& widget) {
    return QColor(QString::fromStdString(BuiltInTables::PreviewOutline(widget.Theme())));
}

// Qt reads eight hex digits as alpha first: "#14000000" is black with alpha 0x14, which is 20 of
// 255 or about 8 percent.
QColor Argb(const std::string& text) {
    return QColor(QString::fromStdString(text));
}

// A press filter on a widget: the handler says whether it took the press.
class RightPress final : public QObject {
  public:
    // The filter is a child of the widget it watches, so it is deleted together with it and needs
    // no owner; that is why callers may drop the pointer that new returns.
    RightPress(QWidget* target, std::function<void()> pressed)
        : QObject(target), pressed_(std::move(pressed)) {
        target->installEventFilter(this);
    }

  protected:
    // Returning true swallows the press, so the row under it does not also treat a right click as
    // a choice. Other events and other buttons return false and go on to the row as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
            return false;
        // Set after the handler has run to its end, so a handler that throws does not count as
        // having taken the press.
        bool taken = false;
        EventGuard::Run("wizard category menu", [&] {
            pressed_();
            taken = true;
        });
        return taken;
    }

  private:
    std::function<void()> pressed_;
};

// Stands in the preview area when there is no template to draw, for instance while a typed value
// is refused.
QWidget* EmptyBox() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 20, 20, 20);
    return box;
}

// A change of the personal library from a menu: a refusal of its files comes as a refusal
// of the data, which the menu shows over the wizard; any other input/output failure went
// only to the fault log and the rename or delete seemed to do nothing.
void ChangeLibrary(const std::function<void()>& change) {
    try {
        change();
    } catch (const IoError& e) {
        throw InvalidDataError(std::string(NewLabelWizardWindow::kLibraryLocked) + e.what());
    }
}

}  // namespace

// ---- the drawings ------------------------------------------------------------------------------

PaperThumb::PaperThumb(InterfaceStyles& styles, std::string shape, double width, double height,
                       double box)
    : TokenWidget(styles, nullptr), shape_(std::move(shape)), width_(width), height_(height), box_(box) {
    // The widget is 48 pixels square while SizeRow asks for a 44 pixel box, which leaves room for
    // the outline. It lets the mouse through, so a click on the picture reaches the row below it.
    setFixedSize(48, 48);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaperThumb::paintEvent(QPaintEvent*) {
    EventGuard::Run("wizard thumb", [&] {
        // width() and height() are the widget's pixels, while width_ and height_ are the sizes of
        // the paper; Thumb turns the second pair into a rectangle inside the first.
        const WizardPreviews::Box b = WizardPreviews::Thumb(width(), height(), width_, height_, box_);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Outline(*this), 1));
        painter.setBrush(Qt::white);
        const QRectF r(b.X, b.Y, b.W, b.H);
        if (WizardPreviews::Round(shape_))
            painter.drawEllipse(r);
        else
            painter.drawRoundedRect(r, 2, 2);
    });
}

namespace {

// Imitates a blurred shadow with six rounded rectangles laid over each other, from the widest to
// the narrowest. Near the paper all six overlap and look dark, further out fewer do, so the edge
// fades.
void PaperShadow(QPainter& painter, const QRectF& r, double radius) {
    const PreviewShadow& shadow = BuiltInTables::PreviewDropShadow();
    QColor colour = Argb(shadow.Color);
    const int steps = 6;
    for (int i = steps; i >= 1; --i) {
        // With a blur of 12 the layers grow by 6, 5, 4, 3, 2 and 1 pixels as i runs from 6 down to
        // 1.
        const double grow = shadow.Blur / 2 * i / steps;
        QColor layer = colour;
        // Each layer gets a sixth of the opacity because the layers add up: for a colour of alpha
        // 0.3 each has 0.05, and six of them together come to about 0.26. Full opacity per layer
        // would give a hard dark block.
        layer.setAlphaF(colour.alphaF() / steps);
        QPainterPath path;
        // The corner radius grows with the rectangle, so the curves of the layers stay parallel
        // instead of getting sharper outwards.
        path.addRoundedRect(r.translated(shadow.X, shadow.Y).adjusted(-grow, -grow, grow, grow),
                            radius + grow, radius + grow);
        painter.fillPath(path, layer);
    }
}

// Writes the width above the paper and the height to its left, outside the rectangle. The caller's
// layout has to leave room there, as nothing here moves a text that falls outside the widget.
void Captions(QPainter& painter, const TokenWidget& widget, const QRectF& r, double width,
              double height) {
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(widget.Colour("TextMuted"));
    const QString top = QString::fromStdString(WizardPreviews::Mm(width));
    const QString side = QString::fromStdString(WizardPreviews::Mm(height));
    const QFontMetricsF metrics(font);
    // drawText takes the baseline, not the top of the text, so the ascent is added: the caption
    // begins 18 pixels above the paper. Half of the text's width is taken off to centre it.
    painter.drawText(QPointF(r.center().x() - metrics.horizontalAdvance(top) / 2,
                             r.top() - 18 + metrics.ascent()),
                     top);
    // The text's own width is taken off as well, so it ends 8 pixels left of the paper however
    // long the number is.
    painter.drawText(QPointF(r.left() - 8 - metrics.horizontalAdvance(side),
                             r.center().y() + metrics.ascent() / 2 - 1),
                     side);
}

}  // namespace

DaduzPreview::DaduzPreview(InterfaceStyles& styles, std::string shape, double width, double height,
                           double radius)
    : TokenWidget(styles, nullptr), shape_(std::move(shape)), width_(width), height_(height), radius_(radius) {
    setMinimumSize(120, 120);
}

void DaduzPreview::paintEvent(QPaintEvent*) {
    EventGuard::Run("wizard label preview", [&] {
        // Gives nothing when no label can be laid out in this widget; the paint then ends before a
        // painter is opened and the area stays blank.
        const auto label = WizardPreviews::DaduzOf(width(), height(), width_, height_, radius_);
        if (!label)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(label->Paper.X, label->Paper.Y, label->Paper.W, label->Paper.H);
        painter.setPen(Qt::NoPen);
        if (WizardPreviews::Round(shape_)) {
            // PaperShadow draws rounded rectangles, which would show behind an ellipse, so a round
            // label gets one faint ellipse instead, 2 pixels larger on each side and moved 2
            // pixels down.
            painter.setBrush(Argb("#14000000"));
            painter.drawEllipse(r.center() + QPointF(0, 2), r.width() / 2 + 2, r.height() / 2 + 2);
            painter.setBrush(Qt::white);
            painter.drawEllipse(r);
        } else {
            PaperShadow(painter, r, label->Radius);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(r, label->Radius, label->Radius);
        }
        for (const WizardPreviews::Box& bar : label->Bars)
            painter.fillRect(QRectF(bar.X, bar.Y, bar.W, bar.H), Argb("#111111"));
        Captions(painter, *this, r, width_, height_);
    });
}

SheetPreview::SheetPreview(InterfaceStyles& styles, JsonValue sheet, double radius)
    : TokenWidget(styles, nullptr), sheet_(std::move(sheet)), radius_(radius) {
    setMinimumSize(120, 120);
}

void SheetPreview::paintEvent(QPaintEvent*) {
    EventGuard::Run("wizard sheet preview", [&] {
        // SheetOf lays out the page and its cells together from the sheet's JSON; the painting
        // below uses the boxes it gives and does no geometry of its own.
        const auto sheet = WizardPreviews::SheetOf(width(), height(), sheet_, radius_);
        if (!sheet)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(sheet->Paper.X, sheet->Paper.Y, sheet->Paper.W, sheet->Paper.H);
        painter.setPen(Qt::NoPen);
        PaperShadow(painter, r, 2);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(r, 2, 2);
        // The brush is cleared after the paper is filled, so the cells are drawn as outlines on
        // the white page.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Outline(*this), 1));
        for (const WizardPreviews::Box& cell : sheet->Cells)
            painter.drawRoundedRect(QRectF(cell.X, cell.Y, cell.W, cell.H), sheet->CellRadius,
                                    sheet->CellRadius);
        const JsonValue* pw = sheet_.Find("pageWidthMM");
        const JsonValue* ph = sheet_.Find("pageHeightMM");
        // The captions show the page's size, not that of one label. A missing or non-numeric size,
        // and anything below 1, is shown as 1; a page 210 wide keeps 210.
        Captions(painter, *this, r,
                 std::max(pw && pw->IsNumber() ? pw->ToDouble().value_or(1) : 1, 1.0),
                 std::max(ph && ph->IsNumber() ? ph->ToDouble().value_or(1) : 1, 1.0));
    });
}

// ---- the window ------------------------------------------------------------------------------

NewLabelWizardWindow::NewLabelWizardWindow(INewLabelWizardOwner& owner, bool direct,
                                           std::vector<WizardPrinter> printers,
                                           const std::optional<std::string>& lastPrinter)
    : owner_(owner),
      builder_(owner.WizardBuilder()),
      library_(owner.Templates()),
      builtins_(library_.Builtins()),
      printers_(std::move(printers)) {
    // Guarantees a list that is not empty, so front() and back() below are valid, and closes it
    // with the entry for no printer unless the last one given already has an empty id.
    if (printers_.empty() || !printers_.back().Id.empty())
        printers_.push_back(WizardPrinters::NoPrinter());
    builder_.Context().Window(*this, kId);
    const char* title = direct ? kDirectTitle : kCatalogueTitle;
    SetTitle(title);
    if (direct) {
        resize(900, 560);
        SetMinimum(900, 560);
    } else {
        resize(1180, 680);
        SetMinimum(880, 520);
    }
    // The first printer is the fallback. In direct mode the one used last wins, then the first
    // marked as default. With printers A, B (default) and C and a last printer C, C is taken; if C
    // has since been removed, B is.
    printer_ = printers_.front();
    if (direct) {
        bool chosen = false;
        if (lastPrinter && !lastPrinter->empty())
            for (const WizardPrinter& p : printers_)
                if (!chosen && p.Id == *lastPrinter) {
                    printer_ = p;
                    chosen = true;
                }
        for (const WizardPrinter& p : printers_)
            if (!chosen && p.IsDefault) {
                printer_ = p;
                chosen = true;
            }
    }
    // The state must be complete before BuildContent, which reads Direct to decide which buttons
    // exist, and before Redraw, which builds the form from the units, sizes and shape.
    state_.Direct = direct;
    state_.Units = owner_.MeasurementUnits();
    if (direct) {
        state_.Media = "roll";
        state_.Group = "custom";
        state_.FormOpen = true;
        // The owner keeps these values between openings: CreateNow writes them, so the next direct
        // window starts with the sizes the last one ended with.
        const INewLabelWizardOwner::DirectValues& kept = owner_.Direct();
        state_.Width = kept.Width;
        state_.Height = kept.Height;
        state_.Radius = kept.Radius;
        NewLabelWizard::ChooseShape(state_, kept.Shape);
    } else {
        // The catalogue opens on the media of the first printer, and on rolls when that printer
        // names none.
        state_.Media = printers_.front().Media.empty() ? "roll" : printers_.front().Media;
    }
    state_.Favorites = SizeFavorites::Read(owner_.ProfileFolder(), library_);
    // Makes the hosts and buttons that Redraw fills and enables, so it has to run before the first
    // Redraw below.
    BuildContent();
    Alive alive = alive_;
    // Closing and destruction are two separate ends. closed_ marks a window that still exists but
    // has given its answer, while the alive flag guards against this handler running after
    // destruction.
    OnClosed([this, alive](UiWindow&, const std::any&) {
        if (*alive)
            closed_ = true;
    });
    // Picks the starting size before the first drawing, so the list, the preview and the buttons
    // already agree when the window appears.
    NewLabelWizard::ChooseUsual(state_, NewLabelWizard::Catalogue(state_.Media));
    Redraw();
    builder_.AttachWindow(*this);
}

// The flag is shared with every callback and coroutine that copied it, so clearing it here tells
// all of them at once that their pointer to the window must not be used.
NewLabelWizardWindow::~NewLabelWizardWindow() {
    *alive_ = false;
}

// The window belongs to this coroutine and lives until the dialog has answered. The printers and
// the last printer are taken by value, since the caller's own may be gone by then; the owner and
// the window below are references and must outlive the wait.
Task<std::optional<JsonValue>> NewLabelWizardWindow::Choose(
    INewLabelWizardOwner& owner, UiWindow& over, bool direct, std::vector<WizardPrinter> printers,
    std::optional<std::string> lastPrinter, std::function<void(NewLabelWizardWindow&)> made) {
    auto window = std::make_unique<NewLabelWizardWindow>(owner, direct, std::move(printers), lastPrinter);
    // Lets the caller reach the window after it is built and before the dialog opens, which is the
    // last moment before control passes to the wait.
    if (made)
        made(*window);
    std::optional<JsonValue> result =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<JsonValue>>(*window, over);
    co_return result;
}

// Reads members, so it may be called on a living window only. That is why callbacks write "*alive
// && Usable()" in this order: their own copy of the flag is tested first, and a destroyed window
// is never touched.
bool NewLabelWizardWindow::Usable() const {
    return *alive_ && !closed_;
}

// Null means that the form shown now has no such field, for example while the list of sizes is
// open, so callers have to test the result.
UField* NewLabelWizardWindow::FieldOf(const std::string& key) const {
    const auto found = fields_.find(key);
    return found != fields_.end() ? found->second.data() : nullptr;
}

// The template is worked out anew from the state on each call and nothing is cached, so a caller
// gets what the state says at that moment. No value means that there is nothing to create.
std::optional<JsonValue> NewLabelWizardWindow::Current() const {
    return NewLabelWizard::Template(state_, builtins_);
}

// Builds the frame that stays for the window's whole life: header, body, divider and footer. The
// header's holder and the body are left empty here, and Redraw replaces their content each time.
void NewLabelWizardWindow::BuildContent() {
    const char* title = state_.Direct ? kDirectTitle : kCatalogueTitle;
    Alive alive = alive_;
    UButton* cancel = builder_.Async(Id("cancel"), "Отмена", [this, alive] {
        if (*alive && Usable())
            Close();
        // The builder's buttons expect a task; the work is already done at this point, so an empty
        // one is returned.
        return Flows::Nothing();
    });
    create_ = builder_.Async(
        Id("next"), "Создать",
        [this, alive] {
            if (*alive && Usable())
                CreateNow();
            return Flows::Nothing();
        },
        std::nullopt, "primary");
    create_->SetPrimaryAction(true);
    QtWindow::MarkDefault(*create_, true);
    std::vector<UButton*> buttons{cancel, create_};
    // In direct mode this button is never made and apply_ stays null, which is why SetButtons
    // tests it.
    if (!state_.Direct) {
        apply_ = builder_.Async(Id("apply"), "Применить", [this, alive] {
            if (*alive && Usable())
                ApplyNow();
            return Flows::Nothing();
        });
        // The tooltip is settled once, when the window is built. Whether the button can be pressed
        // is asked again in SetButtons and in ApplyNow.
        const bool open = owner_.LabelOpen();
        apply_->setToolTip(QString::fromUtf8(open ? "Изменить размер открытой этикетки"
                                                  : "Нет открытой этикетки"));
        buttons.push_back(apply_);
    }
    for (UButton* b : buttons) {
        b->SetHeightValue(28);
        b->SetMinWidthValue(88);
    }
    auto* footer = new QWidget;
    footer->setFixedHeight(56);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 0, 16, 0);
    footerRow->setSpacing(8);
    footerRow->addStretch(1);
    // The primary button is left out of the loop and added last, so the footer reads cancel,
    // apply, create from left to right, although create comes second in the vector.
    for (UButton* b : buttons)
        if (b != create_)
            footerRow->addWidget(b, 0, Qt::AlignVCenter);
    footerRow->addWidget(create_, 0, Qt::AlignVCenter);

    auto* root = new QWidget;
    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_ = new QWidget;
    auto* headerStack = new QVBoxLayout(header_);
    headerStack->setContentsMargins(0, 0, 0, 0);
    headerStack->setSpacing(0);
    auto* topHolder = new QWidget;
    // Redraw finds this widget by its name among the direct children of the header, so the name
    // and the nesting have to stay as they are or the top bar is no longer filled.
    topHolder->setObjectName("topHolder");
    headerStack->addWidget(topHolder);
    headerStack->addWidget(builder_.Line(Id("header.divider"), false));
    header_->setVisible(!state_.Direct);
    stack->addWidget(header_);
    body_ = new QWidget;
    stack->addWidget(body_, 1);
    stack->addWidget(builder_.Line(Id("footer.divider"), false));
    stack->addWidget(footer);

    UPanel* panel = builder_.Panel(Id("root"), title, root, "body");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*this, builder_, kId, title, panel, false));
}

// The one place that decides what can be pressed: there must be a template and no message from the
// last check. Applying also needs an open label. The keep button exists only while a saved
// template is being edited.
void NewLabelWizardWindow::SetButtons() {
    const bool can = Current().has_value() && note_.empty();
    create_->setEnabled(can);
    if (apply_)
        apply_->setEnabled(can && owner_.LabelOpen());
    if (keep_)
        keep_->setEnabled(can);
}

// Rebuilds everything that depends on the state and is the usual end of a handler that changed it.
// Widgets made before are replaced, so pointers to old rows or fields must not be used after this
// call.
void NewLabelWizardWindow::Redraw() {
    // The message belongs to the form that is about to go. Left in place, it would keep the
    // buttons off for a form or list that has not been checked.
    note_.clear();
    SetButtons();
    if (!state_.Direct)
        if (auto* holder = header_->findChild<QWidget*>("topHolder", Qt::FindDirectChildrenOnly))
            WindowKit::Swap(*holder, [this] { return TopBar(); });
    WindowKit::Swap(*body_, [this] { return Sizes(); });
    // Texts typed into the form before it was rebuilt are shown again and checked again.
    const bool typed = std::any_of(fields_.begin(), fields_.end(), [this](const auto& entry) {
        return NewLabelWizard::HasTyped(state_, entry.first);
    });
    if (typed)
        Check();
    else
        Preview();
}

QWidget* NewLabelWizardWindow::TopBar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    Alive alive = alive_;
    TokenBox* media = WindowKit::Segmented(
        builder_, Id("media"), {{"roll", "Этикетка"}, {"sheet", "Лист"}}, state_.Media,
        [this, alive](const std::string& chosen) {
            if (*alive && Usable())
                ChooseMedia(chosen);
        },
        nullptr,
        [](const std::string& value) -> std::optional<std::string> {
            return value == "roll" ? "daduz" : "daduz-sheet";
        });
    row->addWidget(media, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return bar;
}

// Hands out a vector of its own, so a caller can walk the rows or keep one of them while the
// stored categories are changed.
std::vector<JsonValue> NewLabelWizardWindow::CategoryRows() const {
    return ManagedStore::SnapshotRows(library_.Categories().Index());
}

// The ready sizes, the user's own templates for the current media and the categories are joined
// again on each call, so a change in the library shows up with the next redraw.
std::vector<SizeGroup> NewLabelWizardWindow::Groups() const {
    return NewLabelWizard::Groups(state_, NewLabelWizard::Catalogue(state_.Media),
                                  NewLabelWizard::Mine(library_.All(), state_.Media), CategoryRows());
}

// Makes the whole body and resets what pointed into the last one. The builders called below fill
// these members again; whatever the new body lacks stays null, and the other methods take that as
// not shown.
QWidget* NewLabelWizardWindow::Sizes() {
    fields_.clear();
    given_.clear();
    keep_ = nullptr;
    saveCheck_ = nullptr;
    noteView_ = nullptr;
    orientationHost_ = nullptr;
    sizeRows_.clear();
    auto* grid = new QWidget;
    auto* previewHost = new QWidget;
    previewHolder_ = previewHost;
    // Direct mode has neither categories nor a list, just the form of 400 pixels, a divider and
    // the preview, so groupIds_ is not touched.
    if (state_.Direct) {
        auto* columns = new QtGridLayout("400,1,*", "*", grid);
        columns->setContentsMargins(0, 0, 0, 0);
        columns->Add(CustomForm(), 0, 0);
        columns->Add(builder_.Line(Id("body.divider.1"), true), 0, 1);
        columns->Add(previewHost, 0, 2);
        return grid;
    }
    const std::vector<SizeGroup> groups = Groups();
    groupIds_.clear();
    for (const SizeGroup& g : groups)
        groupIds_.push_back(g.Id);
    // The chosen group can vanish, for instance when its category is deleted or the media changes;
    // then everything is shown. "custom" is exempt because it is a row added by GroupList and not
    // one of the groups.
    if (state_.Group != "custom" &&
        std::none_of(groups.begin(), groups.end(), [&](const SizeGroup& g) { return g.Id == state_.Group; }))
        state_.Group = "all";
    // The middle column is 350 pixels wide for the form and 290 for the list. The five tracks are
    // groups, divider, form or list, divider and preview, matching the column numbers used below.
    auto* columns = new QtGridLayout(state_.FormOpen ? "214,1,350,1,*" : "214,1,290,1,*", "*", grid);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->Add(GroupList(groups), 0, 0);
    columns->Add(builder_.Line(Id("body.divider.0"), true), 0, 1);
    // Points into the local vector, which is gone when this method returns, so it may be used for
    // building only; SizeRow copies what its callbacks need later.
    const SizeGroup* shown = nullptr;
    for (const SizeGroup& g : groups)
        if (g.Id == state_.Group)
            shown = &g;
    columns->Add(state_.FormOpen ? CustomForm() : SizeList(shown), 0, 2);
    columns->Add(builder_.Line(Id("body.divider.1"), true), 0, 3);
    columns->Add(previewHost, 0, 4);
    return grid;
}

QWidget* NewLabelWizardWindow::GroupList(const std::vector<SizeGroup>& groups) {
    InterfaceStyles& styles = builder_.Styles();
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(8, 10, 8, 10);
    stack->setSpacing(2);
    auto* header = new QWidget;
    header->setFixedHeight(26 + 2);
    auto* headerGrid = new QtGridLayout("*,Auto", "*", header);
    headerGrid->setContentsMargins(10, 0, 2, 2);
    auto* caption = new TokenText(styles, "TextMuted", "Категории", 12);
    caption->SetBold(true);
    headerGrid->Add(caption, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    auto* pair = new QWidget;
    auto* pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(2);
    Alive alive = alive_;
    UButton* add = builder_.Async(
        Id("categories.add"), "Новая категория",
        [this, alive] {
            if (*alive && Usable())
                Inside([this, alive] { return Flows::EditCategory(*this, alive, std::nullopt); });
            return Flows::Nothing();
        },
        std::string("add"), "", "icon");
    std::string selectedTitle;
    // The title is caught while building and the id is read at the press. They stay a pair because
    // choosing another group redraws this list and makes a new button with the new title.
    for (const SizeGroup& g : groups)
        if (g.Id == state_.Group)
            selectedTitle = g.Title;
    UButton* remove = builder_.Async(
        Id("categories.delete"), "Удалить категорию",
        [this, alive, selectedTitle] {
            if (*alive && Usable()) {
                const std::string id = state_.Group;
                Inside([this, alive, id, selectedTitle] {
                    return Flows::DeleteCategory(*this, alive, id, selectedTitle);
                });
            }
            return Flows::Nothing();
        },
        std::string("delete"), "", "icon");
    for (auto [b, tip] : {std::pair{add, "Новая категория"}, {remove, "Удалить категорию"}}) {
        b->SetHeightValue(24);
        b->setFixedSize(24, 24);
        b->setToolTip(QString::fromUtf8(tip));
        b->setAccessibleName(QString::fromUtf8(tip));
        pairRow->addWidget(b);
    }
    // Categories the user made have a GUID as their id, given by EditCategory. Fixed groups such
    // as "all", "favorites" and "mine" have plain words, so for them the button stays off.
    remove->setEnabled(Guid::IsGuid(state_.Group));
    headerGrid->Add(pair, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    stack->addWidget(header);
    builder_.Styles().PruneDynamic(Id("group."), {});
    for (const SizeGroup& g : groups)
        stack->addWidget(GroupRow(g.Id, g.Title, g.Sizes.size()));
    auto* box = new QWidget;
    // One pixel for the line and six above and below it make 13.
    box->setFixedHeight(1 + 12);
    auto* boxLine = new QVBoxLayout(box);
    boxLine->setContentsMargins(4, 6, 4, 6);
    boxLine->addWidget(builder_.Line(Id("group.divider"), false));
    stack->addWidget(box);
    // The entry for the form has no number of sizes to show, so it passes no count and GroupRow
    // leaves the last column empty.
    stack->addWidget(GroupRow("custom", "Новый шаблон", std::nullopt));
    stack->addStretch(1);
    auto* scroll = new UScroll(builder_, Id("groups.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    return scroll;
}

// A row is clickable for every group, while the menu on the right button is added for the user's
// own categories alone, told apart by their GUID.
QWidget* NewLabelWizardWindow::GroupRow(const std::string& id, const std::string& title,
                                        std::optional<size_t> count) {
    InterfaceStyles& styles = builder_.Styles();
    const bool category = Guid::IsGuid(id);
    const bool selected = state_.Group == id;
    Alive alive = alive_;
    auto* row = new HoverRow(builder_, [this, alive, id] {
        if (*alive && Usable())
            ChooseGroup(id);
    }, selected, false);
    row->setFixedHeight(30);
    const std::string shown = Plain(title);
    row->setAccessibleName(QString::fromStdString(shown));
    row->setObjectName(QString::fromStdString(Id("group." + (category ? WindowKit::Short(id) : id))));
    auto* content = new QWidget;
    // The content lies over the row and lets the mouse through; otherwise the texts would take the
    // clicks that the row and its press filter wait for.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* grid = new QtGridLayout("Auto,*,Auto", "*", content);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* caption = new TokenText(styles, selected ? "SoftText" : "Text", shown, 13);
    caption->setMaximumWidth(150);
    grid->Add(caption, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    if (count)
        grid->Add(new TokenText(styles, "TextMuted", std::to_string(*count), 12), 0, 2, 1, 1,
                  LayoutCell{{}, Qt::AlignVCenter});
    row->SetContent(content, QMargins(10, 0, 10, 0));
    if (category) {
        // A guarded pointer becomes null when a redraw deletes the row, so a menu is never
        // anchored to a widget that no longer exists. The title is passed on uncut, and the delete
        // question shortens it itself.
        QPointer<QWidget> anchor(row);
        new RightPress(row, [this, alive, id, title, anchor] {
            if (*alive && Usable() && anchor)
                OpenCategoryMenu(anchor, id, title);
        });
    }
    return row;
}

QWidget* NewLabelWizardWindow::SizeList(const SizeGroup* group) {
    // Handles both a group that was not found and one without sizes. The favourites get a hint
    // about the star; any other empty group gets the one about saving a template.
    if (!group || group->Sizes.empty()) {
        const bool favorites = group && group->Id == "favorites";
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(DesignKit::EmptyState(
                              builder_.Styles(),
                              favorites ? "В избранном нет шаблонов" : "Нет своих шаблонов",
                              favorites ? "Отметьте шаблон звёздочкой ☆, чтобы он появился здесь."
                                        : "Нажмите «Новый шаблон» и отметьте «Сохранить в «Мои шаблоны»».",
                              Id("empty"), "empty-rows"),
                          0, Qt::AlignCenter);
        return holder;
    }
    auto* list = new QWidget;
    auto* stack = new QVBoxLayout(list);
    stack->setContentsMargins(8, 8, 8, 12);
    stack->setSpacing(0);
    builder_.Styles().PruneDynamic(Id("size."), {});
    // The index given to a row is also its place in sizeRows_, because Sizes has emptied that
    // vector and each SizeRow call adds one entry. ChooseSize relies on this match.
    for (size_t i = 0; i < group->Sizes.size(); ++i)
        stack->addWidget(SizeRow(group->Sizes[i], i));
    stack->addStretch(1);
    auto* scroll = new UScroll(builder_, Id("scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    return scroll;
}

QWidget* NewLabelWizardWindow::SizeRow(const WizardSize& size, size_t index) {
    InterfaceStyles& styles = builder_.Styles();
    // While the form is open no row counts as selected, since the template then comes from the
    // typed values. The comparison is by value, so the choice survives a rebuild of the list.
    const bool selected = !state_.FormOpen && state_.Selected && *state_.Selected == size;
    Alive alive = alive_;
    // A double click creates, once the row is the chosen size.
    auto* row = new OpeningRow(builder_, [this, alive, index] {
        if (*alive && Usable())
            ChooseSize(index);
    }, selected, false, 7, true);
    const std::string text = Plain(NewLabelWizard::RowText(state_, size));
    row->setAccessibleName(QString::fromStdString(text));
    row->setObjectName(QString::fromStdString(Id("size." + std::to_string(index))));
    auto* content = new QWidget;
    content->setMinimumHeight(48);
    // 48 pixels of content, 7 of padding above and below and 2 of margin under the row make 64;
    // these follow the margins given to SetContent further down.
    row->setMinimumHeight(48 + 14 + 2);
    auto* grid = new QtGridLayout("48,*,Auto", "*", content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->SetTrackSpacing(12, 0);
    const auto [w, h] = NewLabelWizard::Shown(state_, size);
    // Stays empty for a ready size that is not a saved template, and the thumbnail is then drawn
    // for an empty shape name.
    std::string shape;
    if (size.Saved)
        if (const JsonValue* daduz = NewLabelWizard::Daduz(*size.Saved))
            shape = Text(*daduz, "shape");
    grid->Add(new PaperThumb(styles, shape, w, h, 44), 0, 0);
    auto* texts = new QWidget;
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* textStack = new QVBoxLayout(texts);
    textStack->setContentsMargins(0, 0, 0, 0);
    textStack->setSpacing(2);
    auto* line = new TokenText(styles, selected ? "SoftText" : "Text", text, 14);
    textStack->addWidget(line);
    if (size.Saved)
        textStack->addWidget(new TokenText(styles, "TextMuted", Plain(Text(*size.Saved, "name")), 12));
    grid->Add(texts, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    const std::string key = NewLabelWizard::FavKey(state_.Media, size);
    // The size is copied into the callback, because the reference given to this method belongs to
    // a vector that lives only while the body is being built.
    auto* star = new StarToggle(styles, state_.Favorites.count(key) > 0, [this, alive, size] {
        if (*alive && Usable())
            ToggleStar(size);
    });
    star->setObjectName(QString::fromStdString(Id("star." + std::to_string(index))));
    grid->Add(star, 0, 2, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    row->SetContent(content, QMargins(10, 7, 10, 7), QMargins(0, 0, 0, 2));
    // Creates from the state and not from this row, so it depends on the row's press having chosen
    // the size first.
    row->Opened = [this, alive] {
        if (*alive && Usable())
            CreateNow();
    };
    if (size.Saved) {
        QPointer<QWidget> anchor(row);
        // The template is copied for the same reason as the size above. The copy also serves as
        // the version to be replaced when the menu renames the template or changes its categories.
        const JsonValue saved = *size.Saved;
        row->Menu = [this, alive, anchor, saved] {
            if (*alive && Usable() && anchor)
                OpenSizeMenu(anchor, saved);
        };
    }
    sizeRows_.push_back({row, line, size});
    return row;
}

// ---- choices ---------------------------------------------------------------------------------

void NewLabelWizardWindow::ChooseMedia(const std::string& media) {
    // Pressing the segment that is already on would otherwise run the change of media again and
    // rebuild the window for nothing.
    if (media == state_.Media)
        return;
    NewLabelWizard::ChooseMedia(state_, media);
    Redraw();
}

void NewLabelWizardWindow::ChooseGroup(const std::string& id) {
    NewLabelWizard::ChooseGroup(state_, id, Groups());
    Redraw();
}

// Changes the marks on the existing rows and does not call Redraw. A rebuild on the first click
// would replace the row before the second click of a double click reaches it.
void NewLabelWizardWindow::ChooseSize(size_t index) {
    if (state_.FormOpen || index >= sizeRows_.size())
        return;
    // The second press of a double click lands here and changes nothing, so the preview is not
    // made twice.
    if (state_.Selected && *state_.Selected == sizeRows_[index].Size)
        return;
    state_.Selected = sizeRows_[index].Size;
    for (size_t i = 0; i < sizeRows_.size(); ++i) {
        if (sizeRows_[i].Row)
            sizeRows_[i].Row->SetSelected(i == index);
        if (sizeRows_[i].Text)
            sizeRows_[i].Text->SetToken(i == index ? "SoftText" : "Text");
    }
    Preview();
}

void NewLabelWizardWindow::ChooseShape(const std::string& shape) {
    NewLabelWizard::ChooseShape(state_, shape);
    Redraw();
}

void NewLabelWizardWindow::ToggleStar(const WizardSize& size) {
    // The key holds the media too, so a star on a roll size does not mark the same size in the
    // sheet catalogue.
    const std::string key = NewLabelWizard::FavKey(state_.Media, size);
    // erase returns how many keys it removed: 1 means the star was on and is now off, 0 means it
    // was off and the key is added.
    if (!state_.Favorites.erase(key))
        state_.Favorites.insert(key);
    SizeFavorites::Save(owner_.ProfileFolder(), state_.Favorites);
    // A full rebuild is needed, because the favourites group, its count and perhaps the list shown
    // have changed along with the star.
    Redraw();
}

// ---- the custom forms ------------------------------------------------------------------------

QWidget* NewLabelWizardWindow::NumberRow(const std::string& key, const std::string& caption,
                                         const std::string& text, bool length) {
    // FieldText may bring back what the user had typed under this key before the form was rebuilt;
    // the text given by the caller is what the state's value looks like.
    const WizardUnits units(state_.Units);
    UField* field = builder_.Field(Id(key), caption, NewLabelWizard::FieldText(state_, key, text),
                                   "numericField");
    // The condition reads as "not a length, or millimetres": columns and rows get 1.0 in every
    // unit, and lengths get 0.1 when shown in centimetres or inches.
    field->Numeric(Id(key), !length || state_.Units == "mm" ? 1.0 : 0.1);
    if (QLineEdit* line = field->LineEditor())
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields_[key] = field;
    // What the state's value shows, not what was typed: the sheet form keeps a value exact
    // only while its field still shows that text.
    given_[key] = text;
    Alive alive = alive_;
    QObject::connect(field, &UField::TextPropertyChanged, field,
                     EventGuard::Wrap("wizard field", [this, alive, key, field](const QString&) {
                         // A signal from a field that a rebuild has replaced is ignored; without
                         // the last test an old field could write its text over that of the new
                         // one with the same key.
                         if (!*alive || !Usable() || FieldOf(key) != field)
                             return;
                         NewLabelWizard::Remember(state_, key, field->Text(), given_[key]);
                         // Set while Check copies the width into the height of a circle. The text
                         // is still remembered, but Check is not entered again from inside itself.
                         if (!mirroring_)
                             Check();
                     }));
    const std::string unit = length ? units.UnitText() : std::string();
    if (state_.Direct)
        return WindowKit::Row(builder_, Id(key), caption, field, unit, false, 140);
    UDaduz* label = builder_.Daduz(Id(key + ".daduz"), caption);
    UDaduz* unitLabel = length ? builder_.Daduz(Id(key + ".unit"), unit, "secondary") : nullptr;
    return new PropertyRow(builder_, label, field, length, unitLabel, false);
}

// Turning the label swaps the texts of the two fields and lets their change handlers do the rest,
// so a turn is remembered and checked just like typing.
QWidget* NewLabelWizardWindow::OrientationControl() {
    Alive alive = alive_;
    const std::string direction = NewLabelWizard::Direction(state_.Width, state_.Height);
    auto turn = [this, alive](const std::string& chosen) {
        if (!*alive || !Usable() || chosen == NewLabelWizard::Direction(state_.Width, state_.Height))
            return;
        UField* w = FieldOf("custom.width");
        UField* h = FieldOf("custom.height");
        if (!w || !h)
            return;
        // Both texts are read before either is written. From 58 × 40 the first SetText gives 40 ×
        // 40, which is checked on its own, and the second gives 40 × 58; reading the width late
        // would lose the 58.
        const std::string width = w->Text();
        const std::string height = h->Text();
        w->SetText(height);
        h->SetText(width);
    };
    if (state_.Direct)
        return WindowKit::Dropdown(builder_, Id("custom.orientation"),
                                   {{"portrait", "Книжная"}, {"landscape", "Альбомная"}}, direction,
                                   turn, 160);
    return WindowKit::OrientationChoice(builder_, Id("custom.orientation"), direction, turn);
}

// Serves both direct mode and the catalogue. The fields and keys are the same in the two; the row
// widgets and the order differ, and the section for saving exists in the catalogue alone.
QWidget* NewLabelWizardWindow::CustomForm() {
    if (state_.Media == "sheet")
        return SheetForm();
    const WizardUnits units(state_.Units);
    auto* form = new QWidget;
    auto* stack = new QVBoxLayout(form);
    if (state_.Direct)
        stack->setContentsMargins(20, 20, 20, 20);
    else
        stack->setContentsMargins(20, 18, 20, 18);
    stack->setSpacing(8);
    Alive alive = alive_;
    // The host is made empty and filled near the end, because direct mode places it above the size
    // fields and the catalogue places it below them. Check swaps new content into the same host
    // later.
    auto* orientation = new QWidget;
    orientationHost_ = orientation;
    if (state_.Direct) {
        WindowKit::Options printers;
        std::string chosen;
        for (size_t i = 0; i < printers_.size(); ++i) {
            // The options carry the index in printers_ as their value, not the printer's id, so
            // entries with equal or empty ids can still be told apart.
            printers.emplace_back(std::to_string(i), Plain(printers_[i].Name));
            if (printers_[i] == printer_)
                chosen = std::to_string(i);
        }
        UButton* dropdown = WindowKit::Dropdown(
            builder_, Id("custom.printer"), printers, chosen,
            [this, alive](const std::string& value) {
                if (!*alive || !Usable())
                    return;
                // The value is one of the index texts made above, which is what stoul relies on;
                // the bound is tested before the list is read.
                const size_t index = std::stoul(value);
                if (index < printers_.size())
                    printer_ = printers_[index];
            },
            220);
        stack->addWidget(WindowKit::Row(builder_, Id("custom.printer.row"), "Принтер", dropdown, "", true, 140));
        stack->addWidget(WindowKit::Row(builder_, Id("custom.orientation.row"), "Ориентация", orientation, "", true, 140));
    }
    UButton* shape = WindowKit::Dropdown(
        builder_, Id("custom.shape"),
        {{"roundedRectangle", "Прямоугольник"}, {"ellipse", "Овал"}, {"circle", "Круг"}}, state_.Shape,
        [this, alive](const std::string& chosen) {
            if (*alive && Usable())
                ChooseShape(chosen);
        },
        160);
    QWidget* shapeRow = state_.Direct
                            ? WindowKit::Row(builder_, Id("custom.shape.row"), "Форма этикетки", shape, "", true, 140)
                            : static_cast<QWidget*>(new PropertyRow(
                                  builder_, builder_.Daduz(Id("custom.shape.daduz"), "Форма этикетки"),
                                  shape, false, nullptr, false));
    stack->addWidget(shapeRow);
    if (state_.Direct)
        stack->addSpacing(8);
    stack->addWidget(NumberRow("custom.width", "Ширина", units.N(state_.Width), true));
    stack->addWidget(NumberRow("custom.height", "Высота", units.N(state_.Height), true));
    stack->addWidget(NumberRow("radius", "Скругление углов", units.N(state_.Radius), true));
    // Corners can be set for a rectangle alone. The height of a circle is locked because Check
    // copies the width into it.
    if (UField* radius = FieldOf("radius"))
        radius->setEnabled(state_.Shape == "roundedRectangle");
    if (UField* height = FieldOf("custom.height"))
        height->setEnabled(state_.Shape != "circle");
    auto* note = new FieldNote(builder_.Styles());
    note->Error("");
    // Check writes its message here. The note starts empty and stays in the layout, so a message
    // needs no rebuild that would take the focus from the field being typed in.
    noteView_ = note;
    stack->addWidget(note);
    if (!state_.Direct) {
        stack->addWidget(new PropertyRow(builder_, builder_.Daduz(Id("custom.orientation.daduz"), "Ориентация"),
                                         orientation, false, nullptr, false));
        stack->addWidget(SaveSection("custom", "Например, Коробка Ozon"));
    }
    WindowKit::Swap(*orientation, [this] { return OrientationControl(); });
    stack->addStretch(1);
    auto* scroll = new UScroll(builder_, Id("custom.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);
    return scroll;
}

// Builds the rows in the order SheetTexts gives them. The headings hang on the first key of each
// block, so "page.width", "columns" and "margin.top" must keep coming first in theirs.
QWidget* NewLabelWizardWindow::SheetForm() {
    InterfaceStyles& styles = builder_.Styles();
    auto* form = new QWidget;
    auto* stack = new QVBoxLayout(form);
    stack->setContentsMargins(20, 18, 20, 18);
    stack->setSpacing(8);
    const std::vector<NewLabelWizard::SheetText> texts = NewLabelWizard::SheetTexts(state_);
    bool first = true;
    for (const NewLabelWizard::SheetText& t : texts) {
        const char* heading = t.Key == "page.width" ? "Лист"
                              : t.Key == "columns"  ? "Этикетки на листе"
                              : t.Key == "margin.top" ? "Поля и интервалы"
                                                      : nullptr;
        if (heading) {
            auto* title = new TokenText(styles, "Text", heading, 13);
            title->SetBold(true);
            // The gap goes before each heading except the first, which already has the form's top
            // margin.
            if (!first)
                stack->addSpacing(6);
            first = false;
            stack->addWidget(title);
        }
        const bool count = t.Key == "columns" || t.Key == "rows";
        // The prefix keeps these keys apart from those of the roll form; Check cuts it off again.
        // Columns and rows are plain counts, so they are marked as not being lengths and get no
        // unit.
        stack->addWidget(NumberRow("sheet." + t.Key, NewLabelWizard::SheetCaption(t.Key), t.Text, !count));
    }
    auto* note = new FieldNote(styles);
    note->Error("");
    noteView_ = note;
    stack->addWidget(note);
    stack->addWidget(SaveSection("sheet", "Например, Лист Ozon 3 × 7"));
    stack->addStretch(1);
    auto* scroll = new UScroll(builder_, Id("sheet.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);
    return scroll;
}

// Shared by the roll form and the sheet form; the first argument goes into the ids so that the
// controls of the two do not collide. Nothing is saved here: the controls change the state, and
// the buttons act on it.
QWidget* NewLabelWizardWindow::SaveSection(const std::string& form, const std::string& placeholder) {
    auto* section = new QWidget;
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 4, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(builder_.Line(Id(form + ".divider"), false));
    Alive alive = alive_;
    UButton* check = WindowKit::Check(builder_, Id(form + ".save"), "Сохранить в «Мои шаблоны»",
                                      state_.SaveToMine, [this, alive] {
                                          if (!*alive || !Usable())
                                              return;
                                          state_.SaveToMine = !state_.SaveToMine;
                                          if (saveCheck_)
                                              saveCheck_->SetSelected(state_.SaveToMine);
                                      });
    saveCheck_ = check;
    // Hidden while a saved template is being edited, when the keep button below does the saving.
    check->setVisible(!state_.Edited);
    stack->addWidget(check);
    UField* name = builder_.Field(Id(form + ".name"), "Название", state_.SaveName);
    name->SetPlaceholder(placeholder);
    QObject::connect(name, &UField::TextPropertyChanged, name,
                     EventGuard::Wrap("wizard name", [this, alive, name](const QString&) {
                         if (!*alive || !Usable())
                             return;
                         state_.SaveName = name->Text();
                         // Typing a name turns saving on by itself, as long as it is more than
                         // blanks. Deleting the name again does not turn it off.
                         if (!TextForms::TrimWhiteSpace(state_.SaveName).empty() && !state_.SaveToMine) {
                             state_.SaveToMine = true;
                             if (saveCheck_)
                                 saveCheck_->SetSelected(true);
                         }
                     }));
    stack->addWidget(new PropertyRow(builder_, builder_.Daduz(Id(form + ".name.daduz"), "Название"),
                                     name, false, nullptr, false));
    WindowKit::Options categories{{"mine", NewLabelWizard::kMineGroup}};
    for (const JsonValue& c : CategoryRows())
        categories.emplace_back(Text(c, "id"), Plain(Text(c, "name")));
    // The remembered category may have been deleted since; the choice then goes back to "mine", so
    // the dropdown never starts on a value it does not offer.
    if (std::none_of(categories.begin(), categories.end(),
                     [&](const auto& item) { return item.first == state_.Category; }))
        state_.Category = "mine";
    UButton* pick = WindowKit::Dropdown(builder_, Id(form + ".category"), categories, state_.Category,
                                        [this, alive](const std::string& chosen) {
                                            if (*alive && Usable())
                                                state_.Category = chosen;
                                        },
                                        160);
    stack->addWidget(new PropertyRow(builder_, builder_.Daduz(Id(form + ".category.daduz"), "Категория"),
                                     pick, false, nullptr, false));
    if (state_.Edited) {
        UButton* keep = builder_.Async(
            Id(form + ".keep"), "Сохранить шаблон",
            [this, alive] {
                if (*alive && Usable())
                    SaveEdited();
                return Flows::Nothing();
            },
            std::nullopt, "primary");
        keep->SetHeightValue(28);
        keep->SetMinWidthValue(140);
        keep_ = keep;
        stack->addWidget(keep, 0, Qt::AlignLeft);
    }
    return section;
}

// Runs at each change of a typed text and after a rebuild that restored typed texts. It validates
// the fields, marks the wrong one, stores the message and then shows either the preview or an
// empty area.
void NewLabelWizardWindow::Check() {
    WizardCheck check;
    if (state_.Media == "sheet") {
        std::vector<NewLabelWizard::SheetText> texts;
        // "sheet." is six characters long, so "sheet.page.width" is handed over as "page.width".
        // The text first given goes along with the one shown now, which lets an untouched field
        // keep its exact value.
        for (const auto& [key, field] : fields_)
            if (field && key.rfind("sheet.", 0) == 0)
                texts.push_back({key.substr(6), field->Text(), given_[key]});
        check = NewLabelWizard::CheckSheet(state_, texts, builtins_);
        for (const auto& [key, field] : fields_)
            if (field)
                field->SetInvalid(!check.Field.empty() && key == "sheet." + check.Field);
    } else {
        UField* w = FieldOf("custom.width");
        UField* h = FieldOf("custom.height");
        UField* r = FieldOf("radius");
        // The three fields exist on the roll form alone; without them there is nothing to check.
        if (!w || !h || !r)
            return;
        // Has to come before the check, which reads the height from its field: a circle typed as
        // 50 must be checked as 50 × 50 and not against the old height. Equal texts are left
        // alone.
        if (state_.Shape == "circle" && h->Text() != w->Text()) {
            // A circle's height field follows the width as it is typed.
            mirroring_ = true;
            h->SetText(w->Text());
            mirroring_ = false;
        }
        check = NewLabelWizard::CheckThermal(state_, w->Text(), h->Text(), r->Text());
        // Here the check names the field by its full key, while the sheet check gives it without
        // the prefix. Every field is visited, so the mark of the previous error goes away as well.
        for (const auto& [key, field] : fields_)
            if (field)
                field->SetInvalid(key == check.Field);
        // Drawn again after the check, because the direction depends on both sizes: with a height
        // of 50, going from a width of 40 to 60 turns portrait into landscape.
        if (orientationHost_)
            WindowKit::Swap(*orientationHost_, [this] { return OrientationControl(); });
    }
    // From here on this text is what holds back creating, applying and keeping, so it must be set
    // before SetButtons.
    note_ = check.Message;
    if (noteView_)
        noteView_->Error(note_);
    SetButtons();
    if (check.Ok()) {
        Preview();
    } else if (previewHolder_) {
        // A picture of the last good values would contradict the fields, so it is taken away until
        // they are right again.
        WindowKit::Swap(*previewHolder_, [] { return EmptyBox(); });
    }
}

// ---- the preview -----------------------------------------------------------------------------

void NewLabelWizardWindow::Preview() {
    // Repeated here because ChooseSize comes straight to this method, without Check or Redraw, and
    // a new choice can change what may be pressed.
    SetButtons();
    if (!previewHolder_)
        return;
    const std::optional<JsonValue> templ = note_.empty() ? Current() : std::nullopt;
    WindowKit::Swap(*previewHolder_, [this, &templ] {
        return templ ? PreviewOf(*templ) : EmptyBox();
    });
}

// Puts together the dimensions line, the picture and the facts for one template. It reads sizes
// from the template and not from the form, so what is shown is what would be created.
QWidget* NewLabelWizardWindow::PreviewOf(const JsonValue& templ) {
    InterfaceStyles& styles = builder_.Styles();
    const WizardUnits units(state_.Units);
    const JsonValue* daduz = NewLabelWizard::Daduz(templ);
    // A missing or non-numeric size counts as 0, so an incomplete template still gives a preview
    // instead of a failure.
    auto number = [&](const char* key) {
        const JsonValue* v = daduz ? daduz->Find(key) : nullptr;
        return v && v->IsNumber() ? v->ToDouble().value_or(0) : 0.0;
    };
    const double w = number("widthMM");
    const double h = number("heightMM");
    const double r = number("cornerRadiusMM");
    auto* area = new QWidget;
    auto* stack = new QVBoxLayout(area);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(12);

    auto* top = new QWidget;
    auto* topGrid = new QtGridLayout("Auto,*,Auto", "*", top);
    topGrid->setContentsMargins(0, 0, 0, 0);
    topGrid->SetTrackSpacing(10, 0);
    auto* dims = new TokenText(styles, "Text", units.Dimensions(w, h), 13);
    dims->SetBold(true);
    topGrid->Add(dims, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    if (!state_.FormOpen && state_.Selected && state_.Selected->Saved)
        topGrid->Add(new TokenText(styles, "TextMuted", Plain(Text(*state_.Selected->Saved, "name")), 13),
                     0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    // The form has an orientation control of its own, so this one is for a roll size picked from
    // the list.
    if (state_.Media == "roll" && !state_.FormOpen) {
        Alive alive = alive_;
        // The small margin keeps a square stable: 50 × 50 counts as portrait even if rounding has
        // made one side larger by a billionth.
        topGrid->Add(WindowKit::OrientationChoice(
                         builder_, Id("orientation"), w > h + 1e-6 ? "landscape" : "portrait",
                         [this, alive](const std::string& chosen) {
                             if (*alive && Usable() && NewLabelWizard::Orient(state_, chosen, builtins_))
                                 Redraw();
                         }),
                     0, 2, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    }
    stack->addWidget(top);

    auto* middle = new QWidget;
    auto* middleRow = new QHBoxLayout(middle);
    middleRow->setContentsMargins(0, 0, 0, 0);
    middleRow->setSpacing(0);
    const JsonValue* sheet = templ.Find("sheet");
    // Without a proper sheet object the template is drawn as a single label, even when the media
    // is a sheet.
    const bool sheetShown = state_.Media == "sheet" && sheet && sheet->IsObject();
    // With the form open these numbers are already in its fields, so the column is left out and
    // the picture gets the width.
    if (sheetShown && !state_.FormOpen) {
        auto* facts = new QWidget;
        facts->setFixedWidth(236);
        auto* factStack = new QVBoxLayout(facts);
        factStack->setContentsMargins(0, 12, 16, 12);
        factStack->setSpacing(4);
        bool firstGroup = true;
        for (const WizardSheetFacts& group : NewLabelWizard::SheetFacts(state_, *sheet)) {
            if (!firstGroup)
                factStack->addWidget(DesignKit::Divider(styles, false));
            firstGroup = false;
            auto* title = new TokenText(styles, "Text", group.Title, 13);
            title->SetBold(true);
            factStack->addWidget(title);
            for (const WizardSheetFacts::Row& row : group.Rows) {
                auto* line = new QWidget;
                auto* lineGrid = new QtGridLayout("*,Auto,Auto", "*", line);
                lineGrid->setContentsMargins(0, 0, 0, 0);
                lineGrid->SetTrackSpacing(4, 0);
                lineGrid->Add(new TokenText(styles, "TextMuted", row.Caption, 12), 0, 0);
                lineGrid->Add(new TokenText(styles, "Text", row.Value, 12), 0, 1);
                lineGrid->Add(new TokenText(styles, "TextMuted", row.Unit, 12), 0, 2);
                factStack->addWidget(line);
            }
        }
        factStack->addStretch(1);
        middleRow->addWidget(facts);
    }
    // A corner cannot be rounder than half the shorter side: for 60 × 40 a radius of 25 is drawn
    // as 20.
    const double radius = std::min(r, std::min(w, h) / 2);
    QWidget* picture = sheetShown ? static_cast<QWidget*>(new SheetPreview(styles, *sheet, radius))
                                  : new DaduzPreview(styles, daduz ? Text(*daduz, "shape") : "", w, h, radius);
    auto* chrome = new TokenBox(styles, "Chrome", std::nullopt, 10, picture);
    chrome->setContentsMargins(0, 0, 0, 0);
    auto* chromeHolder = new QWidget;
    auto* chromeLayout = new QVBoxLayout(chromeHolder);
    chromeLayout->setContentsMargins(0, 12, 0, 12);
    chromeLayout->addWidget(chrome);
    middleRow->addWidget(chromeHolder, 1);
    stack->addWidget(middle, 1);

    auto* bottom = new QWidget;
    auto* factsGrid = new QtGridLayout("Auto,*", "Auto,Auto", bottom);
    factsGrid->setContentsMargins(0, 0, 0, 0);
    factsGrid->SetTrackSpacing(14, 4);
    int row = 0;
    for (const WizardFact& fact : NewLabelWizard::Facts(state_, templ)) {
        factsGrid->Add(new TokenText(styles, "TextMuted", fact.Caption, 12), row, 0);
        auto* value = new TokenText(styles, "Text", fact.Value, 12);
        value->SetWrap(true);
        factsGrid->Add(value, row, 1);
        ++row;
    }
    stack->addWidget(bottom);
    return area;
}

// ---- results ---------------------------------------------------------------------------------

void NewLabelWizardWindow::SaveToMySizes(const JsonValue& templ) {
    try {
        library_.Put(NewLabelWizard::SavedCopy(state_, templ), nullptr);
    } catch (const InvalidDataError& e) {
        owner_.ShowStatusError(std::string(kNotSaved) + e.what());
    } catch (const IoError& e) {
        owner_.ShowStatusError(std::string(kNotSaved) + e.what());
    }
}

// Checks the note and the template itself, since a double click on a row comes here without
// passing the button's enabled state.
void NewLabelWizardWindow::CreateNow() {
    if (!note_.empty())
        return;
    std::optional<JsonValue> t = Current();
    if (!t)
        return;
    if (state_.Direct) {
        INewLabelWizardOwner::DirectValues& kept = owner_.Direct();
        kept.Shape = state_.Shape;
        kept.Width = state_.Width;
        kept.Height = state_.Height;
        kept.Radius = state_.Radius;
        // The entry for no printer has an empty id, and then the template names no printer.
        // Otherwise the id goes into the document, together with a readable name for that feature.
        if (!printer_.Id.empty())
            if (JsonValue* document = t->Find("document"); document && document->IsObject()) {
                document->Set("preferredPrinter", JsonValue::String(printer_.Id));
                JsonValue* names = document->Find("featureNames");
                // Existing names are added to and not replaced; the object is made only when it is
                // missing or of another kind.
                if (!names || !names->IsObject())
                    names = &document->Set("featureNames", JsonValue::MakeObject());
                names->Set("preferredPrinter", JsonValue::String("Принтер этикетки"));
            }
    } else if (state_.FormOpen && state_.SaveToMine) {
        SaveToMySizes(*t);
    }
    Close(std::optional<JsonValue>(std::move(*t)));
}

void NewLabelWizardWindow::ApplyNow() {
    // The label may have been closed after the button was last enabled, so the owner is asked
    // again at the press.
    if (!note_.empty() || !owner_.LabelOpen())
        return;
    std::optional<JsonValue> t = Current();
    if (!t)
        return;
    // An edited template has its own way into the library through SaveEdited, so applying it does
    // not add a second copy.
    if (state_.FormOpen && state_.SaveToMine && !state_.Edited)
        SaveToMySizes(*t);
    // This mark is what tells the caller to change the open label; CreateNow sets no such mark on
    // its result.
    t->Set("$apply", JsonValue::Bool(true));
    Close(std::optional<JsonValue>(std::move(*t)));
}

// Puts the saved template into the state and lets the redraw fill the controls from it, so there
// is no second way of writing into the fields.
void NewLabelWizardWindow::EditSaved(const JsonValue& saved) {
    NewLabelWizard::LoadSaved(state_, saved);
    Redraw();
}

void NewLabelWizardWindow::SaveEdited() {
    if (!state_.Edited || !note_.empty())
        return;
    const std::optional<JsonValue> t = Current();
    if (!t)
        return;
    // A copy of the template as it was when editing began; the library receives it beside the new
    // version as the one to replace.
    const JsonValue edited = *state_.Edited;
    try {
        library_.Put(NewLabelWizard::EditedCopy(state_, *t), &edited);
    } catch (const InvalidDataError& e) {
        owner_.ShowStatusError(std::string(kNotSaved) + e.what());
    } catch (const IoError& e) {
        owner_.ShowStatusError(std::string(kNotSaved) + e.what());
    }
    state_.Edited.reset();
    state_.FormOpen = false;
    state_.Group = "mine";
    state_.Selected.reset();
    // Typed texts are kept by field key, so without this the next form opened would show the ones
    // from this edit.
    state_.Typed.clear();
    Redraw();
}

// ---- menus and flows -------------------------------------------------------------------------

void NewLabelWizardWindow::Inside(std::function<Task<void>()> work) {
    RunInside(builder_, *this, std::move(work));
}

// The menu can stay open while the window goes away, so its rows hold the window pointer, the
// alive flag and their own copy of the template. The flows behind rename and delete test the flag
// themselves before they use the window.
void NewLabelWizardWindow::OpenSizeMenu(QWidget* anchor, const JsonValue& saved) {
    NewLabelWizardWindow* window = this;
    Alive alive = alive_;
    std::vector<LocalMenuRow> rows;
    rows.push_back({"edit", "Изменить", [window, alive, saved] {
                        if (*alive && window->Usable())
                            window->EditSaved(saved);
                        return Flows::Nothing();
                    }});
    rows.push_back({"rename", "Переименовать", [window, alive, saved] {
                        return Flows::Rename(*window, alive, saved);
                    }});
    rows.push_back({"delete", "Удалить", [window, alive, saved] {
                        return Flows::Delete(*window, alive, saved);
                    }});
    // The part with the categories appears when there is at least one. Its divider and heading
    // have no action; the rows below show a tick when the template is in that category, and
    // choosing a row turns this on or off.
    const std::vector<JsonValue> categories = CategoryRows();
    if (!categories.empty()) {
        rows.push_back({"-", "", nullptr, false});
        rows.push_back({"#categories", "Категории", nullptr, false});
        for (const JsonValue& c : categories) {
            const std::string id = Text(c, "id");
            const std::string name = Plain(Text(c, "name"));
            const std::string caption = NewLabelWizard::In(saved, id) ? "✓ " + name : "     " + name;
            rows.push_back({"category." + WindowKit::Short(id), caption, [window, alive, saved, id] {
                                if (*alive && window->Usable()) {
                                    JsonValue copy = saved;
                                    copy.Set("categoryIDs", NewLabelWizard::ToggledCategories(saved, id));
                                    // The old version goes along with the changed copy, so the
                                    // library replaces the template instead of adding one.
                                    ChangeLibrary([&] { window->library_.Put(copy, &saved); });
                                    // The selection holds a copy of the template with its former
                                    // categories, so it is dropped and not left out of step with
                                    // the library.
                                    window->state_.Selected.reset();
                                    window->Redraw();
                                }
                                return Flows::Nothing();
                            }});
        }
    }
    LocalMenu::Open(builder_, *this, anchor, Id("size.menu"), std::move(rows),
                    [window, alive] { return *alive && window->Usable() && window->isVisible(); });
}

void NewLabelWizardWindow::OpenCategoryMenu(QWidget* anchor, const std::string& id,
                                            const std::string& name) {
    NewLabelWizardWindow* window = this;
    Alive alive = alive_;
    std::vector<LocalMenuRow> rows;
    rows.push_back({"rename", "Переименовать", [window, alive, id] {
                        return Flows::EditCategory(*window, alive, std::optional<std::string>(id));
                    }});
    rows.push_back({"delete", "Удалить", [window, alive, id, name] {
                        return Flows::DeleteCategory(*window, alive, id, name);
                    }});
    LocalMenu::Open(builder_, *this, anchor, Id("category.menu"), std::move(rows),
                    [window, alive] { return *alive && window->Usable() && window->isVisible(); });
}

Task<void> NewLabelWizardWindow::Flows::Nothing() {
    co_return;
}

// Adds a category when no id is given and renames the one with that id otherwise. The id and the
// flag are taken by value because the coroutine goes on after the caller has returned.
Task<void> NewLabelWizardWindow::Flows::EditCategory(NewLabelWizardWindow& w, Alive alive,
                                                     std::optional<std::string> id) {
    if (!*alive || !w.Usable())
        co_return;
    std::optional<JsonValue> existing;
    if (id)
        for (const JsonValue& c : w.CategoryRows())
            if (Text(c, "id") == *id)
                existing = c;
    std::string kind("template-category-name");
    std::string title(existing ? "Переименовать категорию" : "Добавить категорию");
    std::string initial(existing ? Text(*existing, "name") : std::string());
    const std::optional<std::string> answer =
        co_await Dialogs::Input(FlowContext(), w.builder_.Context(), w, std::move(kind),
                                std::move(title), std::move(initial));
    // The dialog may have outlived the window, so the flag is tested before anything of the window
    // is read. No answer means that the user cancelled.
    if (!*alive || !w.Usable() || !answer)
        co_return;
    const std::optional<std::string> name = NewLabelWizard::CategoryName(*answer);
    if (!name)
        co_return;
    // A new category gets a GUID, and the rest of the window depends on that: it is how GroupList
    // and GroupRow recognise a category that can be renamed or deleted.
    const std::string chosen = id ? *id : Guid::New().Hyphenated();
    ChangeLibrary([&] {
        w.library_.Categories().Mutate([&](JsonValue::Array& items) {
            // A rename changes the name in place, so the category keeps its position and any other
            // members. If no row has the id, as with a new category, one is added at the end.
            for (JsonValue& item : items)
                if (Text(item, "id") == chosen) {
                    item.Set("name", JsonValue::String(*name));
                    return;
                }
            JsonValue item = JsonValue::MakeObject();
            item.Set("id", JsonValue::String(chosen));
            item.Set("name", JsonValue::String(*name));
            items.push_back(std::move(item));
        });
    });
    w.state_.Group = chosen;
    w.state_.FormOpen = false;
    w.Redraw();
}

// Removes a category but keeps its templates: they lose the category's id and stay in the library.
Task<void> NewLabelWizardWindow::Flows::DeleteCategory(NewLabelWizardWindow& w, Alive alive,
                                                       std::string id, std::string name) {
    if (!*alive || !w.Usable() || id.empty())
        co_return;
    // Collected before the question, since the question tells how many templates are affected.
    // Built-in ones are passed over, as they are not the user's to change.
    std::vector<JsonValue> holding;
    for (const JsonValue& t : w.library_.All()) {
        const JsonValue* builtin = t.Find("builtin");
        if (!(builtin && builtin->IsBool() && builtin->AsBool()) && NewLabelWizard::In(t, id))
            holding.push_back(t);
    }
    std::string dialog(Id("category.delete"));
    std::string question = NewLabelWizard::DeleteCategoryText(Plain(name), holding.size());
    std::string button("Удалить");
    const bool confirmed =
        co_await Dialogs::Confirm(FlowContext(), w.builder_.Context(), w, std::move(dialog),
                                  std::move(question), std::move(button), true, std::nullopt);
    if (!confirmed || !*alive || !w.Usable())
        co_return;
    ChangeLibrary([&] {
        w.library_.Categories().Mutate([&](JsonValue::Array& items) {
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](const JsonValue& item) { return Text(item, "id") == id; }),
                        items.end());
        });
        for (const JsonValue& t : holding) {
            JsonValue copy = t;
            JsonValue::Array kept;
            // The array is read without a test because holding contains just templates for which
            // In was true. Removing A from A and B leaves B; entries that are not strings are kept
            // as they are.
            for (const JsonValue& item : t.Find("categoryIDs")->Items())
                if (!(item.IsString() && item.AsString() == id))
                    kept.push_back(item);
            copy.Set("categoryIDs", JsonValue::MakeArray(std::move(kept)));
            w.library_.Put(copy, &t);
        }
    });
    // Moves the view to the user's own templates when the deleted category was the one shown;
    // otherwise Sizes would find the group gone and fall back to "all".
    if (w.state_.Group == id)
        w.state_.Group = "mine";
    w.Redraw();
}

Task<void> NewLabelWizardWindow::Flows::Rename(NewLabelWizardWindow& w, Alive alive, JsonValue saved) {
    if (!*alive || !w.Usable())
        co_return;
    std::string kind("document-template-name");
    std::string title("Переименовать шаблон");
    std::string initial = Text(saved, "name");
    const std::optional<std::string> answer =
        co_await Dialogs::Input(FlowContext(), w.builder_.Context(), w, std::move(kind),
                                std::move(title), std::move(initial));
    if (!*alive || !w.Usable() || !answer)
        co_return;
    const std::string name = TextForms::TrimWhiteSpace(*answer);
    // A name of nothing but blanks is treated like a cancelled dialog, and the template keeps its
    // old name.
    if (name.empty())
        co_return;
    // The change is made on a copy, because the library needs the old version too in order to know
    // what it replaces.
    JsonValue copy = saved;
    NewLabelWizard::Retitle(copy, name);
    ChangeLibrary([&] { w.library_.Put(copy, &saved); });
    w.state_.Selected.reset();
    w.Redraw();
}

Task<void> NewLabelWizardWindow::Flows::Delete(NewLabelWizardWindow& w, Alive alive, JsonValue saved) {
    if (!*alive || !w.Usable())
        co_return;
    const std::string id = Text(saved, "id");
    std::string dialog(Id("size.delete"));
    std::string question = "Удалить шаблон «" + Plain(Text(saved, "name")) + "»?";
    std::string button("Удалить");
    const bool confirmed =
        co_await Dialogs::Confirm(FlowContext(), w.builder_.Context(), w, std::move(dialog),
                                  std::move(question), std::move(button), true, std::nullopt);
    // Both the answer and the window are checked after the wait: even a confirmed deletion is
    // dropped when the window has closed in the meantime.
    if (!confirmed || !*alive || !w.Usable())
        co_return;
    ChangeLibrary([&] { w.library_.RemoveMany(std::vector<std::string>(1, id)); });
    // The star is removed along with the template, so no favourite is left pointing at nothing.
    // The key is put together by hand, for example "roll|own:" and the id, and has to match what
    // FavKey gives for a saved size.
    w.state_.Favorites.erase(w.state_.Media + "|own:" + id);
    SizeFavorites::Save(w.owner_.ProfileFolder(), w.state_.Favorites);
    // If the deleted template is open in the form, editing ends as well; keeping it afterwards
    // would name a version to replace that the library no longer has.
    if (w.state_.Edited && Text(*w.state_.Edited, "id") == id) {
        w.state_.Edited.reset();
        w.state_.FormOpen = false;
        w.state_.Group = "mine";
    }
    w.state_.Selected.reset();
    w.Redraw();
}

}  // namespace daduz
