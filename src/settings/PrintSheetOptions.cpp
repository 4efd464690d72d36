#include "settings/PrintSheetOptions.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

PrintSheetOptions::PrintSheetOptions(int32_t PerSheet, int32_t Order, int32_t Border, bool Rotate,
                                     bool Mirror, double MediaWidthMm, double MediaHeightMm,
                                     bool Fit, double PaperWidthMm, double PaperHeightMm,
                                     bool DownOnly)
    : PerSheet_(PerSheet),
      Order_(Order),
      Border_(Border),
      Rotate_(Rotate),
      Mirror_(Mirror),
      MediaWidthMm_(MediaWidthMm),
      MediaHeightMm_(MediaHeightMm),
      Fit_(Fit),
      PaperWidthMm_(PaperWidthMm),
      PaperHeightMm_(PaperHeightMm),
      DownOnly_(DownOnly) {}

std::pair<double, double> PrintSheetOptions::PageMm() const {
    return Fit_ ? std::pair(PaperWidthMm_, PaperHeightMm_)
                : std::pair(MediaWidthMm_, MediaHeightMm_);
}

const HostJsonRecordEntry<PrintSheetOptions>& HostJsonShape<PrintSheetOptions>::Entry() {
    static const auto entry = HostJsonRecordOf<PrintSheetOptions>(
        "PrintSheetOptions", HostJsonMember("PerSheet", &PrintSheetOptions::PerSheet),
        HostJsonMember("Order", &PrintSheetOptions::Order),
        HostJsonMember("Border", &PrintSheetOptions::Border),
        HostJsonMember("Rotate", &PrintSheetOptions::Rotate),
        HostJsonMember("Mirror", &PrintSheetOptions::Mirror),
        HostJsonMember("MediaWidthMm", &PrintSheetOptions::MediaWidthMm),
        HostJsonMember("MediaHeightMm", &PrintSheetOptions::MediaHeightMm),
        HostJsonMember("Fit", &PrintSheetOptions::Fit),
        HostJsonMember("PaperWidthMm", &PrintSheetOptions::PaperWidthMm),
        HostJsonMember("PaperHeightMm", &PrintSheetOptions::PaperHeightMm),
        HostJsonMember("DownOnly", &PrintSheetOptions::DownOnly),
        HostJsonEmptyObject<PrintSheetOptions>("PageMm"));
    return entry;
}

bool operator==(const PrintSheetOptions& a, const PrintSheetOptions& b) {
    return HostJsonShape<PrintSheetOptions>::Entry().Same(a, b);
}

size_t PrintSheetOptions::Hash() const {
    return HostJsonShape<PrintSheetOptions>::Entry().Hash(*this);
}

std::string PrintSheetOptions::ToString() const {
    std::string out;
    HostJsonShape<PrintSheetOptions>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
