/*
 * Shows a fixed-size list of settings and hands the chosen key back through a coroutine. The
 * constructor gives each row an id, the cancel row last, and the viewport then asks MakeRow for
 * buttons by row number, so a row may have no button at a given moment. Keys, focus changes and
 * clicks share selected_, and Enter ends in the same click handler as the mouse, which closes the
 * window with the result. The dialog object must live until that result arrives; Pick sees to this
 * for the shell's PickSetting calls.
 */
#include "app/window/SettingChoiceDialog.h"

#include "app/window/PraloShell.h"

#include <QKeyEvent>
#include <QVBoxLayout>


#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// The window manager draws the title; the chrome adds its one-pixel divider under it, and
// without that pixel the last row would overflow into scroll bars.
constexpr int kTitleDivider = 1;

// Tells the dialog which row took the keyboard focus.
class RowFocus final : public QObject {
  public:
    // The row is the parent, so Qt deletes the filter together with the button and nobody else has
    // to own it.
    RowFocus(QObject* row, std::function<void()> focused)
        : QObject(row), focused_(std::move(focused)) {
        row->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            focused_();
        // The event is only watched: returning false lets the button still handle its own focus
        // change.
        return false;
    }

  private:
    std::function<void()> focused_;
};

}  // namespace

SettingChoiceDialog::SettingChoiceDialog(UiBuilder& builder, std::string title,
                                         std::vector<SettingChoice> choices, bool contentRows)
    : choices_(std::move(choices)), contentRows_(contentRows), builder_(builder) {
    // Comes before any id is made: Row finds a button by its id, so two rows sharing one could not
    // be told apart.
    SettingsRows::CheckChoices(choices_);
    for (const SettingChoice& choice : choices_)
        ids_.push_back(SettingsRows::ChoiceId(choice.Key));
    // The cancel row has an id but no entry in choices_. With three choices ids_ holds four, and
    // row 3 is cancel.
    ids_.push_back("setting-choice.cancel");
    made_ = Dialogs::Create(builder.Context(), kId, title, false, 460, 420);
    // made_ owns the window; window_ is the same object seen as its Qt type and must not be
    // deleted.
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the choice dialog needs the Qt dialog host");

    view_ = new DataTableViewport(builder, "setting-choice.scroll", false, 4, 90, 32);
    // The one column is 436 wide: the window's 460 less the panel's margins of 12 on the left and
    // right.
    view_->Set(
        int64_t(ids_.size()), {436}, [](const std::vector<DataTableColumn>&) { return new QWidget; },
        [this](int32_t row, const std::vector<DataTableColumn>&) -> QWidget* {
            return MakeRow(size_t(row));
        },
        [this](const std::vector<int32_t>& rows, const std::vector<int32_t>&) {
            // The styles keep the ids of the rows now built, and the two fixed ones.
            std::vector<std::string> keep = {"setting-choice.root", "setting-choice.scroll"};
            for (int32_t row : rows)
                keep.push_back(ids_.at(size_t(row)));
            builder_.Styles().PruneDynamic("setting-choice.", keep);
        });
    UPanel* root = builder.Panel("setting-choice.root", title, view_, "body", QMarginsF(12, 12, 12, 12));
    auto* outer = new QVBoxLayout(window_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*window_, builder, kId, title, root, false));
    window_->setFixedSize(460, int(SettingsRows::ChoiceHeight(choices_.size())) + kTitleDivider);

    window_->AddTunnelHandler([this](RoutedEvent& routed) {
        if (routed.Handled || routed.Event->type() != QEvent::KeyPress)
            return;
        auto* key = static_cast<QKeyEvent*>(routed.Event);
        // A key with a modifier, or one pressed while a native panel or picker is up, passes on
        // unhandled, as does a key the switch doesn't name.
        if (key->modifiers() != Qt::NoModifier || builder_.Context().NativePanelCount() > 0 ||
            builder_.Context().PickerActive())
            return;
        const size_t last = ids_.size() - 1;
        switch (key->key()) {
            case Qt::Key_End: Select(last); break;
            case Qt::Key_Home: Select(0); break;
            // The selection stops at both ends. Zero is tested before subtracting because size_t
            // would wrap to a huge row number; with three choices, Down on row 3 stays on 3.
            case Qt::Key_Up: Select(selected_ == 0 ? 0 : selected_ - 1); break;
            case Qt::Key_Down: Select(std::min(selected_ + 1, last)); break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                // The selected row may not be built just now; then nothing is chosen, yet the key
                // still counts as handled.
                if (UButton* row = Row(selected_))
                    row->click();
                break;
            default:
                return;
        }
        routed.Handled = true;
    });
    window_->OnOpened([this](UiWindow&) {
        // The view takes the focus first and Select then passes it to row 0; the other way round
        // the view would take it from the row.
        view_->setFocus();
        Select(0);
    });
    window_->OnClosed([this](UiWindow&, const std::any&) {
        // A window closed without a row click doesn't pass through the click handler, so open_ is
        // cleared here too.
        open_ = false;
        builder_.Styles().PruneDynamic("setting-choice.",
                                       {"setting-choice.root", "setting-choice.scroll"});
    });
}

