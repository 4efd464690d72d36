#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "settings/HostJsonShape.h"

namespace daduz {

// Options of printing several labels on one sheet.
class PrintSheetOptions {
  public:
    PrintSheetOptions(int32_t PerSheet, int32_t Order, int32_t Border, bool Rotate, bool Mirror,
                      double MediaWidthMm, double MediaHeightMm, bool Fit, double PaperWidthMm,
                      double PaperHeightMm, bool DownOnly);

    int32_t PerSheet() const { return PerSheet_; }
    int32_t Order() const { return Order_; }
    int32_t Border() const { return Border_; }
    bool Rotate() const { return Rotate_; }
    bool Mirror() const { return Mirror_; }
    double MediaWidthMm() const { return MediaWidthMm_; }
    double MediaHeightMm() const { return MediaHeightMm_; }
    bool Fit() const { return Fit_; }
    double PaperWidthMm() const { return PaperWidthMm_; }
    double PaperHeightMm() const { return PaperHeightMm_; }
    bool DownOnly() const { return DownOnly_; }
    // The page size: the paper when the sheet is fitted onto it, else the media.
    std::pair<double, double> PageMm() const;

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const PrintSheetOptions& a, const PrintSheetOptions& b);
    size_t Hash() const;
    // "PrintSheetOptions { member = value, ... }".
    std::string ToString() const;

  private:
    int32_t PerSheet_;
    int32_t Order_;
    int32_t Border_;
    bool Rotate_;
    bool Mirror_;
    double MediaWidthMm_;
    double MediaHeightMm_;
    bool Fit_;
    double PaperWidthMm_;
    double PaperHeightMm_;
    bool DownOnly_;
};

template <>
struct HostJsonShape<PrintSheetOptions> {
    static const HostJsonRecordEntry<PrintSheetOptions>& Entry();
};

}  // namespace daduz
