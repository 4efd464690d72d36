/*
 * Runs the window that lists the integration connections with their state, checks their stored
 * keys and opens the dialogs for connecting and for marking codes. Everything shown is rebuilt
 * from scratch by Fill, which reads the status store and the remembered problems, so an action
 * changes that data and then calls Fill instead of touching single controls. Long work goes
 * through Run, which lets one job in at a time, shows a spinner and sorts out failures. Coroutines
 * hold the shared State while the controls' callbacks hold it weakly, and code that resumes after
 * a wait tests Visible and Owner before it uses the window again.
 */
#include "app/integrations/IntegrationsWindow.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

#include "app/integrations/ConnectDialog.h"
#include "app/integrations/ShipmentsTab.h"
#include "app/marking/HonestOrderWindows.h"
#include "app/shell/AppFaults.h"
#include "codes/CodeShortageError.h"
#include "core/base/Errors.h"
#include "core/culture/DateTimeOffset.h"
#include "integrations/base/CabinetConnector.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/registry/Integrations.h"
#include "integrations/registry/IntegrationsView.h"
#include "marking/HonestSignConnector.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/BusySpinner.h"
#include "ui/qt/controls/ListColumnRows.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

// Held through a shared_ptr so that a coroutine still waiting when the IntegrationsWindow is
// destroyed keeps valid data. The object itself is reached through Owner, which is null from then
// on.
struct IntegrationsWindow::State {
    UiBuilder* Builder = nullptr;
    IntegrationStatusStore Store{""};
    Shortage ShortageReport;
    std::unique_ptr<DialogWindow> Made;
    // Does not own: Made does. The QPointer turns null when the window is deleted, which Visible
    // relies on.
    QPointer<QtDialogWindow> Window;
    // Message of the last failed check by connection key. It is kept in memory and not in the
    // store; a successful Recheck or a ForgetProblem removes the entry.
    std::map<std::string, std::string> Problems;
    // Cancels running work when the window closes. A stop request cannot be taken back, so after
    // the first close every token from here is already stopped and Run stays silent about
    // failures.
    std::stop_source Closing;
    // Set and cleared by Run alone. The services view draws its row, banner and footer buttons
    // disabled while it is true, so a change shows only after a Fill.
    bool Busy = false;
    std::string BusyText;
    QPointer<QVBoxLayout> List;
    QPointer<QHBoxLayout> Footer;
    QPointer<QWidget> ServicesNote;
    // The services' column set of the last fill, kept by its header row.
    QPointer<QWidget> ColumnsHead;
    // A plain pointer that is good only as long as the header row lives, so ServiceRow tests
    // ColumnsHead before using it.
    ListColumnRows* Columns = nullptr;
    // Null once the IntegrationsWindow is destroyed, though State may live on in a waiting
    // coroutine.
    IntegrationsWindow* Owner = nullptr;
    std::string Tab = "services";
    std::shared_ptr<ShipmentsTab> Shipments;

    // Asked again after waits, because the user can close the window while a key loads or a
    // service answers.
    bool Visible() const { return Window && !Window->HasClosed() && Window->isVisible(); }
};

namespace {

using State = IntegrationsWindow::State;

// Empties a layout so that it can be filled again. Items without a widget, such as the stretch at
// the end of the list, are simply deleted.
void ClearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the window at once, so nothing finds the old controls by their ids.
            w->hide();
            // Detached now but deleted later: the refill may have been started by a click on one
            // of these very buttons, and deleting it inside its own handler would crash.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting the item does not delete its
        // widget.
        delete item;
    }
}

// A positive width fixes the button to a table slot so that the buttons of all rows line up. With
// 0 the button is at least 88 wide and can grow with its caption.
void Sized(UButton* button, int width) {
    button->SetBaseHeight(28);
    button->SetHeightValue(28);
    if (width > 0)
        button->setFixedWidth(width);
    else
        button->setMinimumWidth(88);
}

