/*
 * Builds the window body shared by the field dialogs and shows their input problems. Rows are
 * appended to one vertical layout in call order; Page then closes that layout with the general
 * problem line and places it in a scroll area over the footer, and Finish wraps the page in the
 * window chrome and sizes the window. Tabs, rows and notes therefore have to be added before Page,
 * and Page has to come before Finish. Problem works from the list of notes gathered on the way,
 * and two flags, armed and touched, decide whether it may show anything unforced.
 */
#include "app/data/FieldForm.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/json/Json.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

// The caller owns the returned window. A host that yields anything but a QtDialogWindow is a
// programming error and throws, since the form lays itself out on that type.
std::unique_ptr<DialogWindow> FieldForm::Create(UiBuilder& builder, const std::string& id,
                                                const std::string& title) {
    std::unique_ptr<DialogWindow> made = Dialogs::Create(builder.Context(), id, title, false, kWidth, 240);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the field dialogs need the Qt dialog host");
    // Equal minimum and maximum fix the width and leave the height open until Finish sets it.
    window->setMinimumWidth(kWidth);
    window->setMaximumWidth(kWidth);
    return made;
}

FieldForm::FieldForm(UiBuilder& builder, std::string prefix, QtDialogWindow& window)
    : builder_(builder), prefix_(std::move(prefix)), window_(window) {
    // Created without a parent; it belongs to the scroll area once Page hands it over.
    body_ = new QWidget;
    rows_ = new QVBoxLayout(body_);
    rows_->setContentsMargins(20, 20, 20, 16);
    rows_->setSpacing(8);
    // Made here so that problems can be reported at any time, but laid out only in Page, which
    // puts it below all rows.
    problemLine_ = new FieldNote(builder_.Styles());
    problemLine_->setObjectName(QString::fromStdString(prefix_ + "problem"));
    problemLine_->Error("");
    // The callbacks hold the flag weakly and the body through a QPointer, not the form itself, so
    // a form destroyed before the window opens or the timer fires is not touched. The body is also
    // the timer's context object, which cancels the shot when the body is deleted.
    std::weak_ptr<bool> armed = armed_;
    QPointer<QWidget> alive(body_);
    window_.OnOpened([armed, alive](UiWindow&) {
        if (!alive)
            return;
        QTimer::singleShot(kArmMs, alive.data(), [armed] {
            if (std::shared_ptr<bool> a = armed.lock())
                *a = true;
        });
    });
}

// Picking the tab that is already current does nothing. Another pick closes the window with a
// switch answer: "counter" passes through as it is, while "date" becomes "bestBefore", because the
// tab names a group and the answer has to name a kind.
void FieldForm::Tabs(std::string_view current) {
    QPointer<QtDialogWindow> window(&window_);
    const std::string own(current);
    TokenBox* tabs = WindowKit::Segmented(
        builder_, "field-kind", {{"column", "Из таблицы"}, {"counter", "Счётчик"}, {"date", "Дата"}},
        current, [window, own](const std::string& picked) {
            if (!window || picked == own)
                return;
            JsonValue answer = JsonValue::MakeObject();
            answer.Set("switchKind", JsonValue::String(picked == "date" ? "bestBefore" : picked));
            // Posted: the segment's click is still running and the window goes with it.
            QTimer::singleShot(0, window.data(), [window, answer] {
                if (window)
                    window->Close(std::optional<JsonValue>(answer));
            });
        },
        [](const std::string& value) { return std::optional<std::string>(value); });
    tabs->setContentsMargins(0, 0, 0, 6);
    rows_->addWidget(tabs);
}

// Builds the row without adding it to the form, so that Field can place it together with its note.
// The object name is the form's prefix plus the key.
QWidget* FieldForm::InputRow(const std::string& key, const std::string& label, QWidget* control) {
    QWidget* row = WindowKit::Row(builder_, prefix_ + key, label, control, "", true, kLabelWidth);
    // A caption longer than its column ("Число цифр с ведущими нулями") takes a second line
    // rather than being cut.
    if (auto* caption = row->findChild<UDaduz*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The height is measured at 140 - 10 = 130 pixels, the width the caption really gets;
        // measuring at 140 could miss a line break.
        caption->SetWrapping(false);
        // The row's grid gives each line its height; the column's width is fixed (10 of it
        // the gap before the control).
        caption->setMinimumHeight(caption->heightForWidth(kLabelWidth - 10));
    }
    return row;
}

QWidget* FieldForm::Row(const std::string& key, const std::string& label, QWidget* control) {
    QWidget* row = InputRow(key, label, control);
    rows_->addWidget(row);
    return row;
}

// The row and its note share one inner layout without spacing, so the note sits right under its
// input instead of the form's 8 pixels away.
UField* FieldForm::Field(const std::string& key, const std::string& label, const std::string& text) {
    UField* field = builder_.Field(prefix_ + key, label, text);
    field->setFixedHeight(28);
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(InputRow(key, label, field));
    layout->addWidget(Note(key, field, false));
    rows_->addWidget(stack);
    // The handler holds a plain pointer to the form, so the form has to live as long as the field
    // can still report changes.
    QObject::connect(field, &UField::TextPropertyChanged, field, [this] { Changed(); });
    return field;
}

