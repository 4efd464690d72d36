/*
 * Runs the coroutines behind the order dialog and the order list and builds both windows.
 * ShowOrder and ShowList each fill a shared state, build a window from it and wait until that
 * window has closed. Widget callbacks hold the state weakly, while a running PlaceOrder or Fetch
 * holds it strongly and may still be running after the window has gone, hence the QPointers and
 * the Open() checks. PlaceOrder creates an order and follows it, Fetch updates one from the
 * journal, and both ask about a retry while the outcome is open. FillList redraws the list from
 * the journal.
 */
#include "app/marking/HonestOrderWindows.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <stdexcept>

#include "codes/HonestCodeStore.h"
#include "codes/HonestOrders.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "integrations/base/IntegrationProblem.h"
#include "marking/HonestOrderForm.h"
#include "marking/HonestOrderStation.h"
#include "marking/HonestSignConnector.h"
#include "ui/model/text/UiTimers.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/ListColumnRows.h"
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

using Order = HonestOrders::Order;

constexpr const char* kOrderId = "honest-order";
// Serves twice: as the id of the list window and as the key under which FillList keeps the column
// widths.
constexpr const char* kListId = "honest-orders";

// Narrows the dialog to the Qt window that the builders below need. A null argument throws as
// well, because dynamic_cast of null yields null.
QtDialogWindow* AsQt(DialogWindow* made) {
    auto* window = dynamic_cast<QtDialogWindow*>(made);
    if (!window)
        throw std::logic_error("the order windows need the toolkit's windows");
    return window;
}

void Height28(UButton* button) {
    button->SetBaseHeight(28);
    button->SetHeightValue(28);
    button->setMinimumWidth(88);
}

// Waits on a completion that a one-shot timer sets, so the interface thread is never blocked: a
// span of 5 s becomes a timer of 5000 ms. The timer callback keeps its own copy of the completion
// source.
Task<void> TimerPause(UiTimers* timers, std::chrono::seconds span, std::stop_token stop) {
    CompletionSource<> due;
    auto waiting = due.Wait(stop);
    const UiTimers::Id timer = timers->StartOnce(
        std::chrono::duration_cast<std::chrono::milliseconds>(span).count(),
        [due]() mutable { due.SetResult(); });
    try {
        co_await std::move(waiting);
    } catch (...) {
        // The wait was left early, for instance by a stop request, so the timer is still pending
        // and has to be withdrawn before the exception goes on.
        timers->Cancel(timer);
        throw;
    }
}

