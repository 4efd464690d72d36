/*
 * Shows the settings of the queue's printer inside the print screen, checks each edit, stores the
 * profile, prints a test label and asks about unsaved changes before they are lost. Edits go into
 * form_, and Check derives from it the draft in unsaved_, the notes and which buttons are enabled.
 * Save writes the draft to the settings file, copies the result to target_ and stored_ and drops
 * the form, so the next Block starts from the stored profile. Opened must run for each new screen,
 * since it resets the state and sets the close guard. Most coroutines copy alive_ before waiting
 * and test it before they touch members again.
 */
#include "app/queue/QueuePrinterSettings.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/printers/WindowPrintDialogs.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrinterForm.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/transport/DaduzPrintDispatcher.h"
#include "print/transport/DaduzPrinterTransports.h"
#include "print/transport/PrintJournal.h"
#include "queue/QueueSettingsCheck.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

using Field = DaduzSettingsForm::Field;

std::string Id(std::string_view name) {
    return std::string(QueuePrinterSettings::kPrefix) + std::string(name);
}

// The speed's upper limit comes from the form: a limit of 6 gives "Скорость, от 1 до 6". The empty
// text after the switch is reached only by a value outside the enumeration.
std::string Caption(Field field, const DaduzSettingsForm& form) {
    switch (field) {
    case Field::Width: return "Ширина";
    case Field::Height: return "Высота";
    case Field::Gap: return "Зазор между этикетками";
    case Field::Speed: return "Скорость, от 1 до " + std::to_string(form.SpeedLimit());
    case Field::Density: return "Плотность, от 0 до 15";
    }
    return "";
}

// The order matters: Leave compares the answer with entry 0 for saving and entry 1 for discarding.
// Swapping the entries would swap what the two buttons do.
Dialogs::Choices LeaveChoices() {
    return {{"save", "Сохранить"}, {"discard", "Не сохранять"}, {"cancel", "Отмена"}};
}
std::string LeaveId() { return Id("unsaved"); }
std::string LeaveTitle() { return "Настройки принтера"; }
std::string LeaveText() { return "Сохранить настройки принтера?"; }
std::string TestPrefix() { return QueuePrinterSettings::kPrefix; }

