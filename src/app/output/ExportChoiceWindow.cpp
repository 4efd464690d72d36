/*
 * Shows a modal set of export options and returns the chosen result. Show has Build assemble the
 * window around a shared ChoiceState and then waits for it to close. A click on a row's button
 * runs PickFor, which opens a menu, stores the pick in the model and lets Apply redraw the rows.
 * Show holds the lasting reference to the state; the widgets hold weak ones, so a menu that
 * returns late finds the state gone or marked closed.
 */
#include "app/output/ExportChoiceWindow.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <memory>
#include <stdexcept>

#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/DialogFrame.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// Build initialises this with braces in declaration order, so a new or moved member has to be
// matched there.
struct ChoiceState {
    ExportChoice Model;
    QPointer<QtDialogWindow> Window;
    std::map<std::string, QPointer<UButton>> Buttons;
    std::map<std::string, QPointer<QWidget>> Rows;
    bool Closed = false;

    // Goes over every row after a pick, because the model decides captions and visibility and one
    // choice may affect other rows. A key without a widget gives a null pointer through operator[]
    // and is skipped.
    void Apply() {
        for (const ExportChoice::Row& row : ExportChoice::Rows()) {
            if (Buttons[row.Key])
                Buttons[row.Key]->SetDaduz(Model.Caption(row.Key));
            if (Rows[row.Key])
                Rows[row.Key]->setVisible(Model.Visible(row.Key));
        }
    }
};

// The parameters are taken by value so that the row and the weak reference remain valid in the
// coroutine frame while the menu is open.
Task<void> PickFor(std::weak_ptr<ChoiceState> weak, UiBuilder* builder, ExportChoice::Row row) {
    std::shared_ptr<ChoiceState> state = weak.lock();
    if (!state || state->Closed || !state->Window || !state->Buttons[row.Key])
        co_return;
    PickEntry::Choices choices(state->Model.Choices(row.Key).begin(),
                               state->Model.Choices(row.Key).end());
    QtDialogWindow* window = state->Window;
    UButton* anchor = state->Buttons[row.Key];
    // Gives up the strong reference for the time of the wait, so an open menu does not keep the
    // state alive; it is locked again afterwards.
    state.reset();
    Task<std::optional<std::string>> picking = DataWindowChrome::Pick(
        *window, *anchor, *builder, row.MenuId, std::move(choices), std::nullopt);
    const std::optional<std::string> picked = co_await std::move(picking);
    state = weak.lock();
    // A menu that outlived its window picks nothing.
    if (!picked || !state || state->Closed || !state->Window)
        co_return;
    state->Model.Pick(row.Key, *picked);
    state->Apply();
}

// Made outside the coroutine: GCC 12 mishandles lambdas made inside one.
UiBuilder::AsyncAction PickAction(UiBuilder* builder, std::weak_ptr<ChoiceState> weak,
                                  ExportChoice::Row row) {
    return [builder, weak, row]() { return PickFor(weak, builder, row); };
}

