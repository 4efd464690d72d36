/*
 * Builds the dialog for a single guide, together with the colour button and the button frame that
 * the layout dialog also uses. The constructor of SingleGuideWindow fills a form from its own
 * draft; typing only clears an earlier refusal, and the position is parsed when the apply button
 * runs Submit. Submit stores the result and then closes the window with "apply", the one answer
 * that Show, waiting on that close, turns into a draft. The colour takes a separate path: the
 * button's callbacks write a shared JsonValue, which Submit reads at the end.
 */
#include "app/authoring/GuideDialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "authoring/ColorCodes.h"
#include "authoring/InspectorFill.h"
#include "core/base/Errors.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

constexpr const char* kColorTitle = "Цвет направляющих";

}  // namespace

void GuideColorButton::Paint(UButton& button, const JsonValue& color) {
    // A value that is not an object, such as null, is painted as the default guide colour.
    const Rgba c = ColorCodes::Read(color.IsObject() ? color : GuideRules::DefaultColor());
    // The swatch is opaque: the guides' transparency is no help in picking their hue.
    button.ChangeLook([&c](UButton::Look& look) { look.Swatch = QColor::fromRgbF(c.R, c.G, c.B, 1); });
}

namespace {

// The button, colour, editor and callback are taken by value because a coroutine keeps its
// parameters in its own frame: they must last through the wait, after the click handler has
// returned. The guarded button pointer turns null if the button dies meanwhile.
Task<void> EditGuideColor(QPointer<UButton> button, std::shared_ptr<JsonValue> color,
                          GuideColorEditor editor, QWidget* owner,
                          std::function<void(const JsonValue&)> set) {
    // Copied before the editor starts, since each live preview overwrites *color through set.
    // Opened on red, previewed in blue and cancelled, the popup gives no colour and red is written
    // back from here.
    const JsonValue before = *color;
    std::optional<JsonValue> chosen;
    std::exception_ptr failure;
    try {
        Task<std::optional<JsonValue>> editing = editor(kColorTitle, before, set, owner);
        chosen = co_await std::move(editing);
    } catch (...) {
        // Held rather than passed on at once: the previewed colour must first be replaced by the
        // starting one, and only then does the error reach whoever started the task.
        failure = std::current_exception();
    }
    // The dialog closed under the popup: its colour holder has no one to tell.
    if (!button)
        co_return;
    set(chosen ? *chosen : before);
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

UButton* GuideColorButton::Make(UiBuilder& builder, const std::string& prefix,
                                std::shared_ptr<JsonValue> color, GuideColorEditor editor,
                                std::function<QWidget*()> owner, std::function<void()> changed) {
    // The click is made before the button it paints: it reaches the button through this.
    auto made = std::make_shared<QPointer<UButton>>();
    // Shared by the live preview and the final answer. It captures the holder of the button
    // pointer, not the pointer, because the button does not exist yet when the lambda is made.
    const auto set = [made, color, changed](const JsonValue& value) {
        if (!*made)
            return;
        *color = value;
        // The value is stored before painting and before `changed`, which may read the shared
        // colour: the layout dialog copies it into its record there.
        Paint(**made, *color);
        if (changed)
            changed();
    };
    auto* button = builder.Button(prefix + ".color", kColorTitle, [made, color, editor, owner, set] {
        if (!editor)
            return;
        // The owner window is asked for at the click, and *made is copied into the task as its own
        // guarded pointer.
        Start(EditGuideColor(*made, color, editor, owner ? owner() : nullptr, set),
              QtExecutor::Interface());
    }, std::nullopt, "button", "", 28);
    *made = button;
    // Painted directly and not through set, so that creating the button does not run `changed`
    // while the caller's form is still incomplete.
    Paint(*button, *color);
    return button;
}

// Cancel closes without a result string, while `submit` decides for itself whether to close, so a
// refused input can keep the dialog open. The content gets all the spare height; divider and
// footer keep theirs.
UButton* GuideDialogFrame(UiBuilder& builder, QtDialogWindow& window, const std::string& id,
                          const std::string& title, QWidget* content, const std::string& apply,
                          std::function<void()> submit) {
    QPointer<QtDialogWindow> closing(&window);
    UButton* cancel = builder.Button(id + ".cancel", "Отмена", [closing] {
        if (closing)
            closing->Close();
    }, std::nullopt, "button", "", 28);
    UButton* primary = builder.Button(id + ".apply", apply, std::move(submit), std::nullopt, "button",
                                      "primary", 28);
    primary->SetPrimaryAction(true);
    QtWindow::MarkDefault(*primary, true);
    for (UButton* b : {cancel, primary})
        b->setMinimumWidth(88);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(content, 1);
    column->addWidget(DesignKit::Divider(builder.Styles(), false));
    column->addWidget(DesignKit::Footer(nullptr, cancel, primary));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(window, builder, id, title,
                                             builder.Panel(id + ".root", title, body, "body"), false));
    return primary;
}

SingleGuideWindow::SingleGuideWindow(UiBuilder& builder, bool edit, GuideRules::Draft draft,
                                     std::string unit, GuideColorEditor colors)
    : draft_(std::move(draft)), unit_(std::move(unit)) {
    const std::string title = edit ? "Изменить направляющую" : "Новая направляющая";
    made_ = Dialogs::Create(builder.Context(), kId, title, false, 420, 236);
    // window_ only borrows the object that made_ owns. If the host is of another kind the cast
    // gives null and the constructor throws; made_ is then released as a member already built.
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the guide dialog needs the Qt dialog host");
    // Submit copies this value back into the draft, so a draft that came without a colour object
    // leaves with an explicit one even if the button was not touched.
    colorValue_ = std::make_shared<JsonValue>(draft_.Color.IsObject() ? draft_.Color : GuideRules::DefaultColor());

    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(20, 16, 20, 14);
    rows->setSpacing(8);
    orientation_ = WindowKit::Segmented(builder, "guide-dialog.orientation",
                                        {{"vertical", "Вертикальная"}, {"horizontal", "Горизонтальная"}},
                                        draft_.Orientation, [this](const std::string& o) { Choose(o); });
    rows->addWidget(WindowKit::Row(builder, "guide-dialog.labels.orientation", "Направление",
                                   orientation_, "", true, 110));
    // The starting text is kept so that Submit can hand it to ApplyPosition beside the typed text
    // and the old position, which lets an untouched field be told from an edited one.
    shown_ = GuideRules::PositionText(draft_.Position, unit_);
    position_ = builder.Field("guide-dialog.position", "Положение", shown_);
    position_->setFixedHeight(28);
    auto* position = new QWidget;
    auto* stack = new QVBoxLayout(position);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(position_);
    note_ = new FieldNote(builder.Styles());
    note_->setObjectName("guide-dialog.position.note");
    stack->addWidget(note_);
    rows->addWidget(WindowKit::Row(builder, "guide-dialog.labels.position",
                                   "Положение, " + InspectorFill::UnitName(unit_), position, "", true, 110));
    // No `changed` callback is needed: nothing but the button itself shows the colour here.
    color_ = GuideColorButton::Make(builder, "guide-dialog", colorValue_, std::move(colors),
                                    [this] { return static_cast<QWidget*>(window_); }, nullptr);
    rows->addWidget(WindowKit::Row(builder, "guide-dialog.labels.color", "Цвет", color_, "", true, 110));
    error_ = builder.Daduz("guide-dialog.error", "", "secondary");
    error_->hide();
    rows->addWidget(error_);
    rows->addStretch(1);

    apply_ = GuideDialogFrame(builder, *window_, kId, title, form, edit ? "Сохранить" : "Добавить",
                              [this] { Submit(); });
    // Any edit withdraws the refusal in all three places Submit put it; the new text is not
    // checked until the next Submit.
    QObject::connect(position_, &UField::TextPropertyChanged, position_, [this] {
        position_->SetInvalid(false);
        note_->Error("");
        error_->SetText("");
        error_->hide();
    });
    // Measured last, once all rows and the frame are in place: a hint of 260 gives a height of
    // 260, one of 210 gives 236.
    window_->setFixedSize(420, std::max(window_->sizeHint().height(), 236));
}

// Defined here because the header only forward-declares DialogWindow, and unique_ptr needs the
// complete type to delete it.
SingleGuideWindow::~SingleGuideWindow() = default;

void SingleGuideWindow::Choose(const std::string& orientation) {
    draft_.Orientation = orientation;
    const std::string suffix = "." + orientation;
    for (UButton* segment : orientation_->findChildren<UButton*>()) {
        const std::string& id = segment->Descriptor().Id();
        // Segments are recognised by the end of their id. The length test comes first, as the
        // subtraction would wrap around for an id shorter than the suffix; the dot in the suffix
        // keeps a key from matching the tail of a longer word.
        segment->SetSelected(id.size() >= suffix.size() &&
                             id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0);
    }
}

void SingleGuideWindow::Submit() {
    try {
        // When ApplyPosition throws, the assignment does not happen: the draft keeps its last good
        // position and the dialog stays open with the field focused.
        draft_.Position = GuideRules::ApplyPosition(position_->Text(), shown_, draft_.Position, unit_);
    } catch (const InvalidDataError& refused) {
        note_->Error(refused.what());
        error_->SetText(refused.what());
        error_->show();
        position_->SetInvalid(true);
        position_->Editor()->setFocus();
        return;
    }
    draft_.Color = *colorValue_;
    // Set before Close, because closing is what lets Show continue and read it.
    result_ = draft_;
    window_->Close(std::string("apply"));
}

Task<std::optional<GuideRules::Draft>> SingleGuideWindow::Show(UiWindow& owner) {
    QPointer<QtDialogWindow> window(window_);
    // Queued before the wait, since code after co_await runs only when the dialog has closed. The
    // guarded window also vouches for `this`, which owns it.
    QTimer::singleShot(0, window_, [this, window] {
        if (!window)
            return;
        position_->FocusAndSelect();
    });
    const std::optional<std::string> closed =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
    // An empty optional differs from any string, so Cancel and a plain close both end here.
    if (closed != std::string("apply"))
        co_return std::nullopt;
    co_return result_;
}

}  // namespace daduz
