#include "app/integrations/ShipmentsTab.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>

#include "app/home/HomeReveal.h"
#include "app/printers/WindowPrintDialogs.h"
#include "core/base/Errors.h"
#include "core/culture/DateTimeOffset.h"
#include "core/culture/R.h"
#include "core/storage/Paths.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/print/IntegrationDaduzPrint.h"
#include "integrations/registry/Integrations.h"
#include "integrations/registry/IntegrationsView.h"
#include "print/sheets/PrintAdapters.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/BusySpinner.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/NativeDialog.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

using Connector = std::shared_ptr<IntegrationConnector>;

// A text from a service: plain, one line's worth.
std::string FromService(const std::string& text) {
    return IntegrationsView::Plain(text, ShipmentsView::kCellLimit);
}

UDaduz* Text(UiBuilder& builder, const std::string& id, const std::string& text,
             std::string_view role) {
    UDaduz* label = builder.Daduz("integrations." + id, text, role, std::nullopt, "caption");
    return label;
}

UButton* Action(UiBuilder& builder, bool busy, const std::string& id, const std::string& caption,
                UiBuilder::AsyncAction action, bool primary, bool enabled) {
    UButton* button = builder.Async("integrations." + id, caption, std::move(action), std::nullopt,
                                    primary ? "primary" : "", "button");
    button->SetBaseHeight(28);
    button->SetHeightValue(28);
    button->setMinimumWidth(88);
    button->setEnabled(!busy && enabled);
    return button;
}

Task<IntegrationKeys> KeysOf(Connector connector) {
    Task<std::optional<IntegrationKeys>> loading = IntegrationSecrets::Load(connector->Key());
    std::optional<IntegrationKeys> keys = co_await std::move(loading);
    if (!keys) {
        throw IntegrationProblem(IntegrationsView::KeyNotStored(connector->Title()));
    }
    co_return *keys;
}

// The user's Documents folder from the XDG user folders, when there is one.
std::optional<std::string> DocumentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    return folder.toStdString();
}

// The file the user chose in the panel, for writing; a refusal of the path rules (a link, a
// missing folder, the program's own folders) as an I/O failure the window shows.
Paths::Selection Chosen(const std::string& path) {
    try {
        return Paths::Selection::ForOutput(path);
    } catch (const PraloError& e) {
        throw IoError("Не удалось сохранить файл: " + path + " (" + R::Error(&e) + ")",
                      std::current_exception());
    }
}

}  // namespace

ShipmentsTab::RouteSource& ShipmentsTab::RouteForTesting() {
    static RouteSource source;
    return source;
}

ShipmentsTab::SavePanel& ShipmentsTab::SavePanelForTesting() {
    static SavePanel panel;
    return panel;
}

ShipmentsTab::ShipmentsTab(Host host)
    : host_(std::move(host)), dialogs_(std::make_unique<WindowPrintDialogs>(host_.Builder->Context())) {}

void ShipmentsTab::Show(std::string connection, std::string kind) {
    state_.Connection = std::move(connection);
    state_.Kind = std::move(kind);
    state_.Selected.clear();
    state_.LastSaved.clear();
    state_.LastNote.clear();
}

std::string ShipmentsTab::ShipmentTitle(const IntegrationConnector& connector,
                                        const std::string& kind) const {
    return ShipmentsView::Title(state_, connector, host_.Statuses(), kind);
}

