/*
 * Builds a popup with a search field above a list of option buttons and hands back the value of
 * the chosen one. The constructor checks the options, lays out the dialog and fills the list; a
 * change of the search text then rebuilds the rows through Fill, and OnKey works on the same rows.
 * Picking a row closes the window with its value, which Show returns to its awaiter. The handlers
 * capture the picker itself, so it must live as long as the dialog is in use.
 */
#include "app/commands/ValuePicker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <set>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/SearchListKeys.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

// The id depends on key and value, not on caption or position, so a row keeps its id however the
// list is filtered.
std::string ValuePicker::RowId(const std::string& key, const std::string& value) {
    return "author-choice.options." + Sha256::Hex(key + "|" + value).substr(0, 16);
}

ValuePicker::ValuePicker(UiBuilder& builder, std::string key, std::string title,
                         std::vector<Option> options, Empty empty)
    : builder_(builder), key_(std::move(key)), title_(std::move(title)),
      options_(std::move(options)) {
    // Row ids derive from the value, so a repeat would give two rows one id. Values "a", "b", "a"
    // throw at the third option; equal captions are allowed.
    std::set<std::string> values;
    for (const Option& option : options_)
        if (!values.insert(option.Value).second)
            throw InvalidDataError("Значение «" + option.Value + "» повторяется в списке выбора.");
    made_ = Dialogs::Create(builder.Context(), kId, title_, false, 480, 560);
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    // The cast yields null for another kind of dialog. Throwing here still frees the dialog,
    // because made_ is already a constructed member.
    if (!window_)
        throw std::logic_error("the choice popup needs the Qt dialog host");
    window_->SetMinimum(420, 0);
    InterfaceStyles& styles = builder.Styles();

    search_ = builder.Field("author-choice.search", "Поиск");
    search_->SetPlaceholder("Поиск");
    search_->setFixedHeight(28);

    list_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(list_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    frame_ = DesignKit::ListFrame(styles, list_);
    auto* framed = new QWidget;
    auto* frameLayout = new QVBoxLayout(framed);
    frameLayout->setContentsMargins(20, 0, 20, 16);
    frameLayout->addWidget(frame_);
    // The stretch takes the spare height, so a short list stays at the top instead of being pulled
    // apart.
    frameLayout->addStretch(1);

    empty_ = new QWidget;
    empty_->setObjectName("author-choice.empty");
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(20, 20, 20, 20);
    emptyLayout->setSpacing(2);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(DesignKit::EmptyIcon(styles, "empty-rows"), 0, Qt::AlignHCenter);
    emptyTitle_ = new TokenText(styles, "Text", "Ничего не найдено", 14);
    emptyTitle_->SetBold(true);
    emptyTitle_->SetCentred(true);
    emptyHint_ = new TokenText(styles, "TextMuted", "Измените запрос", 12);
    emptyHint_->SetCentred(true);
    emptyLayout->addWidget(emptyTitle_);
    emptyLayout->addWidget(emptyHint_);
    emptyLayout->addStretch(1);
    empty_->hide();
    // The caller's texts apply just when there were no options at all, and the search goes too,
    // having nothing to filter. A search that matches nothing keeps the default texts.
    if (options_.empty() && empty.Custom) {
        emptyTitle_->SetText(empty.Title);
        emptyHint_->SetText(empty.Hint);
        search_->hide();
    }

    auto* scroll = new UScroll(builder, "author-choice.scroll");
    scroll->setWidgetResizable(true);
    scroll->setWidget(framed);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QWidget* footer = BuildCancelFooter(builder, [this] { window_->Close(); });

    auto* body = new QWidget;
    QVBoxLayout* column =
        BuildSearchListColumn(*body, *search_, *scroll, *empty_, QMargins(20, 16, 20, 10));
    column->addWidget(DesignKit::Divider(styles, false));
    column->addWidget(footer);

    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(
        *window_, builder, kId, title_, builder.Panel("author-choice.root", title_, body, "body"),
        false));

    // Passing window_ as the context ends the connection when the window is destroyed.
    QObject::connect(search_, &UField::TextPropertyChanged, window_, [this] { Fill(); });
    window_->AddTunnelHandler([this](RoutedEvent& routed) { OnKey(routed); });
    Fill();
    // Must follow Fill so that the size hint counts the rows. The height is held between 200 and
    // 560: a hint of 120 gives 200, 340 stays, 900 gives 560.
    window_->resize(480, std::min(560, std::max(window_->sizeHint().height(), 200)));
}

QWidget* ValuePicker::ListFrame() const {
    return frame_;
}

ValuePicker::~ValuePicker() {
    *alive_ = false;
}

void ValuePicker::Fill() {
    // Gone at once: the new rows take the same ids. Text changes never come from a row.
    rows_.clear();
    // takeAt hands over the layout item but deleting it does not delete its widget, so both are
    // freed. Dividers go the same way as rows.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString query = search_->QText();
    for (const Option& option : options_) {
        // An empty query keeps every option. Otherwise the caption, not the value, must contain
        // the query in any letter case: "ED" keeps "Medium" and "Red" but drops "Blue".
        if (!query.isEmpty() &&
            !QString::fromStdString(option.Caption).contains(query, Qt::CaseInsensitive))
            continue;
        // Testing rows_ rather than the option's index avoids a leading divider when the first
        // options are filtered out; three rows get two dividers.
        if (!rows_.empty())
            rowsLayout_->addWidget(DesignKit::Divider(builder_.Styles(), false));
        const std::string value = option.Value;
        UButton* row = builder_.Button(RowId(key_, option.Value), option.Caption,
                                       [this, value] { Pick(value); }, std::nullopt, "row", "",
                                       32);
        row->setFocusPolicy(Qt::StrongFocus);
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
    empty_->setVisible(rows_.empty());
    frame_->setVisible(!rows_.empty());
}

void ValuePicker::Pick(const std::string& value) {
    // The value is copied into the optional before Close runs, since `value` refers to a string
    // held by the row's own click handler. The type matches the result that Show asks for.
    window_->Close(std::optional<std::string>(value));
}

void ValuePicker::OnKey(RoutedEvent& routed) {
    RouteSearchListKey(routed, *search_, rows_);
}

Task<std::optional<std::string>> ValuePicker::Show(UiWindow& owner) {
    QPointer<QtDialogWindow> window(window_);
    // Queued before the dialog opens and run from the event loop, when the field can be visible.
    // The window is tested first because search_ may not be touched once it is gone; a hidden
    // search field gets no focus.
    QTimer::singleShot(0, window_, [this, window] {
        if (window && search_->isVisible())
            search_->Editor()->setFocus();
    });
    co_return co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(
        *made_, owner);
}

Task<std::optional<std::string>> ValuePicker::Pick(UiBuilder& builder, UiWindow& owner,
                                                   std::string key, std::string title,
                                                   std::vector<Option> options, Empty empty) {
    // The picker lives in this coroutine's frame, so it stays alive until the awaited dialog
    // finishes. `builder` and `owner` are references and must be kept alive by the caller for that
    // long.
    ValuePicker picker(builder, std::move(key), std::move(title), std::move(options),
                       std::move(empty));
    Task<std::optional<std::string>> shown = picker.Show(owner);
    co_return co_await std::move(shown);
}

}  // namespace daduz