// Looks at the base connector because the connection itself can be a CabinetConnector wrapped
// around it, as Fresh makes, and a cast of the wrapper would not find the marking service.
bool Marking(const std::shared_ptr<IntegrationConnector>& connector) {
    return dynamic_cast<HonestSignConnector*>(Integrations::Base(connector).get()) != nullptr;
}

// A malformed answer of a service: a fault of ours to record, not a sentence for the user.
bool Malformed(const std::exception_ptr& failure) {
    // An exception_ptr does not tell its type, so the failure is thrown again here and sorted by
    // the catch clauses. A PraloError counts only with one of the two string codes; with another
    // code, say "TIMEOUT", the answer is false and Run passes the failure on.
    try {
        std::rethrow_exception(failure);
    } catch (const JsonFormatError&) {
        return true;
    } catch (const PraloError& error) {
        return error.Code() == "MISSING_STRING" || error.Code() == "INVALID_STRING";
    } catch (const std::invalid_argument&) {
        return true;
    } catch (const std::out_of_range&) {
        return true;
    } catch (const std::overflow_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The failures whose message is for the user as it stands.
std::optional<std::string> Telling(const std::exception_ptr& failure) {
    // Run asks this before Malformed, so a failure that both would accept is told to the user and
    // not recorded. The text is copied out, since the exception may not outlive the call.
    try {
        std::rethrow_exception(failure);
    } catch (const IntegrationProblem& problem) {
        return std::string(problem.what());
    } catch (const InvalidDataError& error) {
        return std::string(error.what());
    } catch (const IoError& error) {
        return std::string(error.what());
    } catch (...) {
        return std::nullopt;
    }
}

// Shows a message over the window and completes when the message task does. Without a visible
// window there is nothing to attach it to, so the text is dropped. The arguments are taken by
// value because they must live through the wait.
Task<void> Say(std::shared_ptr<State> state, std::string text) {
    if (!state->Visible())
        co_return;
    Task<void> shown = Dialogs::Message(FlowContext{}, state->Builder->Context(), *state->Window,
                                        std::move(text), std::nullopt, "Понятно");
    co_await std::move(shown);
}

// Opens the marking code dialogs with the connection's stored keys: a new order when order is
// true, the list of orders otherwise. The keys are loaded on every call, so a key changed in the
// meantime is picked up.
Task<void> WithKeys(std::shared_ptr<State> state, std::shared_ptr<IntegrationConnector> connection,
                    bool order) {
    Task<std::optional<IntegrationKeys>> loading = IntegrationSecrets::Load(connection->Key());
    std::optional<IntegrationKeys> keys;
    try {
        // Only an IntegrationProblem is treated as a missing key; other failures leave the
        // coroutine and reach whoever awaits it.
        keys = co_await std::move(loading);
    } catch (const IntegrationProblem&) {
        keys.reset();  // a key that does not open counts as none
    }
    if (!state->Visible())
        co_return;
    if (!keys) {
        co_await Say(state, std::string(IntegrationsWindow::kNoMarkingKey));
        co_return;
    }
    // The links that lead here are drawn only for connections that pass Marking, which makes the
    // same cast, so the result is not null for them.
    auto marking = std::dynamic_pointer_cast<HonestSignConnector>(Integrations::Base(connection));
    if (order) {
        Task<void> shown = HonestOrderWindows::ShowOrder(*state->Builder, *state->Window, marking,
                                                         *keys, connection->Key(), [] {});
        co_await std::move(shown);
    } else {
        Task<void> shown = HonestOrderWindows::ShowList(*state->Builder, *state->Window, marking,
                                                        *keys, connection->Key());
        co_await std::move(shown);
    }
}

// Wraps a step as a button action that holds State weakly. State owns the window, the window its
// buttons and the buttons their actions, so a strong pointer here would close a circle and nothing
// would ever be freed. If State is gone, the action gives back a task that ends at once.
UiBuilder::AsyncAction Later(std::weak_ptr<State> weak, std::function<Task<void>(std::shared_ptr<State>)> step) {
    return [weak, step]() -> Task<void> {
        if (std::shared_ptr<State> state = weak.lock())
            return step(std::move(state));
        return []() -> Task<void> { co_return; }();
    };
}

// Builds one line of the table. The caller makes the state label and the buttons, and check or
// setup may be null; the row only sizes and places them and disables the buttons while work runs.
QWidget* ServiceRow(State& state, const std::string& key, const std::string& title,
                    const std::string& shop, const std::string& abilities, UDaduz* stateLabel,
                    const std::string& tone, UButton* check, UButton* setup) {
    UiBuilder& builder = *state.Builder;
    QWidget* row = nullptr;
    QtGridLayout* grid = nullptr;
    // With a live header the row comes from its column set, so it follows the widths the user
    // drags. Otherwise it gets a grid of its own with the default columns.
    if (state.ColumnsHead && state.Columns) {
        row = state.Columns->Row();
        grid = ListColumnRows::Grid(row);
    } else {
        row = new QWidget;
        grid = new QtGridLayout(IntegrationsWindow::kServiceColumns, "Auto", row);
    }
    grid->setContentsMargins(20, 0, 20, 0);
    row->setMinimumHeight(56);
    const std::string stem = "integrations.service." + key;
    const LayoutCell centred{{}, Qt::AlignLeft | Qt::AlignVCenter};

    grid->Add(new TokenIcon(builder.Styles(), std::string(IntegrationsView::RowIcon(title)), "Icon", 22),
              0, 0, 1, 1, centred);
    UDaduz* name = WindowKit::Cell(builder, stem + ".title", IntegrationsView::RowTitle(title, shop), "");
    // The odd grid columns are gaps. The title starts in column 2 and spans three, so it covers 2,
    // 3 and 4, which is also the cell of the company label below.
    grid->Add(name, 0, 2, 1, 3, centred);
    UDaduz* company = WindowKit::Cell(builder, stem + ".company",
                                      shop.empty() ? "—" : IntegrationsView::Plain(shop),
                                      shop.empty() ? "secondary" : "");
    // Kept in the row under its own id but hidden, because the title already spans this cell and
    // the two would be drawn over each other.
    company->hide();
    grid->Add(company, 0, 4, 1, 1, centred);
    UDaduz* what = WindowKit::Cell(builder, stem + ".abilities", IntegrationsView::Plain(abilities), "secondary");
    what->setToolTip(QtPaint::PlainTip(QString::fromStdString(abilities)));
    grid->Add(what, 0, 6, 1, 1, centred);

    auto* stateCell = new QWidget;
    auto* stateGrid = new QtGridLayout("8,6,*", "Auto", stateCell);
    stateGrid->setContentsMargins(0, 0, 0, 0);
    stateGrid->Add(new Dot(builder.Styles(), tone), 0, 0, 1, 1, centred);
    stateGrid->Add(stateLabel, 0, 2, 1, 1, centred);
    grid->Add(stateCell, 0, 8, 1, 1, centred);

    // Two fixed slots with a gap of 8. A row without a check button leaves the first slot empty,
    // so the setup buttons still stand under one another.
    auto* buttons = new QWidget;
    auto* buttonGrid = new QtGridLayout("120,8,120", "Auto", buttons);
    buttonGrid->setContentsMargins(0, 0, 0, 0);
    if (check) {
        Sized(check, IntegrationsWindow::kSlotWidth);
        check->setEnabled(!state.Busy);
        buttonGrid->Add(check, 0, 0, 1, 1, centred);
    }
    if (setup) {
        Sized(setup, IntegrationsWindow::kSlotWidth);
        setup->setEnabled(!state.Busy);
        buttonGrid->Add(setup, 0, 2, 1, 1, centred);
    }
    grid->Add(buttons, 0, 10, 1, 1, centred);
    return row;
}

// Rebuilds the bottom bar from Busy: a spinner line with BusyText during work, an empty status
// label otherwise. Both take the stretch of 1, which keeps the closing button at the right edge in
// either case.
void FillFooter(const std::shared_ptr<State>& state) {
    UiBuilder& builder = *state->Builder;
    ClearLayout(state->Footer);
    std::weak_ptr<State> weak = state;
    UButton* more = builder.Async("integrations.services.more", "＋ Подключить магазин",
                                  Later(weak, [](std::shared_ptr<State> s) {
                                      return s->Owner->ConnectNew("ozon");
                                  }));
    Sized(more, 0);
    more->setEnabled(!state->Busy);
    state->Footer->addWidget(more);
    if (state->Busy) {
        state->Footer->addWidget(BusySpinner::Line(builder, "integrations.busy", state->BusyText), 1);
    } else {
        UDaduz* status = builder.Daduz("integrations.footer.status", "", "secondary");
        state->Footer->addWidget(status, 1);
    }
    // The action keeps a guarded pointer, which reads as null if the window is deleted before the
    // action runs.
    QPointer<QtDialogWindow> guard(state->Window);
    UButton* done = builder.Async("integrations.services.done", "Готово", [guard]() -> Task<void> {
        if (guard)
            guard->Close();
        co_return;
    }, std::nullopt, "primary");
    Sized(done, 0);
    done->setEnabled(!state->Busy);
    state->Footer->addWidget(done);
}

// Fills the list in the order banners, header, rows, footer. It expects an already cleared list
// and reads the store once, so the banners and rows of one fill agree with each other.
void FillServices(const std::shared_ptr<State>& state) {
    UiBuilder& builder = *state->Builder;
    std::weak_ptr<State> weak = state;
    const std::map<std::string, IntegrationStatus> statuses = state->Store.Read();
    const auto connections = Integrations::Connections(statuses);
    const DateTimeOffset now = DateTimeOffset::Now();

    // Banners of failed checks go above the table. A remembered problem whose key is not among the
    // current connections is not shown.
    for (const auto& connection : connections) {
        const auto problem = state->Problems.find(connection->Key());
        if (problem == state->Problems.end())
            continue;
        // A stored status is what makes a connection count as connected; the caption of the setup
        // button follows from it here and in the rows.
        const bool connected = statuses.count(connection->Key()) != 0;
        UButton* setup = builder.Async("integrations.service." + connection->Key() + ".problem.setup",
                                       IntegrationsView::SetupCaption(connected),
                                       Later(weak, [connection](std::shared_ptr<State> s) {
                                           return s->Owner->Connect(connection);
                                       }));
        Sized(setup, 0);
        setup->setEnabled(!state->Busy);
        TokenBox* banner = DesignKit::Banner(builder.Styles(), true,
                                             IntegrationsView::PlainLines(problem->second), setup);
        banner->setContentsMargins(20, 14, 20, 12);
        state->List->addWidget(banner);
    }

    // Made anew by every fill: the widths the user set come back from the remembered file.
    const ListColumnRows::KeptHeader kept = ListColumnRows::HeaderKept(
        builder, std::string(IntegrationsWindow::kColumnsKey), IntegrationsWindow::kMarkedColumns, 0,
        "integrations.columns", QMargins(20, 0, 20, 0), 34);
    // Must be set before the first ServiceRow call below, which takes its columns from these two
    // fields. The values of the previous fill belong to a header that has just been removed.
    state->ColumnsHead = kept.Holder;
    state->Columns = kept.Columns;
    QtGridLayout* headGrid = ListColumnRows::Grid(kept.Head);
    const LayoutCell left{{}, Qt::AlignLeft | Qt::AlignVCenter};
    headGrid->Add(DesignKit::TableHeading(builder.Styles(), "Площадка · кабинет"), 0, 2, 1, 1, left);
    headGrid->Add(DesignKit::TableHeading(builder.Styles(), "Что берём"), 0, 6, 1, 1, left);
    headGrid->Add(DesignKit::TableHeading(builder.Styles(), "Состояние"), 0, 8, 1, 1, left);
    state->List->addWidget(kept.Holder);
    state->List->addWidget(DesignKit::Divider(builder.Styles(), false));

    QWidget* lastLine = nullptr;
    for (const auto& connection : connections) {
        const std::string key = connection->Key();
        const auto found = statuses.find(key);
        const std::optional<IntegrationStatus> status =
            found == statuses.end() ? std::nullopt : std::optional<IntegrationStatus>(found->second);
        const auto base = Integrations::Base(connection);
        const bool marking = Marking(connection);
        const auto problem = state->Problems.find(key);
        // The remembered problem is passed next to the stored status, so a row can reflect a
        // failed check although the store still holds the result of the last good one.
        const IntegrationsView::ServiceState shown = IntegrationsView::State(
            status, IntegrationsView::KindWord(marking),
            problem == state->Problems.end() ? std::nullopt : std::optional<std::string>(problem->second),
            now);
        UButton* check = nullptr;
        // Only a connection with a stored status can be checked again. One without it gets the
        // setup button alone.
        if (status) {
            check = builder.Async("integrations.service." + key + ".check", "Проверить",
                                  Later(weak, [connection](std::shared_ptr<State> s) {
                                      // The work handed to Run refers to State weakly too and
                                      // looks it up when it starts. Run gives it the stop token
                                      // that fires when the window closes.
                                      std::weak_ptr<State> w = s;
                                      return s->Owner->Run("Проверка: " + connection->Title(),
                                                           [w, connection](std::stop_token stop) -> Task<void> {
                                                               auto alive = w.lock();
                                                               if (!alive)
                                                                   return []() -> Task<void> { co_return; }();
                                                               return alive->Owner->Recheck(connection, stop);
                                                           });
                                  }));
        }
        UButton* setup = builder.Async("integrations.service." + key + ".setup",
                                       IntegrationsView::SetupCaption(status.has_value()),
                                       Later(weak, [connection](std::shared_ptr<State> s) {
                                           return s->Owner->Connect(connection);
                                       }));
        UDaduz* label = builder.Daduz("integrations.service." + key + ".state", shown.Text, "", std::nullopt, "caption");
        label->setToolTip(QtPaint::PlainTip(QString::fromStdString(
            IntegrationsView::StateTip(shown.Text, status ? status->Shop : ""))));
        state->List->addWidget(ServiceRow(*state, key, base->Title(), status ? status->Shop : "",
                                          connection->Abilities(), label, shown.Tone, check, setup));
        // A connected marking service gets a second line with links for ordering codes and listing
        // the orders. It is added before the divider, so it reads as part of the row above.
        if (status && marking) {
            auto* links = new QWidget;
            auto* line = new QHBoxLayout(links);
            line->setContentsMargins(58, 0, 20, 10);
            line->setSpacing(16);
            line->addWidget(builder.Async("integrations.service." + key + ".order", "Заказать коды",
                                          Later(weak, [connection](std::shared_ptr<State> s) {
                                              return WithKeys(std::move(s), connection, true);
                                          }), std::nullopt, "link"));
            line->addWidget(builder.Async("integrations.service." + key + ".orders", "Заказы кодов",
                                          Later(weak, [connection](std::shared_ptr<State> s) {
                                              return WithKeys(std::move(s), connection, false);
                                          }), std::nullopt, "link"));
            line->addStretch(1);
            state->List->addWidget(links);
        }
        lastLine = DesignKit::RowLine(builder.Styles(), 0, 0);
        state->List->addWidget(lastLine);
    }
    // No line closes the table.
    if (lastLine) {
        // Every connection adds a divider after itself, so three connections leave three and the
        // last is taken out again. With no connections lastLine stays null and there is nothing to
        // remove.
        state->List->removeWidget(lastLine);
        lastLine->deleteLater();
    }
    state->List->addStretch(1);
    FillFooter(state);
}

// Makes the fixed frame once: scrolling list, note and footer. The contents come from Fill, which
// needs the List, Footer and ServicesNote set here.
void Build(const std::shared_ptr<State>& state) {
    UiBuilder& builder = *state->Builder;
    state->Made = Dialogs::Create(builder.Context(), "integrations", "Интеграции", false,
                                  2 * IntegrationsWindow::kSlotWidth + 960, 640);
    // The layouts and widgets below need a real Qt window, so any other DialogWindow ends the
    // construction with an exception.
    auto* window = dynamic_cast<QtDialogWindow*>(state->Made.get());
    if (!window)
        throw std::logic_error("the integrations window needs the toolkit's windows");
    state->Window = window;
    window->setMinimumSize(2 * IntegrationsWindow::kSlotWidth + 860, 520);
    window->resize(2 * IntegrationsWindow::kSlotWidth + 960, 640);

    auto* list = new QWidget;
    state->List = new QVBoxLayout(list);
    state->List->setContentsMargins(0, 0, 0, 0);
    state->List->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("integrations.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* frameHost = new QWidget;
    auto* fl = new QVBoxLayout(frameHost);
    fl->setContentsMargins(20, 16, 20, 16);
    fl->addWidget(DesignKit::ListFrame(builder.Styles(), scroll));
    column->addWidget(frameHost, 1);
    UDaduz* note = builder.Daduz("integrations.services.note",
                                 "Доступ только для чтения. Ключи хранятся только на этом компьютере.",
                                 "secondary");
    note->setContentsMargins(20, 0, 20, 16);
    column->addWidget(note);
    state->ServicesNote = note;
    column->addWidget(DesignKit::Divider(builder.Styles(), false));
    auto* footer = new QWidget;
    footer->setFixedHeight(56);
    state->Footer = new QHBoxLayout(footer);
    state->Footer->setContentsMargins(20, 0, 20, 0);
    state->Footer->setSpacing(8);
    column->addWidget(footer);

    UPanel* root = builder.Panel("integrations.root", "Интеграции", body, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);
    std::weak_ptr<State> weak = state;
    // Closing the window stops the running work through its token. The handler holds State weakly,
    // since State owns the window that keeps the handler.
    window->OnClosed([weak](UiWindow&, const std::any&) {
        if (auto alive = weak.lock())
            alive->Closing.request_stop();
    });
}

}  // namespace

IntegrationsWindow::IntegrationsWindow(UiBuilder& builder, IntegrationStatusStore store, Shortage shortage)
    : state_(std::make_shared<State>()) {
    state_->Builder = &builder;
    state_->Store = std::move(store);
    state_->ShortageReport = std::move(shortage);
    // The order matters: Owner and Builder are set before Build, and Fill comes last because it
    // needs the list Build makes and, on the other tab, the ShipmentsTab.
    state_->Owner = this;
    Build(state_);
    std::weak_ptr<State> weak = state_;
    // The tab reaches the window only through these callbacks. They capture State weakly because
    // State owns the tab.
    ShipmentsTab::Host host;
    host.Builder = &builder;
    host.Window = [weak]() -> QtDialogWindow* {
        auto alive = weak.lock();
        return alive ? alive->Window.data() : nullptr;
    };
    host.List = [weak]() -> QVBoxLayout* { return weak.lock()->List; };
    host.Footer = [weak]() -> QHBoxLayout* { return weak.lock()->Footer; };
    host.Busy = [weak] { return weak.lock()->Busy; };
    host.BusyText = [weak] { return weak.lock()->BusyText; };
    // Work of the tab shares the Busy flag with the checks of the services, so the two never run
    // side by side. After the window object is gone the returned task does nothing.
    host.Run = [weak](std::string busy, std::function<Task<void>(std::stop_token)> work) -> Task<void> {
        auto alive = weak.lock();
        if (!alive || !alive->Owner)
            return []() -> Task<void> { co_return; }();
        return alive->Owner->Run(std::move(busy), std::move(work));
    };
    host.Fill = [weak] {
        auto alive = weak.lock();
        if (alive && alive->Visible() && alive->Owner)
            alive->Owner->Fill();
    };
    host.Statuses = [weak] { return weak.lock()->Store.Read(); };
    state_->Shipments = std::make_shared<ShipmentsTab>(std::move(host));
    Fill();
}

IntegrationsWindow::~IntegrationsWindow() {
    // Coroutines that still hold State see the null and skip their last Fill instead of calling
    // into a destroyed object. The stop request then ends work that watches its token.
    state_->Owner = nullptr;
    state_->Closing.request_stop();
}

QtDialogWindow& IntegrationsWindow::Window() const { return *state_->Window; }

Task<void> IntegrationsWindow::Open(UiWindow& owner) {
    // A copy of the pointer, so the code after the wait does not depend on this object still
    // existing.
    std::shared_ptr<State> state = state_;
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*state->Made, owner);
    co_await std::move(shown);
    state->Closing.request_stop();
}

// One replacement function shared by all windows of the process. While it is empty, Connect opens
// the real dialog.
IntegrationsWindow::ConnectDialog& IntegrationsWindow::ConnectForTesting() {
    static ConnectDialog dialog;
    return dialog;
}

const std::map<std::string, std::string>& IntegrationsWindow::Problems() const { return state_->Problems; }
bool IntegrationsWindow::Busy() const { return state_->Busy; }
void IntegrationsWindow::ForgetProblem(const std::string& key) { state_->Problems.erase(key); }
UiBuilder& IntegrationsWindow::Builder() const { return *state_->Builder; }
const IntegrationStatusStore& IntegrationsWindow::Store() const { return state_->Store; }

// Picks the connector for a new connection. If the store has no status under its key, the
// connector itself is used; if it has one, a CabinetConnector with a new key is returned, so the
// existing connection is not overwritten.
std::shared_ptr<IntegrationConnector> IntegrationsWindow::Fresh(std::shared_ptr<IntegrationConnector> connector) const {
    const auto statuses = state_->Store.Read();
    if (statuses.count(connector->Key()) == 0)
        return connector;
    return std::make_shared<CabinetConnector>(connector, Integrations::NewCabinetKey(connector->Key()), "");
}

// Runs the connect dialog for one connection and redraws afterwards, whether or not anything was
// saved, since the store and the problems may have changed.
Task<void> IntegrationsWindow::Connect(std::shared_ptr<IntegrationConnector> connector) {
    std::shared_ptr<State> state = state_;
    if (ConnectForTesting()) {
        Task<void> connecting = ConnectForTesting()(*this, std::move(connector));
        co_await std::move(connecting);
    } else {
        ConnectOwner owner;
        owner.Builder = state->Builder;
        owner.Store = state->Store;
        owner.Window = state->Window;
        std::weak_ptr<State> weak = state;
        owner.Fresh = [weak](std::shared_ptr<IntegrationConnector> next) {
            auto alive = weak.lock();
            // Without a living window the connector is returned as it came, so the dialog still
            // has one to work with.
            return alive && alive->Owner ? alive->Owner->Fresh(std::move(next)) : next;
        };
        owner.ForgetProblem = [weak](const std::string& key) {
            if (auto alive = weak.lock())
                alive->Problems.erase(key);
        };
        // The namespace is needed: inside this class the plain name means the nested function type
        // of ConnectForTesting.
        Task<void> connecting = daduz::ConnectDialog::Run(std::move(owner), std::move(connector));
        co_await std::move(connecting);
    }
    if (state->Visible() && state->Owner)
        state->Owner->Fill();
}

Task<void> IntegrationsWindow::ConnectNew(std::string serviceKey) {
    return Connect(Fresh(Integrations::Find(serviceKey)));
}

// Redraws the current tab from the stored data. Calling it again is harmless, as the list is
// cleared first, and once the list widget is gone it does nothing.
void IntegrationsWindow::Fill() {
    if (!state_->List)
        return;
    const bool services = state_->Tab == "services";
    state_->Window->SetTitle(services ? "Интеграции" : "Этикетки отправлений");
    if (state_->ServicesNote)
        state_->ServicesNote->setVisible(services);
    ClearLayout(state_->List);
    if (services) {
        FillServices(state_);
        return;
    }
    // FillServices clears the footer through FillFooter; on this path it has to happen here, or
    // the buttons of the services would stay below the shipments.
    ClearLayout(state_->Footer);
    state_->Shipments->Fill();
}

void IntegrationsWindow::ShowShipmentsOf(std::string connection, std::string kind) {
    state_->Tab = "shipments";
    // The selection is set before Fill, so the first drawing already shows the requested
    // connection and kind.
    state_->Shipments->Show(std::move(connection), std::move(kind));
    Fill();
}

ShipmentsTab& IntegrationsWindow::Shipments() const { return *state_->Shipments; }

// Runs one piece of work with the window marked busy. A call made while other work runs returns at
// once without starting or queueing its own. Cancelled work ends quietly, and so does any failure
// after the window began to close.
Task<void> IntegrationsWindow::Run(std::string busyText, std::function<Task<void>(std::stop_token)> work) {
    std::shared_ptr<State> state = state_;
    if (state->Busy)
        co_return;
    state->Busy = true;
    state->BusyText = std::move(busyText);
    // Draws the spinner and disables the buttons before the work starts; this also replaces the
    // button that was clicked.
    Fill();
    std::exception_ptr failure;
    try {
        Task<void> running = work(state->Closing.get_token());
        co_await std::move(running);
    } catch (const OperationCancelled&) {
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch block, and the messages
        // below have to be awaited.
        failure = std::current_exception();
    }
    state->Busy = false;
    // A shortage of marking codes goes to the owner's shortage report, which can offer codes.
    std::optional<std::string> shortage;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const CodeShortageError& e) {
        shortage = e.what();
    } catch (...) {
    }
    // The shortage report needs a visible window and a handler. If one of them is missing, the
    // shortage goes through the general branches below like any other failure.
    if (shortage && !state->Closing.stop_requested() && state->ShortageReport && state->Visible()) {
        Task<void> reporting = state->ShortageReport(*state->Window, *shortage);
        co_await std::move(reporting);
    } else if (failure && !state->Closing.stop_requested()) {
        if (const auto told = Telling(failure)) {
            co_await Say(state, IntegrationsView::PlainLines(*told));
        } else if (Malformed(failure)) {
            // The user gets a general sentence about a bad answer, while the failure itself is
            // recorded with its details.
            AppFaults::Remember(failure);
            co_await Say(state, std::string(kBadAnswer));
        } else {
            // The exception skips the Fill at the end, so the window is redrawn here; otherwise
            // the spinner and the disabled buttons would remain.
            if (state->Visible() && state->Owner)
                state->Owner->Fill();
            std::rethrow_exception(failure);
        }
    }
    if (state->Visible() && state->Owner)
        state->Owner->Fill();
}