// Builds one option line and registers its button and line under the row's key, where PickFor and
// Apply look them up. The middle grid column stays empty as a gap.
QWidget* RowOf(UiBuilder& builder, const std::shared_ptr<ChoiceState>& state,
               const ExportChoice::Row& row) {
    auto* line = new QWidget;
    auto* grid = new QtGridLayout(ExportChoice::kColumns, "28", line);
    grid->setContentsMargins(0, 0, 0, 0);
    UDaduz* caption =
        builder.Daduz(row.CaptionId, row.Caption, "secondary", std::nullopt, "caption");
    grid->Add(caption, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
    UButton* button =
        builder.Async(row.ButtonId, state->Model.Caption(row.Key), PickAction(&builder, state, row),
                      std::nullopt, "exportChoice", "button");
    button->setFixedSize(static_cast<int>(ExportChoice::kButtonWidth),
                         static_cast<int>(ExportChoice::kRowHeight));
    grid->Add(button, 0, 2, 1, 1, LayoutCell{{}, Qt::AlignRight | Qt::AlignVCenter});
    line->setFixedHeight(static_cast<int>(ExportChoice::kRowHeight));
    state->Buttons[row.Key] = button;
    state->Rows[row.Key] = line;
    return line;
}

// The window with its rows and footer, not yet shown.
std::unique_ptr<DialogWindow> Build(UiBuilder& builder, const std::string& title,
                                    std::shared_ptr<ChoiceState>& state, ExportChoice choice) {
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(builder.Context(), ExportChoice::kId, title, false, ExportChoice::kWidth,
                        ExportChoice::kHeight);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the export choice needs the toolkit's windows");
    window->SetCanMinimize(false);
    window->SetCanMaximize(false);
    // The state can be made only now, since it needs the window; it reaches Show through the
    // reference parameter.
    state = std::make_shared<ChoiceState>(ChoiceState{std::move(choice), window, {}, {}, false});

    auto* body = new QWidget;
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(static_cast<int>(DialogFrame::kSidePadding), 20,
                                static_cast<int>(DialogFrame::kSidePadding), 10);
    content->setSpacing(16);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    for (const ExportChoice::Row& row : ExportChoice::Rows())
        rows->addWidget(RowOf(builder, state, row));
    content->addLayout(rows);
    content->addStretch(1);
    // Runs after all rows are registered, so rows the model hides at the start are hidden before
    // the size is measured.
    state->Apply();

    QPointer<QtDialogWindow> guard(window);
    UButton* cancel = builder.Button(
        ExportChoice::kCancelId, "Отмена",
        [guard] {
            if (guard)
                guard->Close();
        },
        std::nullopt, "button", "productDialogSecondary", 32);
    std::weak_ptr<ChoiceState> weak = state;
    UButton* go = builder.Button(
        ExportChoice::kContinueId, "Продолжить",
        [guard, weak] {
            std::shared_ptr<ChoiceState> alive = weak.lock();
            // The result travels as the closing value, read from the model at the moment of the
            // click. Cancel closes without one.
            if (guard && alive)
                guard->Close(std::any(alive->Model.Continue()));
        },
        std::nullopt, "button", "primary", 32);
    go->SetPrimaryAction(true);
    QtWindow::MarkDefault(*go, true);
    // The order matters: the widths come back by index, 0 for cancel and 1 for continue, and the
    // loop below assigns them that way.
    const std::vector<DialogAction> actions = {
        {ExportChoice::kCancelId, "Отмена", "productDialogSecondary", false,
         static_cast<double>(cancel->sizeHint().width())},
        {ExportChoice::kContinueId, "Продолжить", "primary", true,
         static_cast<double>(go->sizeHint().width())}};
    const DialogFrame::Layout layout = DialogFrame::Compact(
        ExportChoice::kId, actions, ExportChoice::kContentWidth, std::nullopt, 0);
    for (size_t i = 0; i < layout.Widths.size(); ++i)
        (i == 0 ? cancel : go)->setFixedWidth(static_cast<int>(layout.Widths[i]));

    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(body, 1);
    cl->addWidget(DesignKit::Divider(builder.Styles(), false));
    QWidget* footer = DesignKit::Footer(nullptr, cancel, go);
    footer->setObjectName(QString::fromStdString(DialogFrame::FooterId(ExportChoice::kId)));
    cl->addWidget(footer);
    UPanel* root = builder.Panel(DialogFrame::RootId(ExportChoice::kId), title, column, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);
    // The buttons can need more room than the standard width, so the larger of the two is used,
    // with the padding counted once for each side.
    const int width = std::max(static_cast<int>(ExportChoice::kWidth),
                               static_cast<int>(layout.Width + 2 * DialogFrame::kSidePadding));
    window->setFixedSize(
        width, std::max(static_cast<int>(ExportChoice::kHeight), window->sizeHint().height()));
    // Marks the state closed whichever way the window goes, so that PickFor stops before touching
    // it.
    window->OnClosed([weak](UiWindow&, const std::any&) {
        if (std::shared_ptr<ChoiceState> alive = weak.lock())
            alive->Closed = true;
    });
    QPointer<UButton> focus(go);
    // A zero delay postpones the focus to the next turn of the event loop, as the window is not
    // shown yet here. With the button as context, Qt drops the call if the button is destroyed
    // first.
    QTimer::singleShot(0, go, [focus] {
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    });
    return made;
}

}  // namespace

Task<std::optional<ExportChoice::Result>> ExportChoiceWindow::Show(UiBuilder& builder,
                                                                   UiWindow& owner,
                                                                   std::string title,
                                                                   ExportChoice choice) {
    // Filled by Build and held here across the wait; without this reference the weak ones in the
    // widgets would expire at once.
    std::shared_ptr<ChoiceState> state;
    std::unique_ptr<DialogWindow> made = Build(builder, title, state, std::move(choice));
    Task<std::optional<ExportChoice::Result>> shown =
        AdditionalWindows::OpenAdditionalDialog<std::optional<ExportChoice::Result>>(*made, owner);
    std::optional<ExportChoice::Result> result = co_await std::move(shown);
    state->Closed = true;
    co_return result;
}

}  // namespace daduz
