/*
 * Builds the dialog that asks for a template's name and category, and turns its outcome into an
 * optional answer. Ask creates the window through Build, waits until it closes and drops a blank
 * name. Build lays out the controls and ties them to one shared Form: typing in the name field
 * runs Form::Check, which updates the banner and the save button, while the dropdown writes the
 * chosen category straight into the Form. The handlers keep a plain pointer to that Form, so it
 * has to live as long as the window does.
 */
#include "app/templates/ReadySaveDialog.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

#include "core/base/TextForms.h"
#include "templates/ReadyTemplates.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// The dialog's state between events. The widgets are held by QPointer because the window owns
// them, so a pointer turns null once its widget is destroyed.
struct Form {
    std::vector<JsonValue> Own;
    std::optional<std::string> DefaultTarget;
    std::string Category = "mine";
    QPointer<UField> Name;
    QPointer<TokenBox> Banner;
    QPointer<TokenText> BannerText;
    QPointer<UButton> Save;

    // Does nothing until both the name field and the save button are set, so Build makes its first
    // call after creating them. The banner's text, its visibility and the button's caption and
    // enabled state all come from one ReadySave::Checked result, which keeps them in step.
    void Check() {
        if (!Name || !Save)
            return;
        const ReadySave::Check check = ReadySave::Checked(Own, Name->Text(), DefaultTarget);
        if (BannerText)
            BannerText->SetText(check.Banner);
        if (Banner)
            Banner->setVisible(check.BannerShown);
        Save->SetDaduz(check.Button);
        Save->setEnabled(check.Enabled);
    }
};

QWidget* CaptionRow(UiBuilder& builder, const std::string& caption, QWidget* value) {
    auto* row = new QWidget;
    row->setFixedHeight(28);
    auto* grid = new QtGridLayout("100,*", "*", row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->Add(new TokenText(builder.Styles(), "TextMuted", caption, 13), 0, 0, 1, 1,
              LayoutCell{{}, Qt::AlignVCenter});
    grid->Add(value, 0, 1);
    return row;
}

// The order of the members matters: they are destroyed in reverse, so Window goes first and its
// handlers, which use the Form by plain pointer, are gone before State releases it.
struct Made {
    std::shared_ptr<Form> State;
    std::unique_ptr<DialogWindow> Window;
};

Made Build(UiBuilder& builder, std::string initialName, std::vector<JsonValue> own,
           const std::vector<JsonValue>& categories, std::optional<std::string> defaultTarget) {
    std::unique_ptr<DialogWindow> made = Dialogs::Create(
        builder.Context(), ReadySaveDialog::kId, ReadySaveDialog::kTitle, false, 460, 240);
    // The layout and the Close calls below need the Qt window class, so another kind of window is
    // a programming error and throws.
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the save dialog needs the toolkit's windows");
    auto form = std::make_shared<Form>();
    form->Own = std::move(own);
    form->DefaultTarget = std::move(defaultTarget);
    Form* f = form.get();

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(10);
    UField* name = builder.Field("ready-save.value", "Название", initialName);
    name->setFixedHeight(28);
    form->Name = name;
    stack->addWidget(CaptionRow(builder, "Название", name));
    KitRules::Options options{{"mine", "Мои шаблоны"}};
    for (const JsonValue& category : categories)
        options.emplace_back(ReadyTemplates::Id(category), ReadyTemplates::ShownName(category));
    UButton* dropdown = WindowKit::Dropdown(builder, "ready-save.category", options, "mine",
                                            [f](const std::string& chosen) { f->Category = chosen; },
                                            200);
    dropdown->setSizePolicy(QSizePolicy::Expanding, dropdown->sizePolicy().verticalPolicy());
    stack->addWidget(CaptionRow(builder, "Категория", dropdown));
    auto* note = new TokenText(builder.Styles(), "TextMuted", ReadySave::kNote, 12);
    note->SetWrap(true);
    stack->addWidget(note);
    TokenBox* banner = DesignKit::Banner(builder.Styles(), false,
                                         "Шаблон с таким названием уже есть. Заменить его?");
    // A hidden banner keeps its room, so showing it while the user types does not shift the
    // layout, and the size hint taken at the end already counts it.
    QSizePolicy keep = banner->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    banner->setSizePolicy(keep);
    form->Banner = banner;
    form->BannerText = banner->findChild<TokenText*>();
    stack->addWidget(banner);
    stack->addStretch(1);

    QPointer<QtDialogWindow> guard(window);
    UButton* save = builder.Button(
        "ready-save.save", "Сохранить",
        [guard, f] {
            if (guard && f->Name)
                guard->Close(std::optional<ReadySaveDialog::Answer>(
                    ReadySaveDialog::Answer{f->Name->Text(), f->Category}));
        },
        std::nullopt, "button", "primary", 32);
    save->SetPrimaryAction(true);
    QtWindow::MarkDefault(*save, true);
    form->Save = save;
    UButton* cancel = builder.Button(
        "ready-save.cancel", "Отмена",
        [guard] {
            if (guard)
                guard->Close();
        },
        std::nullopt, "button", "productDialogSecondary", 32);
    // The name field is also the context object, so the connection ends when the field is
    // destroyed.
    QObject::connect(name, &UField::TextPropertyChanged, name,
                     EventGuard::Wrap("ready save name", [f](const QString&) { f->Check(); }));
    // The first check covers the initial name, which was set before the handler was connected.
    f->Check();

    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(content, 1);
    rows->addWidget(DesignKit::Divider(builder.Styles(), false));
    rows->addWidget(DesignKit::Footer(nullptr, cancel, save));
    UPanel* root = builder.Panel("ready-save.root", ReadySaveDialog::kTitle, column, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(
        DataWindowChrome::Wrap(*window, builder, ReadySaveDialog::kId, ReadySaveDialog::kTitle, root, false));
    // Height follows the content but never falls below 240: a hint of 290 gives 290, a hint of 200
    // gives 240.
    window->resize(460, std::max(240, column->sizeHint().height()));
    QPointer<UField> focus(name);
    window->OnOpened([focus](UiWindow&) {
        // The zero timer puts the focus off until control is back in the event loop, after the
        // opening handlers have run.
        QTimer::singleShot(0, focus.data(), [focus] {
            if (focus)
                focus->FocusAndSelect();
        });
    });
    return Made{form, std::move(made)};
}

}  // namespace

Task<std::optional<ReadySaveDialog::Answer>> ReadySaveDialog::Ask(
    UiBuilder& builder, UiWindow& owner, std::string initialName, std::vector<JsonValue> own,
    std::vector<JsonValue> categories, std::optional<std::string> defaultTarget) {
    Made made = Build(builder, std::move(initialName), std::move(own), categories,
                      std::move(defaultTarget));
    std::optional<Answer> answer =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<Answer>>(*made.Window, owner);
    // A name of spaces counts as no answer. Otherwise the name is returned as typed: " A " passes
    // the test and keeps its spaces.
    if (!answer || TextForms::TrimWhiteSpace(answer->Name).empty())
        co_return std::nullopt;
    co_return answer;
}

}  // namespace daduz