void ShipmentsTab::Fill() {
    UiBuilder& builder = *host_.Builder;
    QVBoxLayout* list = host_.List();
    QHBoxLayout* footer = host_.Footer();
    const bool busy = host_.Busy();
    std::weak_ptr<ShipmentsTab> weak = weak_from_this();
    const auto later = [weak](std::function<Task<void>(std::shared_ptr<ShipmentsTab>)> step) {
        return [weak, step]() -> Task<void> {
            if (std::shared_ptr<ShipmentsTab> tab = weak.lock()) {
                return step(std::move(tab));
            }
            return []() -> Task<void> { co_return; }();
        };
    };
    const auto refill = [weak] {
        if (auto tab = weak.lock()) {
            tab->host_.Fill();
        }
    };

    const std::map<std::string, IntegrationStatus> statuses = host_.Statuses();
    std::vector<Connector> connections;
    std::vector<const IntegrationConnector*> offering;
    for (const Connector& connection : Integrations::Connections(statuses)) {
        if (statuses.count(connection->Key()) && connection->HasShipments()) {
            connections.push_back(connection);
            offering.push_back(connection.get());
        }
    }
    const auto fillFooter = [&](std::vector<QWidget*> left, const std::string& status,
                                std::vector<QWidget*> right) {
        for (QWidget* w : left) {
            footer->addWidget(w, 0, Qt::AlignVCenter);
        }
        if (busy) {
            footer->addWidget(BusySpinner::Line(builder, "integrations.busy", host_.BusyText()), 1);
        } else {
            footer->addWidget(Text(builder, "footer.status", status, "secondary"), 1);
        }
        for (QWidget* w : right) {
            footer->addWidget(w, 0, Qt::AlignVCenter);
        }
    };
    const auto empty = [&](const std::string& id, const std::string& title, const std::string& text) {
        auto* host = new QWidget;
        auto* stack = new QVBoxLayout(host);
        stack->setContentsMargins(20, 20, 20, 20);
        stack->setSpacing(2);
        stack->addStretch(1);
        TokenIcon* icon = DesignKit::EmptyIcon(builder.Styles(), "empty-rows");
        stack->addWidget(icon, 0, Qt::AlignHCenter);
        UDaduz* heading = Text(builder, id + ".title", title, "");
        stack->addWidget(heading, 0, Qt::AlignHCenter);
        UDaduz* line = Text(builder, id, text, "secondary");
        line->setMaximumWidth(480);
        stack->addWidget(line, 0, Qt::AlignHCenter);
        stack->addStretch(1);
        list->addWidget(host, 1);
    };

    if (!ShipmentsView::Settle(state_, offering)) {
        empty("shipments.none", "Нет подключённых площадок", "Подключите магазин на вкладке «Сервисы»");
        fillFooter({}, "", {});
        return;
    }
    Connector connector = Integrations::Find(state_.Connection);
    const std::string kind = state_.Kind;
    const std::string cache = ShipmentsView::CacheKey(state_.Connection, kind);
    const ShipmentsView::Words words = ShipmentsView::WordsFor(kind);
    const auto loaded = state_.Loaded.find(cache);

    // The toolbar: the connections, the kinds, the load button.
    auto* bar = new QWidget;
    auto* tools = new QHBoxLayout(bar);
    tools->setContentsMargins(20, 10, 20, 10);
    tools->setSpacing(8);
    WindowKit::Options services;
    for (const Connector& c : connections) {
        services.emplace_back(c->Key(), c->Title());
    }
    tools->addWidget(WindowKit::Segmented(builder, "integrations.shipments.service", services,
                                          state_.Connection, [weak, refill](const std::string& key) {
                                              if (auto tab = weak.lock()) {
                                                  tab->state_.Connection = key;
                                                  tab->state_.Selected.clear();
                                                  refill();
                                              }
                                          }));
    const std::vector<IntegrationOption> kinds = ShipmentsView::Kinds(*connector);
    if (kinds.size() >= 2) {
        UButton* kindChoice = WindowKit::Dropdown(
            builder, "integrations.shipments.kind", WindowKit::Options(kinds.begin(), kinds.end()), kind,
            [weak, refill](const std::string& key) {
                if (auto tab = weak.lock()) {
                    tab->state_.Kind = key;
                    tab->state_.Selected.clear();
                    refill();
                }
            },
            200);
        kindChoice->setEnabled(!busy);
        tools->addWidget(kindChoice);
    }
    UButton* load = builder.Async(
        "integrations.shipments.refresh", loaded != state_.Loaded.end() ? "Обновить" : words.Load,
        later([connector, kind](std::shared_ptr<ShipmentsTab> tab) {
            std::weak_ptr<ShipmentsTab> w = tab;
            return tab->host_.Run("Загрузка: " + connector->Title(),
                                  [w, connector, kind](std::stop_token stop) -> Task<void> {
                                      if (auto alive = w.lock()) {
                                          return alive->LoadShipments(connector, kind, stop);
                                      }
                                      return []() -> Task<void> { co_return; }();
                                  });
        }),
        std::nullopt, "", "button");
    load->SetBaseHeight(28);
    load->SetHeightValue(28);
    load->setEnabled(!busy);
    tools->addWidget(load);
    tools->addStretch(1);
    list->addWidget(bar);
    list->addWidget(DesignKit::Divider(builder.Styles(), false));

    if (!state_.LastNote.empty()) {
        UDaduz* note = Text(builder, "shipments.printed", state_.LastNote, "barcodeSuccess");
        note->setContentsMargins(20, 8, 20, 0);
        list->addWidget(note);
    }
    if (!state_.LastSaved.empty()) {
        auto* saved = new QWidget;
        auto* line = new QHBoxLayout(saved);
        line->setContentsMargins(20, 8, 20, 0);
        line->setSpacing(8);
        line->addWidget(Text(builder, "shipments.saved",
                             std::filesystem::path(state_.LastSaved).filename().string(),
                             "barcodeSuccess"),
                        0, Qt::AlignVCenter);
        QPointer<QtDialogWindow> window(host_.Window());
        const std::string path = state_.LastSaved;
        UButton* reveal = builder.Async(
            "integrations.shipments.reveal", "Показать в папке",
            [window, path]() -> Task<void> { return Reveal(window, path); }, std::nullopt, "link",
            "button");
        reveal->SetBaseHeight(24);
        reveal->SetHeightValue(24);
        line->addWidget(reveal, 0, Qt::AlignVCenter);
        line->addStretch(1);
        list->addWidget(saved);
    }

    if (loaded == state_.Loaded.end()) {
        empty("shipments.empty", words.EmptyTitle, words.EmptyText);
    } else if (loaded->second.empty()) {
        empty("shipments.zero", "Пусто", words.NothingText);
    } else {
        std::vector<std::vector<QWidget*>> rows;
        for (const IntegrationShipment& shipment : loaded->second) {
            const std::string stem =
                "integrations.shipments.row." + WindowKit::Short(state_.Connection + "\n" + shipment.Id);
            const std::string id = shipment.Id;
            UButton* check = WindowKit::Check(builder, stem + ".check", "Выбрать " + FromService(id),
                                              state_.Selected.count(id) != 0, [weak, refill, id] {
                                                  if (auto tab = weak.lock()) {
                                                      if (!tab->state_.Selected.erase(id)) {
                                                          tab->state_.Selected.insert(id);
                                                      }
                                                      refill();
                                                  }
                                              });
            check->setFixedSize(26, 26);
            rows.push_back({check,
                            WindowKit::Cell(builder, stem + ".id", FromService(ShipmentsView::IdCell(kind, id)), ""),
                            WindowKit::Cell(builder, stem + ".goods", FromService(shipment.Title), "secondary"),
                            WindowKit::Cell(builder, stem + ".state", FromService(shipment.State), "")});
        }
        QWidget* table = WindowKit::Table(builder, "integrations.", "shipments", ShipmentsView::kColumns,
                                          {"", words.IdHeading, words.GoodsHeading, "Состояние"}, rows);
        table->setContentsMargins(10, 8, 10, 0);
        list->addWidget(table);
    }

    auto* sizes = new QWidget;
    auto* notes = new QVBoxLayout(sizes);
    notes->setContentsMargins(20, 12, 20, 16);
    notes->setSpacing(2);
    for (const auto& [name, text] : ShipmentsView::SizeLines()) {
        notes->addWidget(Text(builder, "shipments.sizes." + WindowKit::Short(name),
                              "• " + name + " — " + text, "secondary"));
    }
    notes->addWidget(Text(builder, "shipments.note", std::string(ShipmentsView::kNote), "secondary"));
    list->addWidget(sizes);
    list->addStretch(1);

    std::vector<QWidget*> left;
    if (kind == ShipmentsView::kShipments) {
        left.push_back(Text(builder, "shipments.size.title", "Размер", "secondary"));
        WindowKit::Options options;
        for (const IntegrationDaduzSize& size : connector->DaduzSizes()) {
            options.emplace_back(size.Key, size.Title);
        }
        if (!options.empty()) {
            UButton* size = WindowKit::Dropdown(builder, "integrations.shipments.size", options, state_.Size,
                                                [weak, refill](const std::string& key) {
                                                    if (auto tab = weak.lock()) {
                                                        tab->state_.Size = key;
                                                        refill();
                                                    }
                                                },
                                                200);
            size->setEnabled(!busy);
            left.push_back(size);
        }
    }
    const bool chosen = !state_.Selected.empty();
    UButton* print = Action(builder, busy, "shipments.print", "Напечатать",
                            later([connector, kind](std::shared_ptr<ShipmentsTab> tab) {
                                return tab->PrintLabels(connector, kind);
                            }),
                            false, chosen);
    UButton* save = Action(builder, busy, "shipments.save", words.Save,
                           later([connector, kind](std::shared_ptr<ShipmentsTab> tab) {
                               return tab->SaveLabels(connector, kind);
                           }),
                           true, chosen);
    fillFooter(left, ShipmentsView::SelectedText(state_.Selected.size()), {print, save});
}

