/*
 * Asks whether to reprint all pieces of an entry or a chosen number, and turns the result into a
 * ReprintAnswer. Ask works out the bounds and the starting count, Build lays out the dialog over a
 * shared ReprintState, and the handlers write the user's choice into that state while the dialog
 * is open. After the close Ask passes the confirmation, the count and the choice to
 * ReprintAsk::Answer. The go button first takes what is still typed in the number field, so the
 * state is up to date before the dialog closes.
 */
#include "app/queue/ReprintDialog.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <any>
#include <memory>
#include <stdexcept>
#include <utility>

#include "queue/ColumnMenu.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/DialogFrame.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// Count is kept apart from All, so picking all pieces does not lose the number entered earlier.
struct ReprintState {
    ReprintCounts Counts;
    int64_t Count = 1;
    bool All = true;
    QPointer<ChoiceMark> AllMark;
    QPointer<ChoiceMark> CountMark;

    // The one place that changes All after construction. Setting both marks from the same flag
    // keeps exactly one of them checked. The marks belong to the window and may already be gone.
    void Choose(bool all) {
        All = all;
        if (AllMark)
            AllMark->SetChecked(all);
        if (CountMark)
            CountMark->SetChecked(!all);
    }
};

// A press on a choice row picks its choice. Presses inside the row's number field are the
// field's own and never reach the row.
class RowPress final : public QObject {
  public:
    // Parented to the row, so Qt deletes the filter together with it and ChoiceRow needs no
    // pointer to it.
    RowPress(QWidget* row, std::function<void()> pressed) : QObject(row), pressed_(std::move(pressed)) {
        row->installEventFilter(this);
    }

  protected:
    // The press is noticed but not consumed: the base class returns false and the row still
    // handles it. The mouse button is not tested, so a right press picks the choice as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            EventGuard::Run("reprint choice", [&] { pressed_(); });
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> pressed_;
};

// Adding the mark and parts to the layout makes the row their parent. A press on one of them
// reaches the row's filter only when that child leaves the event unaccepted, which is how Qt
// passes mouse events up.
QWidget* ChoiceRow(ChoiceMark* mark, std::vector<QWidget*> parts, std::function<void()> pressed) {
    auto* row = new QWidget;
    row->setAttribute(Qt::WA_NoSystemBackground);
    row->setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(mark, 0, Qt::AlignVCenter);
    for (QWidget* part : parts)
        line->addWidget(part, 0, Qt::AlignVCenter);
    line->addStretch(1);
    new RowPress(row, std::move(pressed));
    return row;
}

