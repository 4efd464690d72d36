/*
 * Shows a fixed-size modal list of choice buttons and hands the chosen key back through a
 * coroutine. The constructor builds the rows, closing the window with an optional key supplies the
 * answer Show waits for, and Pick wraps both steps for a caller that needs just that answer. Mouse
 * and keyboard share rows_, selected_ and open_; open_ drops to false at the first choice or
 * close, so later clicks do nothing.
 */
#include "app/settings/SettingChoiceDialog.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

SettingChoiceDialog::SettingChoiceDialog(UiBuilder& builder, std::string title,
                                         std::vector<SettingChoice> choices, bool contentRows)
    : choices_(std::move(choices)) {
    SettingsRows::CheckChoices(choices_);
    made_ = Dialogs::Create(builder.Context(), kId, title, false, 460, 420);
    // made_ owns the dialog; window_ is the same object under its Qt type and is valid just as
    // long as made_ is.
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the choice dialog needs the Qt dialog host");

    auto* stack = new QtStackLayout(Qt::Vertical);
    stack->SetGap(4);
    auto* column = new QWidget;
    column->setLayout(stack);
    // One pass more than there are choices adds the cancel row: three choices give rows 0 to 2 and
    // cancel at 3. An empty list still leaves cancel, so rows_ is never empty and the last index
    // below cannot wrap.
    for (size_t k = 0; k <= choices_.size(); ++k) {
        const bool cancel = k == choices_.size();
        const std::string id = cancel ? "setting-choice.cancel" : SettingsRows::ChoiceId(choices_[k].Key);
        UButton* row = builder.Button(
            id, cancel ? "Отмена" : choices_[k].Caption,
            [this, k, cancel] {
                if (!open_ || !window_->isVisible())
                    return;
                // Cleared before Close, so a click that arrives while the window is closing is
                // dropped by the check above.
                open_ = false;
                window_->Close(cancel ? std::any(std::optional<std::string>())
                                      : std::any(std::optional<std::string>(choices_[k].Key)));
            },
            std::nullopt, "button", !cancel && contentRows ? "contentRow" : "", 32);
        stack->Add(row);
        rows_.push_back(row);
    }
    auto* scroll = new UScroll(builder, "setting-choice.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    UPanel* root = builder.Panel("setting-choice.root", title, scroll, "body", QMarginsF(12, 12, 12, 12));
    auto* outer = new QVBoxLayout(window_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*window_, builder, kId, title, root, false));
    window_->setFixedSize(460, int(SettingsRows::ChoiceHeight(choices_.size())));

    window_->AddTunnelHandler([this](RoutedEvent& routed) {
        if (routed.Handled || routed.Event->type() != QEvent::KeyPress)
            return;
        auto* key = static_cast<QKeyEvent*>(routed.Event);
        if (key->modifiers() != Qt::NoModifier)
            return;
        const size_t last = rows_.size() - 1;
        switch (key->key()) {
            case Qt::Key_End: Select(last); break;
            case Qt::Key_Home: Select(0); break;
            // selected_ is unsigned: at 0 a plain subtraction would wrap to a huge index. Down
            // stops at the cancel row, so neither key runs round to the other end.
            case Qt::Key_Up: Select(selected_ == 0 ? 0 : selected_ - 1); break;
            case Qt::Key_Down: Select(std::min(selected_ + 1, last)); break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                rows_[selected_]->click();
                break;
            default:
                return;
        }
        routed.Handled = true;
    });
    window_->OnOpened([this](UiWindow&) { Select(0); });
    window_->OnClosed([this](UiWindow&, const std::any&) { open_ = false; });
}

SettingChoiceDialog::~SettingChoiceDialog() = default;

void SettingChoiceDialog::Select(size_t row) {
    selected_ = row;
    rows_[row]->setFocus();
}

Task<std::optional<std::string>> SettingChoiceDialog::Show(UiWindow& owner) {
    Task<std::optional<std::string>> shown =
        AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
    std::optional<std::string> chosen = co_await std::move(shown);
    co_return chosen;
}

Task<std::optional<std::string>> SettingChoiceDialog::Pick(UiBuilder& builder, UiWindow& owner,
                                                           std::string title,
                                                           std::vector<SettingChoice> choices) {
    // The dialog lives in this coroutine's frame across the wait, so the callbacks that captured
    // it stay valid until the key is returned.
    SettingChoiceDialog dialog(builder, std::move(title), std::move(choices));
    Task<std::optional<std::string>> shown = dialog.Show(owner);
    std::optional<std::string> chosen = co_await std::move(shown);
    co_return chosen;
}

}  // namespace daduz
