#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/queue/ShipPrint.h"
#include "core/base/Task.h"
#include "queue/ShipmentList.h"

class QWidget;

namespace daduz {

class PrintMode;
class UiBuilder;

// The print screen's content when the queue prints a marketplace shop's shipments: the bar
// with the day range and the list's refresh, the table of shipments with their switches and
// states, the preview of the selected shipment's label beside the printer, and the footer
// with the start. Rebuilt whole at every change, from ShipState and the queue's state.
// Interface thread.
class ShipScreen {
  public:
    static constexpr const char* kPrefix = "editor.print.queue.ship.";
    static constexpr int32_t kRowHeight = 54;
    static constexpr int32_t kPreviewHeight = 260;

    struct Host {
        UiBuilder* Builder = nullptr;
        PrintMode* Mode = nullptr;
        // The integrations window, over the print screen.
        std::function<void()> ShowIntegrations;
        // The shops with shipments, in order; empty when the statuses cannot be read.
        std::function<std::vector<std::string>()> Shops;
        std::function<void(std::exception_ptr failure)> Error;
    };

    // `print` takes its queue state, target and refresh from the print mode.
    ShipScreen(Host host, ShipPrint::Host print);
    ~ShipScreen();
    ShipScreen(const ShipScreen&) = delete;
    ShipScreen& operator=(const ShipScreen&) = delete;

    // The source picker's entries after its heading: one per shop, and the FBO boxes of the
    // Ozon ones.
    std::vector<std::pair<std::string, std::string>> Sources();
    // The screen of the queue's current "ship:" source.
    QWidget* Build();

    ShipState& State() { return state_; }
    ShipPrint& Print() { return *print_; }
    // The load of the shop (the refresh button's, and the first showing's).
    Task<void> Load(std::string shop);

  private:
    struct Rows;
    QWidget* Bar(const std::string& shop, const Rows& rows);
    QWidget* Banner(const std::string& shop, bool hasList);
    QWidget* Table(const std::string& shop, const Rows& rows, bool hasList);
    QWidget* Row(const std::string& shop, const Rows& rows, size_t index);
    QWidget* Side(const std::string& shop, const Rows& rows);
    QWidget* Footer(const std::string& shop, const Rows& rows);
    void Refresh();
    void Post(std::function<void()> step);

    Host host_;
    ShipState state_;
    std::unique_ptr<ShipPrint> print_;
    // Shops whose first showing started a load.
    std::vector<std::string> autoLoaded_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