// Counts and Count must be set in the state beforehand, because the field opens with Count and is
// limited by Counts. The number of pieces is used only for the text of the first choice.
std::unique_ptr<DialogWindow> Build(UiBuilder& builder, const std::shared_ptr<ReprintState>& state,
                                    const std::string& name, int64_t pieces) {
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(builder.Context(), ReprintDialog::kId, ReprintDialog::kTitle, false,
                        ReprintDialog::kWidth, ReprintDialog::kHeight);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the reprint dialog needs the toolkit's windows");
    window->SetCanMinimize(false);
    window->SetCanMaximize(false);
    InterfaceStyles& styles = builder.Styles();

    auto* body = new QWidget;
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(static_cast<int>(DialogFrame::kSidePadding), 20,
                                static_cast<int>(DialogFrame::kSidePadding), 10);
    content->setSpacing(10);
    // The entry's name comes from a label file or a table: one plain line, cut.
    auto* title = new TokenText(styles, "Text", ReprintAsk::Name(name), 13);
    title->SetBold(true);
    content->addWidget(title);

    std::weak_ptr<ReprintState> weak = state;
    // Makes the handler for one row: choose(true) picks all pieces, choose(false) the count. The
    // weak reference makes a late press harmless once Ask has dropped the state.
    auto choose = [weak](bool all) {
        return [weak, all] {
            if (std::shared_ptr<ReprintState> alive = weak.lock())
                alive->Choose(all);
        };
    };
    // The last argument here and on the other mark mirrors the initial All = true of the state;
    // change them together.
    state->AllMark = new ChoiceMark(builder, true, true);
    content->addWidget(ChoiceRow(state->AllMark,
                                 {new TokenText(styles, "Text", ReprintAsk::AllText(pieces), 13)},
                                 choose(true)));

    state->CountMark = new ChoiceMark(builder, true, false);
    const std::string stepperId = std::string(ReprintDialog::kId) + ".count";
    UField* count = builder.Field(stepperId, "Сколько", std::to_string(state->Count));
    QPointer<UField> field(count);
    // The typed count taken into the bounds; a change of it chooses the count.
    auto take = [weak, field] {
        // Shared by the stepper, the end of editing and the go button, so every route applies the
        // same bounds. The field is rewritten only when the accepted text differs from what it
        // shows. If no value comes back, the count and the choice stay as they were.
        std::shared_ptr<ReprintState> alive = weak.lock();
        if (!alive || !field)
            return;
        const StepperTake taken = StepperTake::Of(field->Text(), alive->Count,
                                                  alive->Counts.minimum, alive->Counts.maximum);
        if (field->Text() != taken.text)
            field->SetText(taken.text);
        if (taken.value) {
            alive->Count = *taken.value;
            alive->Choose(false);
        }
    };
    count->Numeric(stepperId, 1.0, nullptr, take);
    if (QLineEdit* editor = count->LineEditor()) {
        // Qt emits editingFinished on Enter and when the field loses focus, so a half-typed number
        // is not taken at each keystroke.
        QObject::connect(editor, &QLineEdit::editingFinished, count, EventGuard::Wrap("reprint count", take));
        // Typing a number is choosing the count; the number itself is taken on commit.
        QObject::connect(editor, &QLineEdit::textEdited, count,
                         EventGuard::Wrap("reprint count", [weak](const QString&) {
                             if (std::shared_ptr<ReprintState> alive = weak.lock())
                                 alive->Choose(false);
                         }));
    }
    count->setFixedWidth(96);
    content->addWidget(ChoiceRow(state->CountMark,
                                 {new TokenText(styles, "Text", "Сколько:", 13), count,
                                  new TokenText(styles, "Text", "шт.", 13)},
                                 choose(false)));
    content->addStretch(1);

    QPointer<QtDialogWindow> guard(window);
    const std::string cancelId = std::string(ReprintDialog::kId) + ".cancel";
    const std::string goId = std::string(ReprintDialog::kId) + ".go";
    UButton* cancel = builder.Button(
        cancelId, "Отмена",
        [guard] {
            if (guard)
                guard->Close();
        },
        std::nullopt, "button", "productDialogSecondary", 32);
    UButton* go = builder.Button(
        goId, ReprintDialog::kTitle,
        [guard, weak, take] {
            // A count typed but not yet taken is what prints; the choice stays as it is.
            std::shared_ptr<ReprintState> alive = weak.lock();
            // Read before take, which switches to the count whenever it gets a value. With all
            // pieces chosen and 3 in the field, take can store Count = 3 and set All to false;
            // Choose(true) then restores All, and Count stays 3.
            const bool all = alive && alive->All;
            take();
            if (alive)
                alive->Choose(all);
            // The bool matches the result type with which Ask opens the dialog, so the two must
            // change together. Cancel closes without a value.
            if (guard)
                guard->Close(std::any(true));
        },
        std::nullopt, "button", "primary", 32);
    go->SetPrimaryAction(true);
    QtWindow::MarkDefault(*go, true);
    // The order matters: the widths computed from this list are applied by index, 0 to cancel and
    // 1 to go.
    const std::vector<DialogAction> actions = {
        {cancelId, "Отмена", "productDialogSecondary", false,
         static_cast<double>(cancel->sizeHint().width())},
        {goId, ReprintDialog::kTitle, "primary", true, static_cast<double>(go->sizeHint().width())}};
    const DialogFrame::Layout layout =
        DialogFrame::Compact(ReprintDialog::kId, actions, ReprintDialog::kContentWidth, std::nullopt, 0);
    for (size_t i = 0; i < layout.Widths.size(); ++i)
        (i == 0 ? cancel : go)->setFixedWidth(static_cast<int>(layout.Widths[i]));

    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(body, 1);
    cl->addWidget(DesignKit::Divider(styles, false));
    QWidget* footer = DesignKit::Footer(nullptr, cancel, go);
    footer->setObjectName(QString::fromStdString(DialogFrame::FooterId(ReprintDialog::kId)));
    cl->addWidget(footer);
    UPanel* root = builder.Panel(DialogFrame::RootId(ReprintDialog::kId), ReprintDialog::kTitle,
                                 column, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);
    // The constants are lower limits. A footer wider than kWidth, counted with the padding on both
    // sides, widens the dialog, and taller content raises it. The size hint is read only now
    // because the layout has to be complete for it.
    const int width = std::max(ReprintDialog::kWidth,
                               static_cast<int>(layout.Width + 2 * DialogFrame::kSidePadding));
    window->setFixedSize(width, std::max(ReprintDialog::kHeight, window->sizeHint().height()));
    QPointer<UButton> focus(go);
    // The zero timer fires when control is back in the event loop, after Build has returned, so
    // focus is not requested while the dialog is still being put together. With go as the context
    // object, the call is dropped if the button dies first.
    QTimer::singleShot(0, go, [focus] {
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    });
    return made;
}

}  // namespace

Task<ReprintAnswer> ReprintDialog::Ask(UiBuilder& builder, UiWindow& owner, std::string name,
                                       int64_t pieces, int64_t upperLimit) {
    // This coroutine holds the only lasting strong reference, so the state outlives the wait and
    // can be read after the dialog has closed.
    auto state = std::make_shared<ReprintState>();
    state->Counts = ReprintAsk::Counts(pieces, upperLimit);
    state->Count = state->Counts.start;
    std::unique_ptr<DialogWindow> made = Build(builder, state, name, pieces);
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*made, owner);
    const bool confirmed = co_await std::move(shown);
    // Count and All are handed over after a cancel too; the confirmed flag is what tells Answer
    // the two cases apart.
    co_return ReprintAsk::Answer(confirmed, state->Count, state->All);
}

}  // namespace daduz
