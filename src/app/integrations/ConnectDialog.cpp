/*
 * Runs the dialog that connects a marketplace account by key, changes a stored connection or
 * removes it. Run repeats ConnectOnce, one dialog per connector, until a dialog closes without
 * naming a next service. Each dialog's state sits in one shared Pass: Build makes the widgets,
 * whose handlers hold the Pass weakly, while a running coroutine holds it strongly. Control goes
 * from Check, which records the account and the keys it answered for, to SaveKeys, which writes
 * only if those keys still match the dialog. Any edit runs Pass::Clear, which discards that result
 * and disables the save button until the next successful check.
 */
#include "app/integrations/ConnectDialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <optional>
#include <stdexcept>

#include "core/base/TextForms.h"
#include "core/culture/DateTimeOffset.h"
#include "integrations/base/IntegrationLoads.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/registry/Integrations.h"
#include "integrations/registry/IntegrationsView.h"
#include "marking/HonestSignConnector.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

constexpr const char* kId = "integration-connect";

// takeAt hands each item to the caller, so the item is deleted here, while its widget is a
// separate object and goes through deleteLater. The deferred deletion lets a widget whose handler
// is still running finish first. Only widgets directly in the layout are handled: the child
// widgets of a row go with the row.
void ClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void Sized(UButton* button) {
    button->SetBaseHeight(28);
    button->SetHeightValue(28);
    button->setMinimumWidth(88);
}

// One pass of the dialog, for one connector.
struct Pass {
    // Shared, because a step still waiting on a request may keep this pass alive after Run has
    // moved on to another connector or finished.
    std::shared_ptr<ConnectOwner> Owner;
    std::shared_ptr<IntegrationConnector> Connector;
    // Empty for a new connection, and also for a stored one whose keys could not be read; the
    // dialog then shows blank fields.
    std::optional<IntegrationKeys> Saved;
    // True when the status store has no entry for the connector's key. It decides the title, the
    // service selector, the load boxes, the disconnect button and whether SaveKeys writes the
    // loads.
    bool New = true;
    bool NotMarking = true;
    // Set only by the service selector, just before it closes the window. Null after any other
    // close, which ends the loop in Run.
    std::shared_ptr<IntegrationConnector> Next;
    // Owns the window, and through it the widgets. The pointers below are QPointer, so they turn
    // null when their widget is destroyed.
    std::unique_ptr<DialogWindow> Made;
    QPointer<QtDialogWindow> Window;
    std::stop_source Cancel;
    // Text fields by key. A field with a list of options is kept in Choices instead, so no key is
    // in both maps.
    std::map<std::string, QPointer<UField>> Fields;
    std::map<std::string, std::string> Choices;
    // Number of the current dialog contents, raised by Clear. Check remembers it before waiting
    // and drops its answer if it has moved.
    uint64_t Generation = 0;
    // Account and Verified are set together by a successful Check and reset together by Clear;
    // SaveKeys needs both.
    std::optional<IntegrationAccount> Account;
    std::optional<IntegrationKeys> Verified;
    // Key of the option picked from the checked account, such as a shop. It is no part of Keys(),
    // so changing it does not call for a new check.
    std::string Chosen;
    IntegrationLoad Load;
    QPointer<QVBoxLayout> Result;
    QPointer<QWidget> ResultHost;
    QPointer<QVBoxLayout> Choice;
    QPointer<QWidget> ChoiceHost;
    QPointer<UButton> Save;

    bool Open() const { return Window && !Window->HasClosed(); }
    UiBuilder& Builder() const { return *Owner->Builder; }

    // Replaces whatever the result area shows. An empty text hides the area, an empty tone gives a
    // muted line, "ok" a success note, and any other tone an error note.
    void ShowResult(const std::string& text, const std::string& tone) {
        if (!Result)
            return;
        ClearLayout(Result);
        ResultHost->setVisible(!text.empty());
        if (text.empty())
            return;
        UiBuilder& builder = Builder();
        if (tone.empty()) {
            UDaduz* muted = builder.Daduz("integration-connect.result.text", text, "secondary");
            Result->addWidget(muted);
            return;
        }
        auto* note = new FieldNote(builder.Styles());
        note->setObjectName("integration-connect.result.note");
        if (tone == "ok")
            note->Ok(text);
        else
            note->Error(text);
        Result->addWidget(note);
    }

