#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/base/Task.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationDaduzFile.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/registry/ShipmentsView.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/PrintDialogs.h"

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace daduz {

class QtDialogWindow;
class UiBuilder;

// "Этикетки отправлений", the integrations window's second tab: the shipments (or supply
// boxes) of one connected marketplace account, ticked by the user, whose marketplace labels
// are fetched and printed on the label printer or saved as a file. Rebuilt from its state by
// every fill of the window; loads, prints and saves run through the window's busy runner.
class ShipmentsTab : public std::enable_shared_from_this<ShipmentsTab> {
  public:
    // What the tab needs of its window.
    struct Host {
        UiBuilder* Builder = nullptr;
        std::function<QtDialogWindow*()> Window;
        std::function<QVBoxLayout*()> List;
        std::function<QHBoxLayout*()> Footer;
        std::function<bool()> Busy;
        std::function<std::string()> BusyText;
        std::function<Task<void>(std::string busy, std::function<Task<void>(std::stop_token)> work)> Run;
        std::function<void()> Fill;
        std::function<std::map<std::string, IntegrationStatus>()> Statuses;
    };

    explicit ShipmentsTab(Host host);

    // ShowShipmentsOf's part: one connection and kind, nothing ticked, no notes.
    void Show(std::string connection, std::string kind);
    void Fill();

    Task<void> LoadShipments(std::shared_ptr<IntegrationConnector> connector, std::string kind,
                             std::stop_token cancellation);
    Task<std::optional<IntegrationDaduzFile>> FetchLabels(std::shared_ptr<IntegrationConnector> connector,
                                                          std::string kind, std::stop_token cancellation);
    std::string ShipmentTitle(const IntegrationConnector& connector, const std::string& kind) const;
    Task<void> PrintLabels(std::shared_ptr<IntegrationConnector> connector, std::string kind);
    Task<void> SaveLabels(std::shared_ptr<IntegrationConnector> connector, std::string kind);
    Task<void> SaveLabelsNow(std::shared_ptr<IntegrationConnector> connector, std::string kind);
    // Shows the saved file in the file manager; nothing when it is gone.
    static Task<void> Reveal(QWidget* owner, std::string path);

    ShipmentsView::State& State() { return state_; }

    // Tests choose the label printer route and answer the save panel.
    using RouteSource = std::function<std::optional<DaduzPrinterRoute>()>;
    static RouteSource& RouteForTesting();
    using SavePanel = std::function<Task<std::optional<std::string>>(
        QWidget* owner, std::string title, std::string suggested, std::string extension)>;
    static SavePanel& SavePanelForTesting();

  private:
    // Fetches the ticked items' labels under the window's busy runner, hands them to `use`
    // and disposes of them however it ends.
    using Use = std::function<Task<void>(std::shared_ptr<ShipmentsTab> tab, const IntegrationDaduzFile& file,
                                         std::stop_token stop)>;
    Task<void> WithLabels(std::shared_ptr<IntegrationConnector> connector, std::string kind, Use use);

    Host host_;
    ShipmentsView::State state_;
    std::unique_ptr<PrintDialogs> dialogs_;
};

}  // namespace daduz
