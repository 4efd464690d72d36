/*
 * Holds stateless steps between a shop's labels and the printer, working only from their arguments
 * and the calls made through them. A route, when one is given, settles the preview's profile;
 * otherwise the list of targets is searched. For reprints, ReprintOf walks the recorded jobs and
 * falls back on TitleBelongs for labels that carry no shipment key. An empty optional means that
 * there is no route, no profile or no matching job.
 */
#include "queue/ShipLabelRules.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "print/jobs/KnownPrinterModels.h"

namespace daduz {

ShipImage ShipLabelRules::Picture(const MonoRaster& raster) {
    ShipImage image;
    image.Width = raster.Width();
    image.Height = raster.Height();
    // Both sides are widened before multiplying, so the byte count is not computed in 32-bit
    // arithmetic.
    image.Bgra.resize(size_t(image.Width) * size_t(image.Height) * 4);
    const std::span<const uint8_t> bits = raster.Bits();
    const size_t row = size_t(raster.BytesPerRow());
    uint8_t* out = image.Bgra.data();
    for (int32_t y = 0; y < image.Height; ++y) {
        // Lines start BytesPerRow apart, so padding bits after the last pixel of a line are never
        // read as pixels.
        const uint8_t* line = bits.data() + size_t(y) * row;
        for (int32_t x = 0; x < image.Width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 with the mask
            // 0x80 >> 2 = 0x20.
            const bool black = (line[x >> 3] & (0x80 >> (x & 7))) != 0;
            const uint8_t shade = black ? 0 : 255;
            out[0] = out[1] = out[2] = shade;
            out[3] = 255;
            out += 4;
        }
    }
    return image;
}

std::optional<DaduzPrinterRoute> ShipLabelRules::ShipRoute(const std::optional<PrintTarget>& target,
                                                           ShipLabelSize size) {
    if (!target || !target->Direct) {
        return std::nullopt;
    }
    if (target->Saved) {
        size = {target->Saved->DaduzWidthMm, target->Saved->DaduzHeightMm};
    }
    return PrintTarget::Route(*target, size.WidthMM, size.HeightMM);
}

std::optional<DaduzPrinterProfile> ShipLabelRules::PreviewProfile(
    const std::optional<DaduzPrinterRoute>& route, const std::vector<PrintTarget>& targets,
    ShipLabelSize size) {
    if (route) {
        return route->Profile;
    }
    // The order of the list decides: later direct printers are not tried, even when the first one
    // gives no profile.
    const auto direct = std::find_if(targets.begin(), targets.end(),
                                     [](const PrintTarget& target) { return target.Direct; });
    if (direct == targets.end()) {
        return std::nullopt;
    }
    if (direct->Saved) {
        return direct->Saved;
    }
    try {
        return KnownPrinterModels::DefaultProfile(direct->Printer, size.WidthMM, size.HeightMM);
    } catch (const PraloError&) {
        // A size the model cannot take: the preview goes without a picture.
        return std::nullopt;
    }
}

std::string ShipLabelRules::SendTitle(std::string_view shopTitle,
                                      const std::vector<std::string>& ids) {
    std::string title(shopTitle);
    title += " · ";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            title += ", ";
        }
        title += ids[i];
    }
    return title;
}

bool ShipLabelRules::TitleBelongs(std::string_view title, std::string_view shopTitle,
                                  std::string_view id) {
    std::string prefix(shopTitle);
    prefix += " · ";
    prefix += id;
    // The separator after the id keeps one id from matching a longer one. For the shop "Shop" and
    // the id "12", "Shop · 12 · 3" belongs, while "Shop · 123 · 1" and a title ending right after
    // the last separator do not.
    prefix += " · ";
    if (!title.starts_with(prefix)) {
        return false;
    }
    const std::string_view rest = title.substr(prefix.size());
    return !rest.empty() &&
           std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<ShipLabelRules::Reprint> ShipLabelRules::ReprintOf(
    const std::vector<ReprintJob>& jobs, std::string_view shipmentKey, std::string_view shopTitle,
    std::string_view id,
    const std::function<std::optional<std::string>(const ReprintDaduz&)>& title) {
    for (const ReprintJob& job : jobs) {
        if (!job.Id.starts_with("market-")) {
            continue;
        }
        Reprint found{job.Id, {}};
        for (const ReprintDaduz& label : job.Labels) {
            bool belongs = false;
            // A recorded shipment key settles the matter alone, even when it differs; the title is
            // loaded only for labels without a key.
            if (label.Shipment) {
                belongs = *label.Shipment == shipmentKey;
            } else if (title) {
                const std::optional<std::string> saved = title(label);
                belongs = saved && TitleBelongs(*saved, shopTitle, id);
            }
            if (belongs) {
                found.Positions.push_back(label.Position);
            }
        }
        // A job without a matching label is passed over, so a returned Reprint has at least one
        // position.
        if (!found.Positions.empty()) {
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace daduz