// Errors of the settings file the user is told about; anything else is a fault.
bool Expected(const std::exception_ptr& failure) {
    // The exception is thrown again to learn its type. bad_alloc stands first because it derives
    // from std::exception and would otherwise count as expected. An exception of any other kind
    // matches neither handler and leaves this function. The pointer must not be null, which the
    // callers test.
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

// Holds the screen's close while changed settings wait for the user's answer.
class QueuePrinterSettings::CloseGuard final : public QObject {
  public:
    // A child of the screen, so it goes when the screen does. The owner is only a reference, so
    // its destructor removes the guard when the screen outlives it.
    CloseGuard(QueuePrinterSettings& owner, QWidget& screen) : QObject(&screen), owner_(owner) {
        screen.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The close passes when the user has already answered or nothing is changed.
        if (event->type() != QEvent::Close || owner_.leaveConfirmed_ || !owner_.Changed())
            return false;
        // Ignoring the event keeps the window open, and returning true keeps it from the screen's
        // own handler. The close is repeated by Guarded once the user agrees.
        event->ignore();
        // A second try to close while the question is open is still held back, but no second
        // dialog appears.
        if (!owner_.asking_)
            Start(owner_.Guarded(QPointer<QWidget>(static_cast<QWidget*>(watched))));
        return true;
    }

  private:
    QueuePrinterSettings& owner_;
};

QueuePrinterSettings::QueuePrinterSettings(Parts parts) : parts_(std::move(parts)) {
    dialogs_ = std::make_unique<WindowPrintDialogs>(parts_.Builder->Context());
}

QueuePrinterSettings::~QueuePrinterSettings() {
    *alive_ = false;
    // guarded_ is tested first because the guard is the screen's child: once the screen is gone,
    // Qt has already deleted it.
    if (guarded_ && guard_)
        delete guard_;
}

// Starts a fresh visit: folded, with no draft, and with each queue again allowed to unfold the
// block once. stored_ stays, so profiles saved on an earlier visit still count.
void QueuePrinterSettings::Opened(QWidget& screen) {
    unfolded_ = false;
    unfoldedFor_.clear();
    leaveConfirmed_ = false;
    Forget();
    // The former guard is removed before a new one is made, so a screen opened again does not get
    // two.
    if (guarded_ && guard_)
        delete guard_;
    guard_ = new CloseGuard(*this, screen);
    guarded_ = &screen;
}

// Without a form nothing can be wrong, so the answer is false.
bool QueuePrinterSettings::Invalid() const {
    return form_ && !form_->AllValid();
}

// Drops the draft, the form and both messages, but not target_ or stored_. Until the next Block
// there is no form, which is why the widget callbacks test form_.
void QueuePrinterSettings::Forget() {
    unsaved_.reset();
    form_.reset();
    linkProblem_.clear();
    testStatus_.clear();
}

// Gives the profile a print should use. The one stored here replaces what the target was read
// with, and an unsaved draft for the same queue goes over both. With density 8 stored and 10 typed
// but not saved, the print gets 10. Targets that are not Direct come back unchanged.
PrintTarget QueuePrinterSettings::Applied(PrintTarget target) const {
    if (const auto found = stored_.find(target.Queue()); found != stored_.end() && target.Direct)
        target.Saved = found->second;
    if (target.Direct && unsaved_ && form_ && form_->Printer().Queue == target.Queue())
        target.Saved = unsaved_;
    return target;
}

std::optional<PrintTarget> QueuePrinterSettings::Current() const {
    return target_;
}

// Remembers the start button so that Check can switch it with the form's validity. Here it is only
// ever disabled. A button that is not startable is left alone, so valid settings cannot enable one
// that is off for another reason.
void QueuePrinterSettings::Follow(UButton* go, bool startable) {
    go_ = go;
    startable_ = startable;
    if (go && startable && Invalid()) {
        go->setEnabled(false);
        go->setToolTip("Исправьте настройки принтера");
    }
}

// Builds the whole block anew for the target. The form is kept while the queue stays the same, so
// typed values survive a rebuild; the widgets are not kept.
QWidget* QueuePrinterSettings::Block(const PrintTarget& target, double width, double height) {
    UiBuilder& builder = *parts_.Builder;
    InterfaceStyles& styles = builder.Styles();
    width_ = width;
    height_ = height;
    PrintTarget shown = target;
    // What this screen stored since the targets were read.
    if (const auto found = stored_.find(target.Queue()); found != stored_.end())
        shown.Saved = found->second;
    // Another queue gets its own form, and the draft goes with the old one, since it belongs to
    // the other printer.
    if (!form_ || form_->Printer().Queue != target.Queue()) {
        form_ = std::make_unique<DaduzSettingsForm>(shown.Printer, shown.Saved);
        unsaved_.reset();
    }
    target_ = shown;
    // Both maps still point to the widgets of the previous block, so they are emptied before new
    // ones are entered.
    fields_.clear();
    notes_.clear();

    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(0);
    // The click only flips the flag. The fold becomes visible when Refresh has the block built
    // again.
    UButton* head = builder.Button(Id("head"), "Настройки принтера", [this] {
        unfolded_ = !unfolded_;
        if (parts_.Refresh)
            parts_.Refresh();
    }, std::nullopt, "button", "contentRow", unfolded_ ? 36 : 50);
    column->addWidget(head);
    summary_ = builder.Daduz(Id("summary"), "", "secondary");
    // Either the summary or the body shows, never both.
    summary_->setVisible(!unfolded_);
    column->addWidget(summary_);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(10, 10, 10, 12);
    rows->setSpacing(8);
    // A folded body is still built in full, so Check has its fields and notes and the buttons
    // follow the form.
    body->setVisible(unfolded_);
    column->addWidget(body);

    banner_ = builder.Daduz(Id("banner"), TextForms::PlainLine(linkProblem_, 400), "error");
    // Read to its end in the side's narrow column: the text wraps.
    banner_->SetWrapping(false);
    banner_->setVisible(!linkProblem_.empty());
    rows->addWidget(banner_);

    // Without direct printing there is nothing to edit: the block ends with one line of text, and
    // no fields, test or save button are made.
    if (!target.Direct) {
        const bool sheet = KnownPrinterModels::Kind(target.Printer) == PrinterKind::Office;
        rows->addWidget(builder.Daduz(Id("none"),
                                      sheet ? "Листовой принтер. Настройки — в системном окне печати"
                                            : "Тип принтера не определён. Настройки — в системном окне печати",
                                      "secondary"));
        summary_->SetText("");
        return block;
    }

    // Makes one number row with its unit and a note below it, and enters both in the maps for
    // Check. It captures by reference because it is called only within Block. The handler
    // connected inside outlives Block and so captures by value.
    const auto field = [&](Field which, const std::string& unit) {
        const std::string key = DaduzSettingsForm::kKeys[which];
        UField* f = builder.Field(Id(key), Caption(which, *form_), form_->Text(which));
        f->Numeric(Id(key));
        // Screen readers name the field by its caption beside it.
        f->setAccessibleName(QString::fromStdString(Caption(which, *form_)));
        if (QLineEdit* line = f->LineEditor())
            line->setAccessibleName(f->accessibleName());
        // A change is taken only with a form and an entry for the field. Thus a signal after
        // Forget, or before the field is entered in the map, edits nothing.
        QObject::connect(f, &UField::TextPropertyChanged, f, [this, which, f](const QString&) {
            if (form_ && fields_.count(which))
                Edit(which, f->Text());
        });
        fields_[which] = f;
        auto* note = new FieldNote(styles);
        notes_[which] = note;
        auto* cell = new QWidget;
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(2);
        cellColumn->addWidget(WindowKit::Row(builder, Id(key) + ".daduz", Caption(which, *form_), f,
                                             unit, true, 150));
        cellColumn->addWidget(note);
        rows->addWidget(cell);
        return cell;
    };

    // The link row: a grey dot until the printer answers or not, the connection and the
    // check again.
    auto* link = new QWidget;
    auto* linkLine = new QHBoxLayout(link);
    linkLine->setContentsMargins(0, 0, 0, 0);
    linkLine->setSpacing(6);
    auto* dot = new Dot(builder.Styles(), "Grey");
    dot->setObjectName(QString::fromStdString(Id("link.dot")));
    linkDot_ = dot;
    linkLine->addWidget(dot, 0, Qt::AlignVCenter);
    // Kept apart from the label's text, so that each call of Linked adds its ending to the bare
    // connection and endings do not pile up.
    connection_ = PrinterForm::Connection(target.Printer) + ", этикетки";
    UDaduz* linkText = builder.Daduz(Id("link.text"), connection_, "secondary");
    linkText_ = linkText;
    linkLine->addWidget(linkText, 1, Qt::AlignVCenter);
    // Without a link check of its own, the button falls back to a full refresh.
    UButton* check = builder.Button(Id("check"), "Проверить связь", [this] {
        if (parts_.CheckLink)
            parts_.CheckLink();
        else if (parts_.Refresh)
            parts_.Refresh();
    });
    check->SetHeightValue(28);
    linkLine->addWidget(check, 0, Qt::AlignVCenter);
    rows->addWidget(link);
    rows->addWidget(builder.Daduz(Id("size.title"), "Этикетка в принтере", "title"));
    field(Field::Width, "мм");
    field(Field::Height, "мм");
    WindowKit::Options media;
    for (const auto& [name, title] : PrinterForm::MediaChoices())
        media.emplace_back(name, title);
    // The form names the media by value and the dropdown by key, so the key is found by comparing
    // titles. With no match it stays empty.
    std::string mediaNow;
    for (const auto& [name, title] : PrinterForm::MediaChoices())
        if (title == PrinterForm::MediaTitle(form_->Media()))
            mediaNow = name;
    rows->addWidget(builder.Daduz(Id("media.daduz"), "Тип носителя", "secondary"));
    rows->addWidget(WindowKit::Dropdown(builder, Id("media"), media, mediaNow,
                                        [this](const std::string& key) {
                                            // Check runs only when ChooseMedia returns true.
                                            if (form_ && form_->ChooseMedia(key))
                                                Check();
                                        },
                                        200));
    gap_ = field(Field::Gap, "мм");
    rows->addWidget(builder.Daduz(Id("exit.title"), "Как выходит этикетка", "title"));
    rows->addWidget(builder.Daduz(Id("exit.daduz"), "Направление подачи этикетки", "secondary"));
    rows->addWidget(WindowKit::Dropdown(
        builder, Id("exit"),
        {{"bottom", DaduzSettingsForm::kExitBottom}, {"top", DaduzSettingsForm::kExitTop}},
        form_->ExitKey(),
        [this](const std::string& key) {
            // The dropdown can still be on screen after Forget or a turned direction has dropped
            // the form.
            if (form_) {
                form_->ChooseExit(key);
                Check();
            }
        },
        200));
    rows->addWidget(WindowKit::Hint(builder, Id("exit.hint"), "Проверяется пробной этикеткой.",
                                    "Положение текста при выходе этикетки. Проверьте пробной этикеткой",
                                    "Подробнее"));
    rows->addWidget(builder.Daduz(Id("print.title"), "Печать", "title"));
    field(Field::Speed, "");
    field(Field::Density, "");
    rows->addWidget(WindowKit::Hint(
        builder, Id("quality.advice"), "Бледно — прибавьте плотность, жирно — убавьте.",
        "При бледной печати увеличьте плотность или снизьте скорость. Если отпечаток слишком "
        "тёмный, уменьшите плотность.",
        "Как подобрать"));

    bool isDefault = false;
    try {
        isDefault = PrinterSettingsStore(parts_.SettingsPath).Read().DaduzPrinter == target.Queue();
    } catch (const std::exception&) {
        // A settings file that cannot be read names no default printer.
    }
    constexpr const char* kDefault = "Использовать по умолчанию для этикеток";
    // The queue is captured by value, so the click applies to the printer this block was built
    // for, even if target_ has changed since.
    UButton* byDefault = WindowKit::Check(builder, Id("default"), kDefault, isDefault,
                                          [this, queue = target.Queue()] { Start(ToggleDefault(queue)); });
    rows->addWidget(WindowKit::WrappedCheck(builder, byDefault, kDefault));

    status_ = builder.Daduz(Id("status"), "", "secondary");
    rows->addWidget(status_);
    auto* buttons = new QWidget;
    auto* line = new QHBoxLayout(buttons);
    line->setContentsMargins(0, 4, 0, 0);
    line->setSpacing(8);
    line->addStretch(1);
    test_ = builder.Async(Id("test"), "Пробная этикетка", [this] { return TestDaduz(); });
    test_->SetHeightValue(28);
    // Not a coroutine lambda: the rebuild after a save drops the button that holds it.
    save_ = builder.Async(Id("save"), "Сохранить", [this] { return SaveClicked(); });
    save_->SetHeightValue(28);
    line->addWidget(test_);
    line->addWidget(save_);
    rows->addWidget(buttons);
    // Must come last: it fills the summary, the notes, the status and the button states of the
    // widgets made above.
    Check();
    return block;
}

// Needs a form; the field's handler tests for one before calling.
void QueuePrinterSettings::Edit(Field field, const std::string& text) {
    form_->SetText(field, text);
    Check();
}

// Brings every widget in line with the form after a change. The draft is derived first, because
// the summary, the status and the save button depend on it.
void QueuePrinterSettings::Check() {
    if (!form_)
        return;
    for (const auto& [which, note] : notes_) {
        const std::optional<std::string> message = form_->Message(static_cast<Field>(which));
        if (message) {
            note->Error(*message);
            note->show();
        } else {
            note->hide();
        }
        // A field the form rules out is disabled, not removed, so the row keeps its place.
        if (const auto found = fields_.find(which); found != fields_.end() && found->second)
            found->second->setEnabled(form_->Enabled(static_cast<Field>(which)));
    }
    unsaved_ = QueueSettingsCheck::Unsaved(*form_, unsaved_);
    // The summary shows the draft when there is one, otherwise the values the form shows.
    if (summary_)
        summary_->SetText(QueueSettingsCheck::Summary(unsaved_ ? *unsaved_ : form_->Shown()));
    // The result of a test label speaks of the stored settings, so it is cleared once they are
    // edited. ShowStatus below then falls back to the unsaved text.
    if (Changed())
        testStatus_.clear();
    ShowStatus();
    const bool valid = form_->AllValid();
    // A printer with no stored profile can be saved without any edit, which stores the values
    // shown. One already stored needs a change first.
    if (save_)
        save_->setEnabled(valid && (Changed() || !form_->Saved()));
    if (test_)
        test_->setEnabled(valid);
    // Only a startable button is touched. Clearing the tooltip takes back the message set here or
    // in Follow.
    if (go_ && startable_) {
        go_->setEnabled(valid);
        go_->setToolTip(valid ? QString() : QString("Исправьте настройки принтера"));
    }
}

// The first that applies wins: the message of a test, the note on unsaved changes, the note that
// nothing is stored yet. Otherwise the line is emptied.
void QueuePrinterSettings::ShowStatus() {
    if (!status_ || !form_)
        return;
    std::string text = testStatus_;
    if (text.empty() && Changed())
        text = "Не сохранено: только для этой печати";
    else if (text.empty() && !form_->Saved())
        text = "Настройки ещё не сохранены";
    status_->SetText(text);
}

// Takes the result of a link check, where no problem means the printer answered. The check may end
// after the user has picked another printer, so a result for another queue is dropped.
void QueuePrinterSettings::Linked(const std::string& queue, const std::optional<std::string>& problem) {
    if (!target_ || target_->Queue() != queue)
        return;
    if (linkDot_)
        linkDot_->SetToken(problem ? "ErrorIcon" : "OkIcon");
    if (linkText_)
        linkText_->SetText(connection_ + (problem ? ", не отвечает" : ", готов"));
    // An answering printer also clears the message of a failed test label, as both share this
    // text.
    if (!problem)
        linkProblem_.clear();
    // A test label that did not come out keeps its message over the link's.
    if (banner_ && !(problem && !linkProblem_.empty())) {
        // Given the tests above, this is either the link's problem or empty, and an empty text
        // hides the banner.
        const std::string text = problem ? *problem : linkProblem_;
        banner_->SetText(TextForms::PlainLine(text, 400));
        banner_->setVisible(!text.empty());
    }
    // A failure opens a folded block once per queue and visit, so a user who folds it again is
    // left alone. The queue is entered only when the block is folded: a failure seen while it is
    // open does not use up the one time.
    if (problem && !unfolded_ && unfoldedFor_.insert(queue).second) {
        unfolded_ = true;
        if (parts_.Refresh)
            parts_.Refresh();
    }
}

// Asks on behalf of the close guard and repeats the close if the user agrees.
Task<void> QueuePrinterSettings::Guarded(QPointer<QWidget> screen) {
    asking_ = true;
    std::shared_ptr<bool> alive = alive_;
    const bool leave = co_await Leave();
    // The settings may have been destroyed while the dialog was open, so no member is touched
    // before this test.
    if (!*alive)
        co_return;
    asking_ = false;
    if (leave && screen) {
        // Set before close(), because that close passes through the guard again and must not be
        // held back.
        leaveConfirmed_ = true;
        screen->close();
    }
}

// True means the caller may go on: nothing was changed, the changes were discarded, or they were
// saved. Asks only when something is changed.
Task<bool> QueuePrinterSettings::Leave() {
    if (!Changed())
        co_return true;
    FlowContext flow;
    std::shared_ptr<bool> alive = alive_;
    const std::string answer = co_await Dialogs::Choice(flow, parts_.Builder->Context(), parts_.Owner(),
                                                        LeaveId(), LeaveTitle(), LeaveText(),
                                                        LeaveChoices());
    if (!*alive)
        co_return false;
    // The draft is dropped at once, so Applied no longer puts it over the stored profile.
    if (answer == LeaveChoices()[1].first) {
        Forget();
        co_return true;
    }
    // Any answer other than save counts as staying, including cancel.
    if (answer != LeaveChoices()[0].first)
        co_return false;
    // A save that fails gives false, so the screen stays open and the draft is kept.
    const bool saved = co_await Save();
    co_return saved;
}

Task<void> QueuePrinterSettings::SaveClicked() {
    std::shared_ptr<bool> alive = alive_;
    const bool saved = co_await Save();
    // Save has dropped the form, so the block is rebuilt to get a new one. alive is tested before
    // parts_, which belongs to this object.
    if (saved && *alive && parts_.Refresh)
        parts_.Refresh();
}

// Asks for a caller that will close the screen itself. Setting leaveConfirmed_ lets that close
// pass the guard without a second question.
Task<bool> QueuePrinterSettings::Release() {
    std::shared_ptr<bool> alive = alive_;
    const bool leave = co_await Leave();
    if (leave && *alive)
        leaveConfirmed_ = true;
    co_return leave;
}

// Runs `chosen` only when the user agrees to leave the current printer. The refresh follows in
// both cases, so the widgets are also rebuilt after a refusal.
Task<void> QueuePrinterSettings::Switch(std::function<void()> chosen) {
    std::shared_ptr<bool> alive = alive_;
    const bool leave = co_await Leave();
    if (!*alive)
        co_return;
    if (leave) {
        // Leave returns true without forgetting when nothing was changed, so the old printer's
        // form and messages are dropped here.
        Forget();
        chosen();
    }
    if (parts_.Refresh)
        parts_.Refresh();
}

Task<void> QueuePrinterSettings::Failed(std::exception_ptr failure) {
    FlowContext flow;
    co_await Dialogs::Error(flow, parts_.Builder->Context(), parts_.Owner(), failure, std::nullopt);
}

// False means nothing was stored: no form, an invalid field, no direct target or an error already
// shown to the user. After true the form and the draft are gone.
Task<bool> QueuePrinterSettings::Save() {
    if (!form_ || !form_->AllValid() || !target_ || !target_->Direct)
        co_return false;
    // Takes the draft first, then the profile already stored, and only for a printer with neither
    // the values the form shows.
    DaduzPrinterProfile profile =
        unsaved_ ? *unsaved_
                 : (target_->Saved ? *target_->Saved : form_->Shown());
    // C++ does not allow co_await inside a catch handler, so the exception is carried out of it
    // and the dialog is shown below.
    std::exception_ptr failure;
    DaduzPrinterProfile stored;
    try {
        DaduzPrinterProfile::Validate(profile);
        stored = PrinterSettingsStore(parts_.SettingsPath).Update(target_->Queue(), profile);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A fault that is not expected is thrown on to whoever awaits this task, without a dialog.
        if (!Expected(failure))
            std::rethrow_exception(failure);
        std::shared_ptr<bool> alive = alive_;
        co_await Failed(failure);
        co_return false;
    }
    target_->Saved = stored;
    // Targets handed in later may have been read before this save; Block and Applied put this
    // entry over them.
    stored_[target_->Queue()] = stored;
    Forget();
    co_return true;
}

// The queue is taken by value because the coroutine may run on after the caller's string is gone.
Task<void> QueuePrinterSettings::ToggleDefault(std::string queue) {
    std::exception_ptr failure;
    try {
        const PrinterSettingsStore store(parts_.SettingsPath);
        // A file that cannot be read counts as naming no default, so the click sets this queue.
        bool was = false;
        try {
            was = store.Read().DaduzPrinter == queue;
        } catch (const std::exception&) {
        }
        // A second click on the default printer clears the setting; no other printer takes its
        // place.
        store.SetDaduzPrinter(was ? std::nullopt : std::optional<std::string>(queue));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!Expected(failure))
            std::rethrow_exception(failure);
        co_await Failed(failure);
    }
    if (*alive_ && parts_.Refresh)
        parts_.Refresh();
}