    // Runs on every edit and at the start of Check. Raising Generation turns away an answer still
    // on its way: a check begun at generation 5 finds 6 after one edit and shows nothing.
    void Clear() {
        ++Generation;
        Account.reset();
        Verified.reset();
        Chosen.clear();
        // Choice and Save are null until Build has made them, and Build connects the field
        // handlers earlier than that.
        if (Choice) {
            ClearLayout(Choice);
            ChoiceHost->hide();
        }
        ShowResult("", "");
        if (Save)
            Save->setEnabled(false);
    }

    // The values in the dialog: typed text, else the stored secret behind an empty field.
    IntegrationKeys Keys() const {
        std::map<std::string, std::string> values;
        for (const IntegrationField& field : Connector->Fields()) {
            const auto box = Fields.find(field.Key);
            // Fields with options have no entry here; their values come from Choices below.
            if (box == Fields.end() || !box->second)
                continue;
            std::string text = box->second->Text();
            // A stored secret is not put into its box, so an empty box means "unchanged". With
            // "abc" stored, an empty box yields "abc" and a typed "xyz" yields "xyz"; emptying the
            // box therefore does not erase the secret. A field that is not secret yields exactly
            // what it shows, even when that is empty.
            if (text.empty() && field.Secret && Saved && !(*Saved)[field.Key].empty())
                text = Saved->Values().at(field.Key);
            values[field.Key] = text;
        }
        for (const auto& [key, option] : Choices)
            values[key] = option;
        return IntegrationKeys(std::move(values));
    }

    void ShowAccount(const IntegrationAccount& account) {
        ClearLayout(Result);
        ResultHost->show();
        UiBuilder& builder = Builder();
        for (const std::string& line : IntegrationsView::AccountNotes(account)) {
            auto* note = new FieldNote(builder.Styles());
            note->setObjectName("integration-connect.result.note");
            note->Ok(line);
            Result->addWidget(note);
        }
        const std::string until = IntegrationsView::ValidUntil(account);
        if (!until.empty())
            Result->addWidget(builder.Daduz("integration-connect.result.until", until, "secondary"));
    }