// Checks a connection with its stored keys and saves the outcome. An IntegrationProblem, including
// the one for a missing key, becomes the remembered message shown as a banner; other failures go
// on to Run. The stored status is written only after a successful check, so a failed one leaves
// the earlier status in place.
Task<void> IntegrationsWindow::Recheck(std::shared_ptr<IntegrationConnector> connector, std::stop_token cancel) {
    std::shared_ptr<State> state = state_;
    const std::string key = connector->Key();
    try {
        Task<std::optional<IntegrationKeys>> loading = IntegrationSecrets::Load(key);
        std::optional<IntegrationKeys> keys = co_await std::move(loading);
        if (!keys)
            throw IntegrationProblem(IntegrationsView::KeyNotStored(connector->Title()));
        // The check is asked with this derived set, while the shop name below is looked up with
        // the keys as they were loaded.
        const IntegrationKeys asked =
            IntegrationsView::WithKnownShop(*connector, *keys, keys, state->Store.Read());
        Task<IntegrationAccount> checking = connector->Check(asked, cancel);
        const IntegrationAccount account = co_await std::move(checking);
        // The service may answer after the window was closed. Throwing here skips the changes
        // below, and Run swallows the cancellation.
        if (cancel.stop_requested())
            throw OperationCancelled();
        state->Problems.erase(key);
        IntegrationStatus status;
        status.Shop = account.ShopFor(*keys);
        status.Inn = account.Inn;
        status.ExpiresAt = account.ExpiresAt;
        status.Test = account.Test;
        status.CheckedAt = DateTimeOffset::Now();
        state->Store.Write(key, status);
    } catch (const IntegrationProblem& problem) {
        // A problem that arrives after closing is not remembered, since it may only be a result of
        // the stop.
        if (!cancel.stop_requested())
            state->Problems[key] = problem.what();
    }
}

}  // namespace daduz