// The station's failures that leave the order's fate open: the user is asked to retry.
bool Unconfirmed(const std::exception_ptr& failure, std::optional<Order>& order) {
    // Rethrowing is the way to sort an exception_ptr by type. OrderUnknown is tried first because
    // it alone carries an order, which the caller takes over for the retry; for the other types
    // `order` stays as it was. A false result means that the caller should pass the failure on.
    try {
        std::rethrow_exception(failure);
    } catch (const HonestOrders::OrderUnknown& unknown) {
        order = unknown.Order();
        return true;
    } catch (const IntegrationProblem&) {
        return true;
    } catch (const IoError&) {
        return true;
    } catch (const InvalidDataError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Shared by the dialog's widgets and PlaceOrder. The widget pointers are QPointers, which Qt sets
// to null when the widget is destroyed, so a coroutine that resumes late can test them.
struct OrderState {
    UiBuilder* Builder = nullptr;
    QPointer<QtDialogWindow> Window;
    std::shared_ptr<HonestSignConnector> Connector;
    IntegrationKeys Keys;
    std::string Key;
    std::function<void()> Changed;
    // The preselected group is the first one, so Groups() must not be empty.
    std::string Group = HonestOrders::Groups().front().Code;
    std::string Release = "PRODUCTION";
    // Empty until an order exists. Once set, PlaceOrder skips creation and goes on following this
    // order, including on a later click after a failure.
    std::optional<Order> Current;
    // Stopped when the window closes; its token reaches the creation, the updates and the pauses
    // of PlaceOrder.
    std::stop_source Closing;
    QPointer<UField> Gtin;
    QPointer<UField> Quantity;
    QPointer<UDaduz> Error;
    QPointer<UButton> Go;

    bool Open() const { return Window && !Window->HasClosed(); }
};

// Looks at the test hook on every call, so a clock set later also applies to the pauses that
// follow. An empty hook selects the interface timers.
Task<void> Pause(UiBuilder* builder, std::chrono::seconds span, std::stop_token stop) {
    if (HonestOrderWindows::PauseForTesting())
        return HonestOrderWindows::PauseForTesting()(span, std::move(stop));
    return TimerPause(&builder->Timers(), span, std::move(stop));
}

// Shows the text in the dialog's single error line and marks the field it belongs to. PlaceOrder
// clears the line and both marks at the start of an attempt.
void ShowError(OrderState& state, UField* field, const std::string& text) {
    state.Error->SetText(text);
    state.Error->show();
    field->SetInvalid(true);
}

// Checks the input, then loops over creating, following and asking until the order is done, the
// user declines, the window closes or a failure has to be reported. Taking the state by value
// keeps it alive across each suspension.
Task<void> PlaceOrder(std::shared_ptr<OrderState> state) {
    state->Error->hide();
    state->Gtin->SetInvalid(false);
    state->Quantity->SetInvalid(false);
    std::string gtin;
    // A returned value is the problem text; without one, `gtin` is what goes to the station
    // instead of the raw field text. The checks stop at the first problem, so with both fields
    // wrong only the GTIN is marked.
    if (const auto problem = HonestOrders::GtinProblem(state->Gtin->Text(), gtin)) {
        ShowError(*state, state->Gtin, *problem);
        co_return;
    }
    const std::optional<int32_t> quantity = HonestOrderForm::Quantity(state->Quantity->Text());
    if (!quantity) {
        ShowError(*state, state->Quantity, HonestOrderForm::QuantityText());
        co_return;
    }
    // The button stays disabled through the retries as well, so a second click cannot start a
    // parallel run on the same state. Only a failure that is passed on enables it again.
    state->Go->setEnabled(false);
    const std::stop_token stop = state->Closing.get_token();
    const HonestCodeStore store;
    for (;;) {
        // The failure is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and the question to the user below has to be awaited.
        std::exception_ptr failure;
        try {
            // On a retry the order may already be known, either from an earlier creation or from
            // OrderUnknown. Creating again at that point would place a second order.
            if (!state->Current) {
                // The result is dereferenced unchecked below, so state->Group must hold a code
                // that FindGroup knows; it starts with a code from Groups(), and the dropdown is
                // filled from the same list.
                const std::optional<HonestOrders::Group> group = HonestOrders::FindGroup(state->Group);
                Task<Order> creating = HonestOrderStation::Create(
                    state->Connector, state->Keys, state->Key, *group, gtin, *quantity, state->Release, stop);
                state->Current = co_await std::move(creating);
            }
            std::weak_ptr<OrderState> weak = state;
            // Follow gets its dependencies as three callbacks: one status update, the notice to
            // the owner and the pause between polls. They copy the connector, keys and token
            // instead of referring to this frame.
            Task<Order> following = HonestOrderForm::Follow(
                *state->Current,
                [connector = state->Connector, keys = state->Keys, store, stop](Order order) {
                    return HonestOrderStation::Update(connector, keys, std::move(order), store, stop);
                },
                [weak] {
                    if (auto alive = weak.lock(); alive && alive->Changed)
                        alive->Changed();
                },
                [builder = state->Builder, stop](std::chrono::seconds span) {
                    return Pause(builder, span, stop);
                });
            // Assigned only when Follow returns. If it throws, Current remains the order it
            // started from, unless the failure brings its own order below.
            state->Current = co_await std::move(following);
            if (HonestOrders::Done(*state->Current)) {
                if (state->Open())
                    state->Window->Close();
                co_return;
            }
        } catch (const OperationCancelled&) {
            // A cancelled run ends without a message or a question.
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            std::optional<Order> unknown;
            // After a stop request any other failure is dropped too, since the window that would
            // show it is closing.
            if (stop.stop_requested())
                co_return;
            if (!Unconfirmed(failure, unknown)) {
                if (state->Go)
                    state->Go->setEnabled(true);
                // Leaves through the task to whoever awaits it. Current is kept, so if an order
                // already exists the next click follows it.
                std::rethrow_exception(failure);
            }
            if (unknown)
                state->Current = unknown;
        }
        // Reached after an unconfirmed failure and also when Follow returned an order that is not
        // done. The question needs an open window as its owner.
        if (!state->Open())
            co_return;
        Task<bool> asking = Dialogs::Confirm(
            FlowContext{}, state->Builder->Context(), *state->Window,
            std::string(HonestOrderForm::kRetryId), std::string(HonestOrders::kUnconfirmed),
            "Повторить", false, std::string(HonestOrderForm::kTitle));
        const bool again = co_await std::move(asking);
        if (!again) {
            if (state->Open())
                state->Window->Close();
            co_return;
        }
        // The window may have closed while the question was shown. Otherwise the loop starts again
        // with the same GTIN and quantity, even if the fields were edited since.
        if (!state->Open())
            co_return;
    }
}

UiBuilder::AsyncAction PlaceAction(std::weak_ptr<OrderState> weak) {
    return [weak]() -> Task<void> {
        std::shared_ptr<OrderState> state = weak.lock();
        // The lambda returns a task and is not a coroutine itself, so its captures need not
        // survive the call: PlaceOrder keeps the state in its own frame. With the state gone, an
        // already finished kind of task is returned instead.
        if (!state)
            return []() -> Task<void> { co_return; }();
        return PlaceOrder(std::move(state));
    };
}

QWidget* FormRow(UiBuilder& builder, const std::string& caption, QWidget* control,
                 const std::string& tip) {
    auto* row = new QWidget;
    // The caption takes 170 and the control the rest. In the 540-wide dialog with side margins of
    // 20 that leaves at most 540 - 40 - 170 = 330, enough for the 300-wide dropdowns.
    auto* grid = new QtGridLayout("170,*", "Auto", row);
    grid->setContentsMargins(0, 0, 0, 0);
    UDaduz* label = builder.Daduz("", caption, "secondary");
    grid->Add(label, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
    grid->Add(control, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
    row->setMinimumHeight(28);
    if (!tip.empty())
        row->setToolTip(QString::fromStdString(tip));
    return row;
}

// Gives both windows the same frame: the body takes all spare height, while the divider and footer
// keep theirs. It installs the window's layout, so it is called once per window, after body and
// footer exist.
QWidget* Chrome(UiBuilder& builder, QtDialogWindow* window, const std::string& id,
                const std::string& title, QWidget* body, QWidget* footer) {
    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(body, 1);
    cl->addWidget(DesignKit::Divider(builder.Styles(), false));
    cl->addWidget(footer);
    UPanel* root = builder.Panel(id + ".root", title, column, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);
    return root;
}

// Expects the builder and connection data in the state and adds the window and widget pointers.
// The caller owns the returned window; the state only observes it.
std::unique_ptr<DialogWindow> BuildOrder(UiBuilder& builder, const std::shared_ptr<OrderState>& state) {
    std::unique_ptr<DialogWindow> made = Dialogs::Create(
        builder.Context(), kOrderId, std::string(HonestOrderForm::kTitle), false, 540, 420);
    QtDialogWindow* window = AsQt(made.get());
    window->SetCanMinimize(false);
    window->SetCanMaximize(false);
    state->Window = window;

    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(20, 16, 20, 16);
    rows->setSpacing(10);
    // The callbacks stored in the widgets use this weak reference, so the controls do not prolong
    // the life of the state beyond ShowOrder and a running PlaceOrder.
    std::weak_ptr<OrderState> weak = state;

    WindowKit::Options groups;
    for (const HonestOrders::Group& group : HonestOrders::Groups())
        groups.emplace_back(group.Code, group.Name);
    // A choice is only written to the state. PlaceOrder reads it when it creates the order, so a
    // change made after that has no effect on the existing order.
    UButton* group = WindowKit::Dropdown(
        builder, "honest-order.group", groups, state->Group,
        [weak](const std::string& code) {
            if (auto alive = weak.lock())
                alive->Group = code;
        },
        300);
    group->setFixedWidth(300);
    rows->addWidget(FormRow(builder, "Товарная группа", group,
                            "Шаблон кода маркировки зависит от товарной группы."));

    state->Gtin = builder.Field("honest-order.gtin", "GTIN товара");
    state->Gtin->SetPlaceholder("GTIN товара");
    state->Gtin->setFixedHeight(28);
    rows->addWidget(FormRow(builder, "GTIN товара", state->Gtin, "Товар должен быть в Национальном каталоге"));

    state->Quantity = builder.Field("honest-order.quantity", "Количество кодов",
                                    std::string(HonestOrderForm::kDefaultQuantity));
    state->Quantity->SetPlaceholder("Количество кодов");
    state->Quantity->setFixedSize(120, 28);
    rows->addWidget(FormRow(builder, "Количество кодов", state->Quantity, ""));

    rows->addWidget(FormRow(builder, "Тип кода", builder.Daduz("honest-order.kind", "Единица товара"),
                            "Серийные номера формирует СУЗ"));

    WindowKit::Options releases;
    for (const HonestOrders::ReleaseMethod& release : HonestOrders::Releases())
        releases.emplace_back(release.Code, release.Text);
    UButton* release = WindowKit::Dropdown(
        builder, "honest-order.release", releases, state->Release,
        [weak](const std::string& code) {
            if (auto alive = weak.lock())
                alive->Release = code;
        },
        300);
    release->setFixedWidth(300);
    rows->addWidget(FormRow(builder, "Способ выпуска", release, ""));

    state->Error = builder.Daduz("honest-order.error", "", "error");
    state->Error->hide();
    rows->addWidget(state->Error);
    rows->addStretch(1);

    QPointer<QtDialogWindow> guard(window);
    UButton* cancel = builder.Button(
        "honest-order.cancel", "Отмена",
        [guard] {
            if (guard)
                guard->Close();
        },
        std::nullopt, "button", "productDialogSecondary", 28);
    Height28(cancel);
    state->Go = builder.Async("honest-order.go", "Заказать", PlaceAction(weak), std::nullopt, "primary");
    Height28(state->Go);
    state->Go->SetPrimaryAction(true);
    QtWindow::MarkDefault(*state->Go, true);
    Chrome(builder, window, kOrderId, std::string(HonestOrderForm::kTitle), body,
           DesignKit::Footer(nullptr, cancel, state->Go));
    // Measured after Chrome has installed the layout, since the hint depends on it. A hint of 455
    // gives a height of 455, a hint of 390 gives 420.
    window->setFixedSize(540, std::max(420, window->sizeHint().height()));
    // Covers every way of closing, not just the cancel button: the stop request ends a pending
    // pause at once instead of letting it run out.
    window->OnClosed([weak](UiWindow&, const std::any&) {
        if (auto alive = weak.lock())
            alive->Closing.request_stop();
    });
    return made;
}

// --- the order list --------------------------------------------------------------------

struct ListState {
    UiBuilder* Builder = nullptr;
    QPointer<QtDialogWindow> Window;
    std::shared_ptr<HonestSignConnector> Connector;
    IntegrationKeys Keys;
    std::string Key;
    // The layout that FillList empties and refills; null once the window's widgets are destroyed.
    QPointer<QVBoxLayout> Rows;

    bool Open() const { return Window && !Window->HasClosed(); }
};

// Declared ahead because the two depend on each other: Fetch redraws the list, and the rows of the
// list carry the action that starts Fetch.
void FillList(const std::shared_ptr<ListState>& state);

// Brings one order up to date, asking after each attempt that does not finish it. The order is a
// private copy that advances from attempt to attempt; the visible rows change only when FillList
// reads the journal again.
Task<void> Fetch(std::shared_ptr<ListState> state, Order order) {
    const HonestCodeStore store;
    for (;;) {
        std::exception_ptr failure;
        try {
            // The empty stop token never asks for a stop, so closing the list does not cancel an
            // update in progress. Its result is then simply not drawn.
            Task<Order> updating = HonestOrderStation::Update(state->Connector, state->Keys, order, store, {});
            order = co_await std::move(updating);
            if (HonestOrders::Done(order)) {
                if (state->Open())
                    FillList(state);
                co_return;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            std::optional<Order> unknown;
            if (!Unconfirmed(failure, unknown))
                std::rethrow_exception(failure);
            if (unknown)
                order = *unknown;
        }
        if (!state->Open())
            co_return;
        Task<bool> asking = Dialogs::Confirm(
            FlowContext{}, state->Builder->Context(), *state->Window,
            std::string(HonestOrderForm::kRetryId), std::string(HonestOrders::kUnconfirmed),
            "Повторить", false, std::string(HonestOrderForm::kTitle));
        if (!co_await std::move(asking) || !state->Open()) {
            // Even when the user declines, the attempts may have changed the journal, so the list
            // is drawn anew.
            if (state->Open())
                FillList(state);
            co_return;
        }
    }
}

UiBuilder::AsyncAction FetchAction(std::weak_ptr<ListState> weak, Order order) {
    return [weak, order]() -> Task<void> {
        std::shared_ptr<ListState> state = weak.lock();
        if (!state)
            return []() -> Task<void> { co_return; }();
        return Fetch(std::move(state), order);
    };
}

void ClearLayout(QLayout* layout) {
    // takeAt hands the item over to the caller and returns null when the layout is empty, which
    // ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the window at once, so nothing finds the old controls by their ids.
            w->hide();
            w->setParent(nullptr);
            // Deletion is deferred because the refill can come from Fetch, started by a button in
            // these very rows whose action has not finished yet.
            w->deleteLater();
        }
        // Deleting the item does not delete its widget. The trailing stretch has no widget and is
        // removed here alone.
        delete item;
    }
}

// Starting widths of the five text columns, 590 together, and a last column for the file name or
// the link. In an 800-wide window, margins of 40 and 24 leave that one at most 146.
constexpr const char* kListColumns = "100,110,140,90,150,*";

// Rebuilds everything instead of patching rows, so it can be called after any change and leaves no
// stale control behind.
void FillList(const std::shared_ptr<ListState>& state) {
    if (!state->Rows)
        return;
    UiBuilder& builder = *state->Builder;
    ClearLayout(state->Rows);
    auto [orders, readable] = HonestOrders::Read();
    (void)readable;  // an unreadable journal lists nothing; its next save moves it aside
    // The journal holds orders of several connections; only those matching this window's key are
    // listed.
    const std::vector<Order> mine = HonestOrderForm::OfConnection(orders, state->Key);

    // The widths the user set are remembered under the list's id; the column set lives with
    // the header row's holder, which the next fill replaces.
    const ListColumnRows::KeptHeader kept = ListColumnRows::HeaderKept(
        builder, kListId, kListColumns, 0, "honest-orders.head", QMargins(12, 0, 12, 0), 34);
    ListColumnRows& columns = *kept.Columns;
    QtGridLayout* headGrid = ListColumnRows::Grid(kept.Head);
    const char* titles[] = {"Заказ", "Дата", "GTIN", "Количество", "Состояние"};
    for (int c = 0; c < 5; ++c)
        headGrid->Add(DesignKit::TableHeading(builder.Styles(), titles[c]), 0, c, 1, 1,
                      LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
    state->Rows->addWidget(kept.Holder);
    state->Rows->addWidget(DesignKit::Divider(builder.Styles(), false));
    if (mine.empty()) {
        UDaduz* none = builder.Daduz("honest-orders.empty", std::string(HonestOrderForm::kEmptyList), "secondary");
        none->setContentsMargins(12, 10, 12, 10);
        state->Rows->addWidget(none);
    }
    std::weak_ptr<ListState> weak = state;
    for (size_t i = 0; i < mine.size(); ++i) {
        const Order& order = mine[i];
        if (i > 0)
            state->Rows->addWidget(DesignKit::RowLine(builder.Styles(), 12, 12));
        // Rows come from the header's column set so that they share its widths, which is why the
        // header is made first.
        QWidget* row = columns.Row();
        QtGridLayout* grid = ListColumnRows::Grid(row);
        grid->setContentsMargins(12, 0, 12, 0);
        row->setMinimumHeight(36);
        // Ids follow the position, not the order: "honest-orders.row.0.2" is the GTIN of whichever
        // order is on top now. The link's id is taken from the order itself.
        const std::string stem = "honest-orders.row." + std::to_string(i);
        const std::string cells[] = {HonestOrders::Short(order.Id), HonestOrderForm::When(order),
                                     TextForms::PlainLine(order.Gtin, 20), std::to_string(order.Quantity),
                                     TextForms::PlainLine(HonestOrders::StateText(order), 200)};
        for (int c = 0; c < 5; ++c) {
            UDaduz* cell = builder.Daduz(stem + "." + std::to_string(c), cells[c],
                                         c == 4 && order.State == "REJECTED" ? "error" : "");
            grid->Add(cell, 0, c, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
        }
        // Three cases: no value means the codes can still be fetched and gives the link, an empty
        // text leaves the cell blank, and any other text is shown as the file.
        const std::optional<std::string> file = HonestOrderForm::FileCell(order);
        if (!file) {
            UButton* get = builder.Async(HonestOrderForm::GetId(order), "Получить",
                                         FetchAction(weak, order), std::nullopt, "link");
            grid->Add(get, 0, 5, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
        } else if (!file->empty()) {
            UDaduz* name = builder.Daduz(stem + ".file", *file, "secondary");
            grid->Add(name, 0, 5, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
        }
        state->Rows->addWidget(row);
    }
    // Keeps a short list at the top. ClearLayout takes the stretch away again, so repeated fills
    // do not pile them up.
    state->Rows->addStretch(1);
}

Task<void> NewOrder(std::shared_ptr<ListState> state) {
    if (!state->Open())
        co_return;
    std::weak_ptr<ListState> weak = state;
    // The dialog opens over the list and reports each status update through the callback, which
    // redraws the list behind it. The weak reference and Open() turn late reports into nothing.
    Task<void> ordering = HonestOrderWindows::ShowOrder(
        *state->Builder, *state->Window, state->Connector, state->Keys, state->Key, [weak] {
            if (auto alive = weak.lock(); alive && alive->Open())
                FillList(alive);
        });
    co_await std::move(ordering);
}

UiBuilder::AsyncAction NewOrderAction(std::weak_ptr<ListState> weak) {
    return [weak]() -> Task<void> {
        std::shared_ptr<ListState> state = weak.lock();
        if (!state)
            return []() -> Task<void> { co_return; }();
        return NewOrder(std::move(state));
    };
}

std::unique_ptr<DialogWindow> BuildList(UiBuilder& builder, const std::shared_ptr<ListState>& state) {
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(builder.Context(), kListId, "Заказы кодов маркировки", false, 800, 460);
    QtDialogWindow* window = AsQt(made.get());
    window->setMinimumWidth(660);
    state->Window = window;

    auto* list = new QWidget;
    state->Rows = new QVBoxLayout(list);
    state->Rows->setContentsMargins(0, 0, 0, 0);
    state->Rows->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName("honest-orders.scroll");
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    auto* body = new QWidget;
    auto* bl = new QVBoxLayout(body);
    bl->setContentsMargins(20, 16, 20, 16);
    bl->addWidget(DesignKit::ListFrame(builder.Styles(), scroll));

    QPointer<QtDialogWindow> guard(window);
    UButton* close = builder.Button(
        "honest-orders.close", "Закрыть",
        [guard] {
            if (guard)
                guard->Close();
        },
        std::nullopt, "button", "", 28);
    Height28(close);
    UButton* order = builder.Async("honest-orders.new", "Заказать коды", NewOrderAction(state),
                                   std::nullopt, "primary");
    Height28(order);
    DesignKit::SameWidth({close, order});
    Chrome(builder, window, kListId, "Заказы кодов маркировки", body,
           DesignKit::Footer(nullptr, close, order));
    // Needs state->Rows from above; the list is filled before the window is first shown.
    FillList(state);
    return made;
}

}  // namespace

// Returns a reference to one process-wide value, so a test assigns to it and must empty it again
// to get the timers back.
HonestOrderWindows::Pause& HonestOrderWindows::PauseForTesting() {
    static Pause pause;
    return pause;
}

Task<void> HonestOrderWindows::ShowOrder(UiBuilder& builder, UiWindow& owner,
                                         std::shared_ptr<HonestSignConnector> connector,
                                         IntegrationKeys keys, std::string key,
                                         std::function<void()> changed) {
    // ShowOrder is a coroutine, so this exception reaches the caller through the task.
    if (!changed)
        throw std::invalid_argument("changed");
    auto state = std::make_shared<OrderState>();
    state->Builder = &builder;
    state->Connector = std::move(connector);
    state->Keys = std::move(keys);
    state->Key = std::move(key);
    state->Changed = std::move(changed);
    // The window and this reference to the state live in the coroutine frame until the dialog has
    // closed. The builder is kept by address and must outlive the dialog and any run still
    // finishing.
    std::unique_ptr<DialogWindow> made = BuildOrder(builder, state);
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*made, owner);
    co_await std::move(shown);
    // Repeats the request made by OnClosed; a second request_stop has no effect.
    state->Closing.request_stop();
}

Task<void> HonestOrderWindows::ShowList(UiBuilder& builder, UiWindow& owner,
                                        std::shared_ptr<HonestSignConnector> connector,
                                        IntegrationKeys keys, std::string key) {
    auto state = std::make_shared<ListState>();
    state->Builder = &builder;
    state->Connector = std::move(connector);
    state->Keys = std::move(keys);
    state->Key = std::move(key);
    std::unique_ptr<DialogWindow> made = BuildList(builder, state);
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*made, owner);
    co_await std::move(shown);
}

}  // namespace daduz
