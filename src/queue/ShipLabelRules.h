#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codes/ReprintJob.h"
#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/MonoRaster.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/PrintTarget.h"
#include "queue/ShipmentList.h"

namespace daduz {

// A shipment's preview as the screen shows it: opaque pixels, four bytes each (B, G, R, A).
struct ShipImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Bgra;

    bool operator==(const ShipImage&) const = default;
};

// The decisions of printing marketplace shipments that need neither the marketplace nor a
// toolkit: where the labels go, the preview's pixels and which recorded labels a reprint
// takes.
class ShipLabelRules {
  public:
    // The picture shows at 96 dpi: one raster dot a pixel, black 0 and white 255.
    static constexpr double kPictureDpi = 96;

    // A 1-bit raster as the screen's picture.
    static ShipImage Picture(const MonoRaster& raster);

    // The label-printer route of a shop's labels over the queue's target: none without a
    // target or for one that is not a direct label printer. A stored profile's label size
    // replaces the shop's.
    static std::optional<DaduzPrinterRoute> ShipRoute(const std::optional<PrintTarget>& target,
                                                      ShipLabelSize size);
    // The profile a preview is fitted to: the route's, else the first direct label printer's
    // stored one, else that printer's default for the size; none without such a printer or
    // when the size is outside the model's range.
    static std::optional<DaduzPrinterProfile> PreviewProfile(
        const std::optional<DaduzPrinterRoute>& route, const std::vector<PrintTarget>& targets,
        ShipLabelSize size);

    // The print's title: the shop's title, " · " and the ids joined with ", ".
    static std::string SendTitle(std::string_view shopTitle, const std::vector<std::string>& ids);

    // Whether a label's saved title is prefix + " · " + id + " · " + a page number.
    static bool TitleBelongs(std::string_view title, std::string_view shopTitle,
                             std::string_view id);

    // What a shipment's reprint prints: the newest "market-" job with a label of the
    // shipment and the positions of those labels.
    struct Reprint {
        std::string JobId;
        std::vector<int32_t> Positions;
        bool operator==(const Reprint&) const = default;
    };
    // `jobs` newest first. A label belongs by its Shipment field; one without that field
    // by the title of its saved document (`title`, none when it does not load). No older
    // job is looked at once one holds the shipment's labels.
    static std::optional<Reprint> ReprintOf(
        const std::vector<ReprintJob>& jobs, std::string_view shipmentKey,
        std::string_view shopTitle, std::string_view id,
        const std::function<std::optional<std::string>(const ReprintDaduz&)>& title);
};

}  // namespace daduz
