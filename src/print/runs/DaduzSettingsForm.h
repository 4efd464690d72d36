#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/jobs/MonoRaster.h"
#include "print/jobs/PrinterDescription.h"

namespace daduz {

// The label printer settings form without a toolkit: the texts the user typed, the media
// and exit direction chosen, each field's message, whether the form differs from what is
// stored, and the profile a save writes. The window shows it and feeds its edits in.
class DaduzSettingsForm {
  public:
    enum Field { Width, Height, Gap, Speed, Density };
    static constexpr std::array<const char*, 5> kKeys = {"width", "height", "gap", "speed", "density"};

    DaduzSettingsForm(PrinterDescription printer, std::optional<DaduzPrinterProfile> saved);

    const PrinterDescription& Printer() const { return printer_; }
    const std::optional<DaduzPrinterProfile>& Saved() const { return saved_; }
    const DaduzPrinterProfile& Shown() const { return shown_; }
    double WidthLimit() const { return widthLimit_; }
    int32_t SpeedLimit() const { return speedLimit_; }
    int32_t BaseDirection() const { return baseDirection_; }

    const std::string& Text(Field field) const { return texts_[field]; }
    void SetText(Field field, std::string text) { texts_[field] = std::move(text); }
    // The field's message under it; none when valid or disabled.
    std::optional<std::string> Message(Field field) const;
    bool Enabled(Field field) const;
    bool AllValid() const;

    MediaSensing Media() const { return media_; }
    // The member named by the key (name or number); false when it is not another member.
    bool ChooseMedia(const std::string& key);
    int32_t Direction() const { return direction_; }
    // "bottom" while the direction is the model's own, else "top".
    std::string ExitKey() const;
    void ChooseExit(const std::string& key);
    // The answer "flip" to a test label: the other direction.
    void Flip() { direction_ = 1 - direction_; }

    bool Differs() const;
    // "Есть несохранённые изменения", "Настройки ещё не сохранены" or empty.
    std::string StatusLine() const;
    // The profile a save stores; none while a field is invalid. PRINTER_PROFILE when the
    // result does not validate.
    std::optional<DaduzPrinterProfile> Profile() const;
    // After a save: the stored profile is both the saved and the shown one.
    void Stored(const DaduzPrinterProfile& stored);

    static std::string RouteHint(const std::optional<DaduzPrinterProfile>& saved);
    static std::string PreviewCaption(const DaduzPrinterProfile& profile);
    // The scale that fits a raster into 170 × 110.
    static double PreviewScale(int32_t width, int32_t height);
    // Opaque 32-bit pixels (0xAARRGGBB), row by row: black dots black, the rest white.
    static std::vector<uint32_t> Bitmap(const MonoRaster& raster);

    static constexpr const char* kExitBottom = "Низ этикетки выходит первым";
    static constexpr const char* kExitTop = "Верх этикетки выходит первым";

  private:
    void Show(const DaduzPrinterProfile& profile);

    PrinterDescription printer_;
    std::optional<DaduzPrinterProfile> saved_;
    DaduzPrinterProfile shown_;
    int32_t baseDirection_ = 0;
    double widthLimit_ = 108;
    int32_t speedLimit_ = 12;
    std::array<std::string, 5> texts_;
    MediaSensing media_ = MediaSensing::PrinterSetting;
    int32_t direction_ = 0;
};

}  // namespace daduz