    // Offers the choice that came with the account, if it has any options. Otherwise Chosen stays
    // empty, as Clear left it at the start of the check.
    void ShowChoice(const IntegrationAccount& account, const std::weak_ptr<Pass>& weak) {
        ClearLayout(Choice);
        ChoiceHost->hide();
        if (!account.Choice || !account.Choice->Options || account.Choice->Options->empty())
            return;
        const IntegrationChoice& choice = *account.Choice;
        // Chosen is set before any widget exists, so a single option shown as plain text, or a
        // list the user leaves alone, still gives SaveKeys a value.
        Chosen = IntegrationsView::ChosenOption(choice.Options, Saved ? (*Saved)[choice.Key] : "");
        UiBuilder& builder = Builder();
        auto* row = new QWidget;
        // The 150 px column matches the captions of LabelledRow, so this row lines up with the
        // fields above it.
        auto* grid = new QtGridLayout("150,*", "Auto", row);
        grid->setContentsMargins(0, 4, 0, 0);
        row->setMinimumHeight(28);
        // An id of its own: made after the dialog is shown, an unnamed caption met the
        // field captions' and was refused, and the choice never appeared.
        grid->Add(builder.Daduz("integration-connect.choice." + choice.Key + ".caption",
                                IntegrationsView::Plain(choice.Title), "secondary"),
                  0, 0, 1, 1,
                  LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
        if (choice.Options->size() == 1) {
            grid->Add(builder.Daduz("integration-connect.choice." + choice.Key + ".only",
                                    IntegrationsView::Plain(choice.Options->front().second)),
                      0, 1, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
        } else {
            WindowKit::Options options;
            for (const IntegrationOption& option : *choice.Options)
                options.emplace_back(option.first, IntegrationsView::Plain(option.second));
            // The handler holds the pass weakly: the pass owns the window and the window this
            // button, so a strong pointer would close a ring and none of them would be freed.
            UButton* drop = WindowKit::Dropdown(
                builder, "integration-connect.choice." + choice.Key, options, Chosen,
                [weak](const std::string& key) {
                    // The check stays valid: the shop is a choice within the same keys.
                    if (auto pass = weak.lock())
                        pass->Chosen = key;
                },
                200);
            grid->Add(drop, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
        }
        Choice->addWidget(row);
        ChoiceHost->show();
    }
};

Task<std::optional<IntegrationKeys>> LoadSaved(std::string key) {
    try {
        Task<std::optional<IntegrationKeys>> loading = IntegrationSecrets::Load(std::move(key));
        co_return co_await std::move(loading);
    } catch (const IntegrationProblem&) {
        co_return std::nullopt;  // keys that cannot be read count as absent
    }
}

// Asks the service about the keys in the dialog and, if they are accepted, shows the account and
// enables saving. Everything the answer is compared with is taken before the first wait, as the
// user can go on editing meanwhile.
Task<void> Check(std::shared_ptr<Pass> pass) {
    pass->Clear();
    pass->ShowResult("Проверка", "");
    // Read after Clear has raised it; a number taken earlier would make this check reject its own
    // answer. A second check raises it again, so only the latest one can show a result.
    const uint64_t generation = pass->Generation;
    const IntegrationKeys asked = pass->Keys();
    const std::stop_token stop = pass->Cancel.get_token();
    try {
        Task<std::optional<IntegrationKeys>> loading = LoadSaved(pass->Connector->Key());
        const std::optional<IntegrationKeys> stored = co_await std::move(loading);
        const IntegrationKeys checked = IntegrationsView::WithKnownShop(
            *pass->Connector, asked, stored, pass->Owner->Store.Read());
        Task<IntegrationAccount> checking = pass->Connector->Check(checked, stop);
        IntegrationAccount account = co_await std::move(checking);
        // The window may have closed during the wait, taking the widgets used below with it.
        if (!pass->Open() || stop.stop_requested())
            co_return;
        if (generation != pass->Generation || !IntegrationsView::SameKeys(*pass->Connector, asked, pass->Keys()))
            co_return;  // an answer to keys since edited
        pass->Account = account;
        // Keeps the dialog's own values, not `checked`, which WithKnownShop may have changed:
        // SaveKeys compares this with a fresh Keys().
        pass->Verified = asked;
        pass->ShowAccount(account);
        pass->ShowChoice(account, pass);
        pass->Save->setEnabled(true);
    } catch (const OperationCancelled&) {
    } catch (const IntegrationProblem& problem) {
        if (pass->Open() && !stop.stop_requested() && generation == pass->Generation)
            pass->ShowResult(IntegrationsView::PlainLines(problem.what()), "error");
    }
}

// Stores the checked keys, then the connection's status. It refuses keys that differ from the
// checked ones and an account that another connection of the same service already uses.
Task<void> SaveKeys(std::shared_ptr<Pass> pass) {
    if (!pass->Account || !pass->Verified ||
        !IntegrationsView::SameKeys(*pass->Connector, *pass->Verified, pass->Keys())) {
        pass->Clear();
        co_return;
    }
    // Copies, because an edit during the waits below runs Clear, which resets Account, Verified
    // and Chosen.
    const IntegrationAccount account = *pass->Account;
    const IntegrationKeys toSave = IntegrationsView::KeysToSave(*pass->Verified, account, pass->Chosen);
    const IntegrationKeys typed = pass->Keys();
    const auto statuses = pass->Owner->Store.Read();
    const auto base = Integrations::Base(pass->Connector);
    for (const auto& other : Integrations::Connections(statuses)) {
        // Only other connections with the same base can be duplicates. The connector's own entry
        // is skipped, or saving an existing connection again would be compared with itself.
        if (other->Key() == pass->Connector->Key() || Integrations::Base(other) != base)
            continue;
        const auto status = statuses.find(other->Key());
        if (status == statuses.end())
            continue;
        Task<std::optional<IntegrationKeys>> loading = LoadSaved(other->Key());
        const std::optional<IntegrationKeys> theirs = co_await std::move(loading);
        // A connection whose keys are absent or unreadable cannot be compared, so it does not
        // block the save.
        if (!theirs || !IntegrationsView::AlreadyConnected(*pass->Connector, *theirs, typed, account, toSave))
            continue;
        pass->ShowResult(IntegrationsView::DuplicateText(status->second.Shop, other->Title()), "error");
        co_return;
    }
    try {
        // The keys go first, and a failure returns before the status is written. Since a status
        // entry is what makes a connector count as connected, a failed save leaves a new one
        // unconnected.
        Task<void> saving = IntegrationSecrets::Save(pass->Connector->Key(), toSave);
        co_await std::move(saving);
    } catch (const IntegrationProblem& problem) {
        pass->ShowResult(IntegrationsView::PlainLines(problem.what()), "error");
        co_return;
    }
    IntegrationStatus status;
    status.Shop = account.ShopFor(toSave);
    status.Inn = account.Inn;
    status.ExpiresAt = account.ExpiresAt;
    status.Test = account.Test;
    status.CheckedAt = DateTimeOffset::Now();
    pass->Owner->Store.Write(pass->Connector->Key(), status);
    // The same condition under which Build shows the two load boxes; in other cases the user had
    // no way to change them here.
    if (pass->New && pass->NotMarking)
        IntegrationLoads::Write(pass->Connector->Key(), pass->Load);
    pass->Owner->ForgetProblem(pass->Connector->Key());
    if (pass->Open())
        pass->Window->Close();
}

Task<void> Disconnect(std::shared_ptr<Pass> pass) {
    Task<bool> asking = Dialogs::Confirm(
        FlowContext{}, pass->Builder().Context(), *pass->Window, "integration-connect.disconnect.confirm",
        "Отключить " + IntegrationsView::Plain(pass->Connector->Title()) +
            "?\nКлюч будет удалён с этого компьютера. В кабинете продавца он останется.",
        "Отключить", true, std::nullopt);
    if (!co_await std::move(asking))
        co_return;
    // The keys go before the status, so if the deletion throws, the status entry stays and the
    // dialog still treats the connector as connected.
    Task<void> deleting = IntegrationSecrets::Delete(pass->Connector->Key());
    co_await std::move(deleting);
    pass->Owner->Store.Write(pass->Connector->Key(), std::nullopt);
    pass->Owner->ForgetProblem(pass->Connector->Key());
    if (pass->Open())
        pass->Window->Close();
}

// Fills in values the connector can propose. It runs beside the open dialog, so each box is looked
// at only when the answer arrives: one that holds more than white space by then keeps its text.
Task<void> Suggest(std::shared_ptr<Pass> pass) {
    const std::stop_token stop = pass->Cancel.get_token();
    try {
        Task<std::map<std::string, std::string>> asking = pass->Connector->Suggestions(stop);
        const std::map<std::string, std::string> suggested = co_await std::move(asking);
        if (!pass->Open() || stop.stop_requested())
            co_return;
        for (const auto& [key, value] : suggested) {
            const auto box = pass->Fields.find(key);
            if (box != pass->Fields.end() && box->second &&
                TextForms::TrimWhiteSpace(box->second->Text()).empty())
                box->second->SetText(value);
        }
    } catch (const OperationCancelled&) {
    } catch (const IntegrationProblem& problem) {
        if (pass->Open())
            pass->ShowResult(IntegrationsView::PlainLines(problem.what()), "error");
    }
}

// Turns a step into a button action. The action holds the pass weakly, but the step receives a
// strong pointer, which keeps the pass and its window in existence until the step ends. With the
// pass gone or the window closed, the action is a task that finishes at once.
UiBuilder::AsyncAction Step(std::weak_ptr<Pass> weak, Task<void> (*step)(std::shared_ptr<Pass>)) {
    return [weak, step]() -> Task<void> {
        if (auto pass = weak.lock(); pass && pass->Open())
            return step(std::move(pass));
        return []() -> Task<void> { co_return; }();
    };
}

// The caption in a 150 px column beside the control and its hint. Both wrap, and the row is
// a box layout, not a grid, as the grid sizes its rows by one-line hints: a caption or
// hint longer than its column then takes the lines it needs.
QWidget* LabelledRow(UiBuilder& builder, const std::string& title, QWidget* control, const std::string& hint) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    UDaduz* label = builder.Daduz("", title, "secondary");
    label->setContentsMargins(0, 6, 8, 0);
    label->setFixedWidth(150);
    label->SetWrapping(false);
    line->addWidget(label, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* cell = new QWidget;
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(control);
    // Without a hint no widget is added, so the cell is just as tall as its control.
    if (!hint.empty()) {
        UDaduz* note = builder.Daduz("", hint, "secondary");
        note->SetWrapping(false);
        stack->addWidget(note);
    }
    line->addWidget(cell, 1);
    return row;
}

// Fills the pass with a window and its widgets but does not show it. Handlers capture `weak`,
// because the window they live in belongs to the pass.
void Build(const std::shared_ptr<Pass>& pass) {
    UiBuilder& builder = pass->Builder();
    const std::string title = IntegrationsView::DialogTitle(pass->New, pass->Connector->Title());
    pass->Made = Dialogs::Create(builder.Context(), kId, title, false, 640, 520);
    // The layout, the footer and the close handler below need the Qt window itself, so any other
    // kind of window ends the build here.
    auto* window = dynamic_cast<QtDialogWindow*>(pass->Made.get());
    if (!window)
        throw std::logic_error("the connect dialog needs the toolkit's windows");
    window->SetCanMinimize(false);
    window->SetCanMaximize(false);
    pass->Window = window;
    std::weak_ptr<Pass> weak = pass;

    auto* main = new QWidget;
    auto* rows = new QVBoxLayout(main);
    rows->setContentsMargins(20, 16, 16, 16);
    rows->setSpacing(8);

    if (pass->New) {
        WindowKit::Options services;
        for (const auto& connector : Integrations::All())
            services.emplace_back(connector->Key(), connector->Title());
        // The list offers services, so the mark goes to the base's key: a further connection of
        // the same service has a key of its own.
        const std::string selected = Integrations::Base(pass->Connector)->Key();
        TokenBox* selector = WindowKit::Segmented(
            builder, "integration-connect.service", services, selected,
            [weak, selected](const std::string& key) {
                auto alive = weak.lock();
                if (!alive || key == selected || !alive->Open())
                    return;
                // Next must be set before Close, as ConnectOnce returns it once the dialog has
                // ended. The stop request ends a check or suggestion still running for the old
                // service.
                alive->Next = Integrations::Find(key);
                alive->Cancel.request_stop();
                alive->Window->Close();
            });
        rows->addWidget(LabelledRow(builder, "Площадка", selector, ""));
    }

    for (const IntegrationField& field : pass->Connector->Fields()) {
        const std::string saved = pass->Saved ? (*pass->Saved)[field.Key] : "";
        if (field.Options && !field.Options->empty()) {
            const std::string chosen = IntegrationsView::ChosenOption(field.Options, saved);
            // Recorded at once, so that Keys() has a value even if the user never opens the list.
            pass->Choices[field.Key] = chosen;
            WindowKit::Options options(field.Options->begin(), field.Options->end());
            UButton* drop = WindowKit::Dropdown(
                builder, "integration-connect.choice." + field.Key, options, chosen,
                [weak, key = field.Key](const std::string& option) {
                    if (auto alive = weak.lock()) {
                        alive->Choices[key] = option;
                        alive->Clear();
                    }
                },
                260);
            drop->setFixedWidth(260);
            rows->addWidget(LabelledRow(builder, field.Title, drop, field.Hint));
            continue;
        }
        UField* box = builder.Field("integration-connect.field." + field.Key, field.Title);
        box->setFixedHeight(28);
        if (field.Secret) {
            // The stored secret is not shown; the placeholder tells that one exists, and Keys()
            // supplies it while the box stays empty.
            box->ChangeLook([](UField::Look& look) { look.Password = true; });
            if (!saved.empty())
                box->SetPlaceholder("Ключ сохранён");
        } else {
            box->SetText(saved);
        }
        // Connected after the stored text is set, so filling the box does not count as an edit.
        // With the box as context, the connection ends together with it.
        QObject::connect(box, &UField::TextPropertyChanged, box, [weak](const QString&) {
            if (auto alive = weak.lock())
                alive->Clear();
        });
        pass->Fields[field.Key] = box;
        rows->addWidget(LabelledRow(builder, field.Title, box, field.Hint));
    }

    UDaduz* help = builder.Daduz("integration-connect.help", "Где взять ключ: " + pass->Connector->KeyHelp(), "secondary");
    help->setContentsMargins(150, 0, 0, 0);
    help->SetWrapping(false);
    rows->addWidget(help);

    auto* checkRow = new QWidget;
    auto* checkLine = new QHBoxLayout(checkRow);
    checkLine->setContentsMargins(150, 4, 0, 0);
    checkLine->setSpacing(12);
    UButton* check = builder.Async("integration-connect.check", "Проверить ключ", Step(weak, &Check),
                                   std::nullopt, "productDialogSecondary");
    Sized(check);
    checkLine->addWidget(check);
    if (!pass->Connector->KeyDetails().empty()) {
        const std::string details = pass->Connector->KeyDetails();
        UButton* more = builder.Async("integration-connect.help.more", "Подробнее о ключе",
                                      [weak, details]() -> Task<void> {
                                          // The strong pointer is held across the wait, so the
                                          // window that the message belongs to is not destroyed
                                          // under it.
                                          auto alive = weak.lock();
                                          if (!alive || !alive->Open())
                                              co_return;
                                          Task<void> shown = Dialogs::Message(
                                              FlowContext{}, alive->Builder().Context(), *alive->Window,
                                              details, std::nullopt, "Понятно");
                                          co_await std::move(shown);
                                      },
                                      std::nullopt, "link");
        checkLine->addWidget(more);
    }
    checkLine->addStretch(1);
    rows->addWidget(checkRow);

    pass->ResultHost = new QWidget;
    pass->Result = new QVBoxLayout(pass->ResultHost);
    pass->Result->setContentsMargins(150, 0, 0, 0);
    pass->Result->setSpacing(4);
    pass->ResultHost->hide();
    rows->addWidget(pass->ResultHost);
    pass->ChoiceHost = new QWidget;
    pass->Choice = new QVBoxLayout(pass->ChoiceHost);
    pass->Choice->setContentsMargins(0, 0, 0, 0);
    pass->ChoiceHost->hide();
    rows->addWidget(pass->ChoiceHost);

    pass->Load = IntegrationLoads::Read(pass->Connector->Key());
    if (pass->New && pass->NotMarking) {
        auto* loads = new QWidget;
        auto* line = new QHBoxLayout(loads);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(16);
        // The handler gets no state and flips the pass's own flag, so box and flag agree only
        // because both start from the same Load value.
        UButton* products = WindowKit::Check(builder, "integration-connect.loads.products", "Товары",
                                             pass->Load.Products, [weak] {
                                                 if (auto alive = weak.lock())
                                                     alive->Load.Products = !alive->Load.Products;
                                             });
        products->setToolTip("Товары кабинета появятся в «Данных» этикетки");
        UButton* shipments = WindowKit::Check(builder, "integration-connect.loads.shipments",
                                              "Этикетки отправлений", pass->Load.Shipments, [weak] {
                                                  if (auto alive = weak.lock())
                                                      alive->Load.Shipments = !alive->Load.Shipments;
                                              });
        shipments->setToolTip("Этикетки отправлений кабинета появятся на экране «Печать»");
        line->addWidget(products);
        line->addWidget(shipments);
        line->addStretch(1);
        rows->addWidget(LabelledRow(builder, "Что загружать", loads, ""));
    }
    UDaduz* note = builder.Daduz("integration-connect.note",
                                 "Доступ только для чтения. Ключ хранится только на этом компьютере.", "secondary");
    note->setContentsMargins(0, 8, 0, 0);
    rows->addWidget(note);
    rows->addStretch(1);

    QPointer<QtDialogWindow> guard(window);
    // Stays null for a new connection, which has nothing to disconnect; the footer is then given a
    // null button.
    UButton* disconnect = nullptr;
    if (!pass->New) {
        disconnect = builder.Async("integration-connect.disconnect", "Отключить", Step(weak, &Disconnect),
                                   std::nullopt, "productDialogSecondary");
        Sized(disconnect);
    }
    UButton* cancel = builder.Button(
        "integration-connect.cancel", "Отмена",
        [guard] {
            if (guard)
                guard->Close();
        },
        std::nullopt, "button", "productDialogSecondary", 28);
    Sized(cancel);
    pass->Save = builder.Async("integration-connect.save", pass->New ? "Подключить" : "Сохранить",
                               Step(weak, &SaveKeys), std::nullopt, "primary");
    Sized(pass->Save);
    pass->Save->SetPrimaryAction(true);
    QtWindow::MarkDefault(*pass->Save, true);
    // Disabled for a stored connection too: only a successful Check enables it, so even unchanged
    // keys are checked again before saving.
    pass->Save->setEnabled(false);
    std::vector<QWidget*> same{cancel, pass->Save};
    if (disconnect)
        same.push_back(disconnect);
    DesignKit::SameWidth(same);

    auto* scroll = new QScrollArea;
    scroll->setObjectName("integration-connect.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(main);
    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(scroll, 1);
    cl->addWidget(DesignKit::Divider(builder.Styles(), false));
    cl->addWidget(DesignKit::Footer(disconnect, cancel, pass->Save));
    UPanel* root = builder.Panel("integration-connect.root", "Подключение", column, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);
    // The height follows the content between 520 and 720: a hint of 480 gives 520, 600 stays 600,
    // and 900 gives 720. What does not fit scrolls, while the footer stays in view outside the
    // scroll area.
    window->setFixedSize(640, std::min(720, std::max(520, window->sizeHint().height())));
    window->OnClosed([weak](UiWindow&, const std::any&) {
        if (auto alive = weak.lock())
            alive->Cancel.request_stop();
    });
}

// Shows one dialog and returns the connector to go on with, or null. Each call makes a new Pass,
// so nothing typed for one service carries over to the next.
Task<std::shared_ptr<IntegrationConnector>> ConnectOnce(std::shared_ptr<ConnectOwner> owner,
                                                        std::shared_ptr<IntegrationConnector> connector) {
    auto pass = std::make_shared<Pass>();
    pass->Owner = owner;
    pass->Connector = std::move(connector);
    const auto statuses = owner->Store.Read();
    pass->New = statuses.count(pass->Connector->Key()) == 0;
    // Looks at the base, so a further connection of the marking service is recognised as well.
    // Such connections get no load boxes.
    pass->NotMarking =
        dynamic_cast<HonestSignConnector*>(Integrations::Base(pass->Connector).get()) == nullptr;
    if (!pass->New) {
        Task<std::optional<IntegrationKeys>> loading = LoadSaved(pass->Connector->Key());
        pass->Saved = co_await std::move(loading);
    }
    Build(pass);
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*pass->Made, *owner->Window);
    // Not awaited, so slow suggestions do not hold up the dialog. The task has its own pointer to
    // the pass.
    Start(Suggest(pass));
    co_await std::move(shown);
    // Repeats the request of the close handler, which has no further effect if it was already
    // made, and covers an end of the wait without that handler.
    pass->Cancel.request_stop();
    co_return pass->Next;
}

}  // namespace

// Choosing another service closes the dialog and opens a new one: starting at A and picking B
// makes ConnectOnce return B, and closing B's dialog returns null, which ends the loop. The owner
// is moved into shared storage, as unfinished steps may still use it.
Task<void> ConnectDialog::Run(ConnectOwner owner, std::shared_ptr<IntegrationConnector> connector) {
    auto shared = std::make_shared<ConnectOwner>(std::move(owner));
    while (connector) {
        Task<std::shared_ptr<IntegrationConnector>> pass = ConnectOnce(shared, connector);
        std::shared_ptr<IntegrationConnector> next = co_await std::move(pass);
        // Fresh is optional; when set, it may put another connector in place of the chosen one,
        // and a null from it ends the loop as well.
        connector = next && shared->Fresh ? shared->Fresh(next) : next;
    }
}

}  // namespace daduz