Task<void> ShipmentsTab::LoadShipments(Connector connector, std::string kind,
                                       std::stop_token cancellation) {
    std::shared_ptr<ShipmentsTab> self = shared_from_this();
    Task<IntegrationKeys> keying = KeysOf(connector);
    IntegrationKeys keys = co_await std::move(keying);
    std::vector<IntegrationShipment> list;
    if (kind == ShipmentsView::kShipments) {
        Task<std::vector<IntegrationShipment>> loading = connector->Shipments(keys, cancellation);
        list = co_await std::move(loading);
    } else {
        Task<std::vector<IntegrationShipment>> loading = connector->Items(kind, keys, cancellation);
        list = co_await std::move(loading);
    }
    self->state_.Loaded[ShipmentsView::CacheKey(connector->Key(), kind)] = std::move(list);
    self->state_.Selected.clear();
}

Task<std::optional<IntegrationDaduzFile>> ShipmentsTab::FetchLabels(Connector connector, std::string kind,
                                                                    std::stop_token cancellation) {
    std::shared_ptr<ShipmentsTab> self = shared_from_this();
    const std::optional<std::vector<std::string>> ids =
        ShipmentsView::Ticked(self->state_, connector->Key(), kind);
    if (!ids || ids->empty()) {
        co_return std::nullopt;
    }
    Task<IntegrationKeys> keying = KeysOf(connector);
    IntegrationKeys keys = co_await std::move(keying);
    if (kind == ShipmentsView::kShipments) {
        Task<IntegrationDaduzFile> fetching = connector->Labels(keys, *ids, self->state_.Size, cancellation);
        co_return co_await std::move(fetching);
    }
    Task<IntegrationDaduzFile> fetching = connector->ItemLabels(kind, keys, *ids, cancellation);
    co_return co_await std::move(fetching);
}