// Ties a key to a control and its note, which is how Problem finds them. A standalone note is
// added to the rows here; otherwise the caller has to place the returned widget. The top margins
// even out the gap: 8 between rows minus 4 leaves 4, the same as the 4 used inside Field's
// unspaced layout.
FieldNote* FieldForm::Note(const std::string& key, QWidget* control, bool standalone) {
    auto* note = new FieldNote(builder_.Styles());
    note->setObjectName(QString::fromStdString(prefix_ + key + ".note"));
    note->setContentsMargins(kLabelWidth, standalone ? -4 : 4, 0, 0);
    note->Error("");
    if (standalone)
        rows_->addWidget(note);
    // A key has one entry: a second note for it takes the entry over, and from then on only the
    // newer control and note receive its messages.
    for (Entry& e : notes_) {
        if (e.Key == key) {
            e = {key, control, note};
            return note;
        }
    }
    notes_.push_back({key, control, note});
    return note;
}

// The stretch between the two texts pushes the value to the right edge. The value starts empty.
TokenText* FieldForm::Pair(const std::string& label) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* caption = new TokenText(builder_.Styles(), "TextMuted", label, 13);
    // Never narrower than its own words, which a wide desktop font makes longer.
    caption->setMinimumWidth(std::max(kLabelWidth, caption->sizeHint().width()));
    auto* value = new TokenText(builder_.Styles(), "Text", "", 13);
    layout->addWidget(caption);
    layout->addStretch(1);
    layout->addWidget(value);
    rows_->addWidget(line);
    return value;
}

void FieldForm::Hint(const std::string& text) {
    auto* hint = new TokenText(builder_.Styles(), "TextMuted", text, 12);
    hint->SetWrap(true);
    hint->setContentsMargins(0, 4, 0, 0);
    rows_->addWidget(hint);
}

void FieldForm::Add(QWidget* widget) {
    rows_->addWidget(widget);
}

// Goes through every note on each call, so passing the new result also clears the message of the
// previous one. For a problem with key "name", the note of "name" gets the text and the others are
// emptied; if no note has that key, the text goes to the general line. An empty problem clears
// everything.
void FieldForm::Problem(const std::optional<FieldChecks::Problem>& problem, bool force) {
    const bool show = force || touched_;
    bool placed = false;
    for (Entry& e : notes_) {
        const bool hit = show && problem && e.Key == problem->Key;
        placed = placed || hit;
        e.Note->Error(hit ? problem->Message : std::string());
        // Only a UField can be marked invalid; notes of other controls just show their text. The
        // field is restyled only when its state really changes.
        if (auto* field = dynamic_cast<UField*>(e.Control); field && field->Invalid() != hit) {
            field->SetInvalid(hit);
            field->Apply(false);
        }
    }
    problemLine_->Error(show && problem && !placed ? problem->Message : std::string());
}

// Lasts until the next call of Problem, which rewrites this line too.
void FieldForm::GeneralProblem(const std::string& message) {
    problemLine_->Error(message);
}

// Call it once, after the last row: the problem line and the stretch go to the end of the rows,
// and the scroll area takes ownership of the body.
QWidget* FieldForm::Page(QWidget* leading, QWidget* cancel, QWidget* done) {
    rows_->addWidget(problemLine_);
    rows_->addStretch(1);
    auto* scroll = new UScroll(builder_, prefix_ + "scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body_);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch factor gives spare height to the scroll area, so the divider and footer keep
    // their place at the bottom while the rows scroll.
    layout->addWidget(scroll, 1);
    layout->addWidget(DesignKit::Divider(builder_.Styles(), false));
    layout->addWidget(DesignKit::Footer(leading, cancel, done));
    return page;
}

// The chrome's id is the prefix without its trailing dot, so "abc." becomes "abc".
void FieldForm::Finish(QWidget* page, const std::string& title) {
    std::string id = prefix_;
    if (!id.empty() && id.back() == '.')
        id.pop_back();
    auto* layout = new QVBoxLayout(&window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(window_, builder_, id, title,
                                             builder_.Panel(prefix_ + "root", title, page, "body"), false));
    // Height to content: the rows as laid out, within the screen; longer forms scroll.
    const int wanted = body_->sizeHint().height() + 120;
    // The 120 is added to the rows' height for what surrounds them. Rows of 300 give a window of
    // 420; rows of 80 give 200, raised to 240; rows of 700 give 820, cut to 760, and the rest
    // scrolls.
    window_.setFixedSize(kWidth, std::clamp(wanted, 240, 760));
}

// Text changes that arrive while the window is still settling are ignored, so filling the inputs
// on opening does not count as typing.
void FieldForm::Changed() {
    if (*armed_)
        touched_ = true;
}

}  // namespace daduz