// Defined here because the header only forward-declares DialogWindow, and unique_ptr needs the
// complete type to delete it.
SettingChoiceDialog::~SettingChoiceDialog() = default;

UButton* SettingChoiceDialog::MakeRow(size_t k) {
    const bool cancel = k == choices_.size();
    const std::string id = ids_.at(k);
    UButton* row = builder_.Button(
        id, cancel ? "Отмена" : choices_[k].Caption,
        [this, k, cancel, id] {
            // A row of a closing dialog, or one no longer the row under its id, does nothing.
            if (!open_ || !window_->isVisible() || Row(k) == nullptr)
                return;
            // Cleared before Close, so a second click arriving while the window closes stops at
            // the check above. Cancel sends an empty optional of the same type as a choice, so the
            // any holds one type either way.
            open_ = false;
            window_->Close(cancel ? std::any(std::optional<std::string>())
                                  : std::any(std::optional<std::string>(choices_[k].Key)));
        },
        std::nullopt, "button", !cancel && contentRows_ ? "contentRow" : "", 32);
    row->SetHeightValue(view_->Layout().RowHeight());
    // Focus gained by mouse or Tab also moves selected_, so the next arrow key goes on from that
    // row.
    new RowFocus(row, [this, k] { selected_ = k; });
    return row;
}

// Searches the buttons now under the canvas instead of keeping pointers, since the viewport builds
// rows on demand. Callers must expect null.
UButton* SettingChoiceDialog::Row(size_t k) const {
    if (k >= ids_.size())
        return nullptr;
    for (UButton* button : view_->Canvas()->findChildren<UButton*>())
        if (button->Descriptor().Id() == ids_[k])
            return button;
    return nullptr;
}

// Reveal comes first to bring the row into view. If its button still isn't there, the viewport is
// given the row's id in place of a direct setFocus.
void SettingChoiceDialog::Select(size_t row) {
    selected_ = row;
    view_->Reveal(int64_t(row));
    if (UButton* button = Row(row))
        button->setFocus();
    else
        view_->FocusOwner(ids_[row]);
}

// The window stays owned by this dialog and is only lent to the opened task, so the dialog must
// outlive the await.
Task<std::optional<std::string>> SettingChoiceDialog::Show(UiWindow& owner) {
    Task<std::optional<std::string>> shown =
        AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
    std::optional<std::string> chosen = co_await std::move(shown);
    co_return chosen;
}

Task<std::optional<std::string>> SettingChoiceDialog::Pick(UiBuilder& builder, UiWindow& owner,
                                                           std::string title,
                                                           std::vector<SettingChoice> choices,
                                                           bool contentRows) {
    // Lives in the coroutine frame, which keeps the window and the handlers that captured this
    // alive until the choice is made. The builder and the owner are references and must last as
    // long.
    SettingChoiceDialog dialog(builder, std::move(title), std::move(choices), contentRows);
    Task<std::optional<std::string>> shown = dialog.Show(owner);
    std::optional<std::string> chosen = co_await std::move(shown);
    co_return chosen;
}

// Each pair is key first, caption second. The vector came by value, so its strings can be moved
// out.
Task<std::optional<std::string>> PraloShell::PickSetting(
    UiWindow& owner, std::string title, std::vector<std::pair<std::string, std::string>> choices,
    bool contentRows) {
    std::vector<SettingChoice> rows;
    rows.reserve(choices.size());
    for (auto& [key, caption] : choices)
        rows.push_back(SettingChoice{std::move(key), std::move(caption)});
    return PickSetting(owner, std::move(title), std::move(rows), contentRows);
}

Task<std::optional<std::string>> PraloShell::PickSetting(UiWindow& owner, std::string title,
                                                         std::vector<SettingChoice> choices,
                                                         bool contentRows) {
    return SettingChoiceDialog::Pick(Builder(), owner, std::move(title), std::move(choices),
                                     contentRows);
}

}  // namespace daduz