Task<void> ShipmentsTab::WithLabels(Connector connector, std::string kind, Use use) {
    std::shared_ptr<ShipmentsTab> self = shared_from_this();
    std::weak_ptr<ShipmentsTab> weak = self;
    Task<void> running = self->host_.Run(
        "Получение этикеток: " + connector->Title(),
        [weak, connector, kind, use](std::stop_token stop) -> Task<void> {
            std::shared_ptr<ShipmentsTab> tab = weak.lock();
            if (!tab) {
                co_return;
            }
            Task<std::optional<IntegrationDaduzFile>> fetching = tab->FetchLabels(connector, kind, stop);
            const std::optional<IntegrationDaduzFile> file = co_await std::move(fetching);
            if (!file) {
                co_return;
            }
            // The file's spool never outlives the work, whatever ends it.
            std::exception_ptr failure;
            try {
                Task<void> using_ = use(tab, *file, stop);
                co_await std::move(using_);
            } catch (...) {
                failure = std::current_exception();
            }
            file->Dispose();
            if (failure) {
                std::rethrow_exception(failure);
            }
        });
    co_await std::move(running);
}

Task<void> ShipmentsTab::PrintLabels(Connector connector, std::string kind) {
    std::shared_ptr<ShipmentsTab> self = shared_from_this();
    const std::optional<DaduzPrinterRoute> route =
        RouteForTesting() ? RouteForTesting()() : PrintAdapters::ConfiguredRoute();
    QtDialogWindow* window = self->host_.Window();
    if (!route) {
        if (window != nullptr) {
            Task<void> shown = Dialogs::Message(FlowContext{}, self->host_.Builder->Context(), *window,
                                                std::string(ShipmentsView::kNoPrinter), std::nullopt,
                                                "Понятно");
            co_await std::move(shown);
        }
        co_return;
    }
    const std::string title = self->ShipmentTitle(*connector, kind);
    Task<void> running = self->WithLabels(
        connector, kind,
        [title, route = *route](std::shared_ptr<ShipmentsTab> tab, const IntegrationDaduzFile& file,
                                std::stop_token stop) -> Task<void> {
            Task<IntegrationDaduzPrint::Pages> capturing = IntegrationDaduzPrint::CapturePages(file, title, stop);
            const IntegrationDaduzPrint::Pages pages = co_await std::move(capturing);
            QtDialogWindow* window = tab->host_.Window();
            if (window == nullptr || window->HasClosed() || !window->isVisible()) {
                co_return;
            }
            UiWindow* owner = window;
            Task<DirectPrintProgress::Result> printing = IntegrationDaduzPrint::PrintPages(
                {tab->dialogs_.get(), owner, nullptr}, route, pages, title, std::nullopt);
            const DirectPrintProgress::Result result = co_await std::move(printing);
            const int32_t count = int32_t(pages.size());
            tab->state_.LastNote = ShipmentsView::PrintNote(IntegrationDaduzPrint::Printed(result, count), count);
        });
    co_await std::move(running);
}

