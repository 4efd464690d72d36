#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/queue/ShipFetches.h"
#include "core/base/Task.h"
#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/MonoRaster.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/DirectPrintProgress.h"
#include "print/runs/PrintTarget.h"
#include "queue/QueueModel.h"
#include "queue/QueueRunFlow.h"
#include "queue/QueueRunRules.h"
#include "queue/ShipLabelRules.h"
#include "queue/ShipLoadState.h"
#include "queue/ShipmentList.h"

namespace daduz {

// What the main window keeps about marketplace shipments for its life: the lists, loads,
// label fetches, previews, roll notes and the screen's range and previewed shipment.
struct ShipState {
    ShipLists Lists;
    ShipLoadState Load;
    ShipFetches Fetches;
    ShipRange Range = ShipRange::Today;
    // Per shop the note on fitting its labels to the roll; none when they fit.
    std::map<std::string, std::optional<std::string>> RollNotes;
    // Per "shop#id" the preview; none when the fetch gave no picture.
    std::map<std::string, std::optional<ShipImage>> Pictures;
    std::string Previewed;
    bool Stepwise = false;
};

// Printing marketplace shipments with the marketplace's own labels: the pages fetched once
// and fitted to the queue's label printer, previewed, sent (at once or one shipment at a
// time) and counted as sent only where they came out, and a sent shipment's last job
// printed again. Interface thread; it outlives its flows (the main window's).
class ShipPrint {
  public:
    // What the print screen gives. Each may be empty in a test; the step is then skipped
    // (no target: no route).
    struct Host {
        QueueState* Queue = nullptr;  // switches and entry states
        // The queue's printer for a label size (with its unsaved settings), none without one.
        std::function<std::optional<PrintTarget>(ShipLabelSize)> Target;
        // The print targets the preview may fit to when the queue has no label printer.
        std::function<std::vector<PrintTarget>()> Targets;
        std::function<void()> FocusPrinter;
        // The queue screen rebuilt.
        std::function<void()> Refresh;
        // The owner and dialogs of a print's progress.
        std::function<DirectPrintProgress::Ui()> Ui;
        // A message with "Понятно".
        std::function<Task<void>(std::string text)> Message;
        // The marking-code shortage, with the way to the codes.
        std::function<Task<void>(std::string text)> Shortage;
        // The keys to print after asking about those sent before; none ends the start.
        std::function<Task<std::optional<std::vector<std::string>>>(std::vector<std::string> keys)>
            AskBeforeResend;
        // Whether stepwise printing is on, and its window (returns when it closes).
        std::function<bool()> Stepwise;
        std::function<Task<void>(QueueStepwise& window, QueueRunFlow::StepSend send)> OpenStepwise;
        // The recorded labels of a job printed again on the route's printer.
        std::function<Task<void>(std::string jobId, std::vector<int32_t> positions,
                                 DaduzPrinterRoute route)>
            PrintChosen;
    };

    struct Fitted {
        std::vector<MonoRaster> Rasters;
        std::optional<std::string> RollNote;
    };

    ShipPrint(ShipState& state, Host host);
    ~ShipPrint();
    ShipPrint(const ShipPrint&) = delete;
    ShipPrint& operator=(const ShipPrint&) = delete;

    ShipState& State() { return state_; }
    const Host& Hosted() const { return host_; }

    // The pages fitted to the profile; the shop's roll note becomes the first page's that
    // does not fit. The fitting runs on the pool.
    Task<std::vector<MonoRaster>> ShipLabels(std::string shop, std::vector<std::string> ids,
                                             DaduzPrinterProfile profile);
    // Fills the shipment's preview (or its absence) and refreshes; a failure of the
    // marketplace kinds becomes the shop's error.
    Task<void> ShipPicture(std::string shop, std::string id);
    std::optional<DaduzPrinterRoute> ShipRoute(const std::string& shop) const;
    // The shipments' labels on the route's printer, `copies` times; the number of them that
    // count as sent. Without a route the printer picker gets the focus.
    Task<size_t> ShipSend(std::string shop, std::vector<std::string> ids, int32_t copies);
    // The start of the shipment screen: the shop's rows switched on.
    Task<void> ShipStart(std::string shop);
    // The labels of the shipment's newest marketplace job printed again.
    Task<void> ShipReprint(std::string shop, IntegrationShipment shipment);

    // A start or a reprint runs; another one asked meanwhile does nothing.
    bool Busy() const { return busy_; }
    // The shop's shipments switched on among its rows, in list order.
    std::vector<IntegrationShipment> Chosen(const std::string& shop);

  private:
    Task<void> OneAtATime(std::function<Task<void>()> action);
    Task<void> StartNow(std::string shop);
    Task<void> ReprintNow(std::string shop, IntegrationShipment shipment);
    Task<void> Run(std::string shop, std::vector<std::string> ids, std::vector<std::string> keys,
                   bool stepwise);
    Task<bool> SendOne(std::string shop, std::vector<std::string> ids, size_t index);
    Task<bool> CodesAvailable(std::string shop, std::vector<std::string> ids);
    Task<bool> Tell(const std::exception_ptr& failure);
    void Refresh();

    ShipState& state_;
    Host host_;
    bool busy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