namespace {

// What follows from the user's answer about a test label: the status to show, whether to turn the
// direction, and whether no label came out.
struct TestStep {
    std::string status;
    bool flip = false;
    bool notOut = false;
};

// No answer, or one not known here, gives an empty step, and TestDaduz then changes nothing.
TestStep AfterTest(const std::optional<std::string>& answer) {
    if (!answer)
        return {};
    if (*answer == "yes")
        return {"Ориентация настроена"};
    if (*answer == "flip")
        return {"Напечатайте пробную этикетку ещё раз, чтобы проверить поворот.", true};
    if (*answer == "none")
        return {"", false, true};
    return {};
}

}  // namespace

// Saves first, so the test label is printed with the stored profile and not with a draft that
// differs from it. A failed save ends the test.
Task<void> QueuePrinterSettings::TestDaduz() {
    std::shared_ptr<bool> alive = alive_;
    const bool saved = co_await Save();
    if (!*alive || !saved)
        co_return;
    if (!target_ || !target_->Direct || !target_->Saved)
        co_return;
    // A copy, because a rebuild during the waits below may replace target_.
    const PrintTarget target = *target_;
    // Made at the first test and kept for later ones. A transport given in parts_ is used before a
    // newly created one.
    if (!dispatcher_) {
        std::shared_ptr<IDaduzPrinterTransport> transport =
            parts_.Transport ? parts_.Transport : DaduzPrinterTransports::Create();
        dispatcher_ = std::make_unique<DaduzPrintDispatcher>(transport, PrintJournal(parts_.JournalPath));
    }
    FlowContext flow;
    UiWindow* owner = &parts_.Owner();
    // Holds its own copy of alive, since a report may arrive after the settings are gone. The text
    // is kept in testStatus_ too, so it outlasts the label when the block is rebuilt.
    PrinterForm::Report report = [this, alive](std::string text, std::optional<std::string> hint) {
        if (!*alive)
            return;
        testStatus_ = std::move(text);
        if (status_) {
            status_->SetText(testStatus_);
            status_->setToolTip(hint ? QString::fromStdString(*hint) : QString());
        }
    };
    const std::optional<std::string> answer =
        co_await PrinterForm::TestDaduz(flow, *dialogs_, owner, TestPrefix(), target.Printer,
                                        *target.Saved, *dispatcher_, std::move(report));
    if (!*alive)
        co_return;
    const TestStep step = AfterTest(answer);
    if (step.flip) {
        DaduzPrinterProfile flipped = *target.Saved;
        // Swaps the two directions: 0 becomes 1 and 1 becomes 0.
        flipped.Direction = 1 - flipped.Direction;
        std::exception_ptr failure;
        try {
            target_->Saved = PrinterSettingsStore(parts_.SettingsPath).Update(target.Queue(), flipped);
            stored_[target.Queue()] = *target_->Saved;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (!Expected(failure))
                std::rethrow_exception(failure);
            co_await Failed(failure);
            co_return;
        }
        // Block keeps the form while the queue is the same, so without this the exit choice would
        // still show the old direction.
        form_.reset();
    }
    if (step.notOut) {
        // Block shows this text in the banner, which sits in the body, so the block is unfolded as
        // well.
        linkProblem_ = kNotOut;
        unfolded_ = true;
    }
    if (!step.status.empty() || step.flip || step.notOut) {
        // Set before the refresh, so that a status drawn during the rebuild already finds it.
        testStatus_ = step.status;
        if (parts_.Refresh)
            parts_.Refresh();
        // The rebuilt form starts from the stored profile and clears the status: keep it.
        testStatus_ = step.status;
        ShowStatus();
    }
}

}  // namespace daduz