Task<void> ShipmentsTab::SaveLabels(Connector connector, std::string kind) {
    return SaveLabelsNow(std::move(connector), std::move(kind));
}

Task<void> ShipmentsTab::SaveLabelsNow(Connector connector, std::string kind) {
    std::shared_ptr<ShipmentsTab> self = shared_from_this();
    const std::string title = self->ShipmentTitle(*connector, kind);
    Task<void> running = self->WithLabels(
        connector, kind,
        [connector, title](std::shared_ptr<ShipmentsTab> tab, const IntegrationDaduzFile& file,
                           std::stop_token stop) -> Task<void> {
            std::string suggested =
                ShipmentsView::SuggestedName(connector->Title(), DateTimeOffset::Now().Moment, file.Extension());
            if (const std::optional<std::string> documents = DocumentsFolder()) {
                suggested = *documents + "/" + suggested;
            }
            QPointer<QtDialogWindow> window(tab->host_.Window());
            const std::string panelTitle = "Этикетки " + connector->Title();
            const std::string extension = file.Extension();
            Task<std::optional<std::string>> asking = tab->host_.Builder->NativeDialog<std::optional<std::string>>(
                [window, panelTitle, suggested, extension]() {
                    if (SavePanelForTesting()) {
                        return SavePanelForTesting()(window, panelTitle, suggested, extension);
                    }
                    return NativeDialog::Save(window, panelTitle, suggested, extension);
                });
            const std::optional<std::string> chosen = co_await std::move(asking);
            if (!chosen) {
                co_return;
            }
            if (chosen->empty()) {
                throw InvalidDataError("Выберите файл на устройстве.");
            }
            const Paths::Selection target = Chosen(*chosen);
            Task<void> saving = IntegrationDaduzPrint::SaveFile(target, file, title, stop);
            co_await std::move(saving);
            tab->state_.LastSaved = target.Path;
        });
    co_await std::move(running);
}

Task<void> ShipmentsTab::Reveal(QWidget*, std::string path) {
    HomeReveal::Show(path);
    co_return;
}

}  // namespace daduz
