/*
 * Holds the state of a label printer settings form and turns it back into a profile. The
 * constructor takes limits from the matched printer model and fills the five texts from a profile
 * through Show; edits then change only the texts, the media and the direction. Message, Differs
 * and Profile parse the texts anew on each call, so no parsed value can go stale. shown_ is the
 * baseline for finding changes, while saved_ tells whether a stored profile exists at all.
 */
#include "print/runs/DaduzSettingsForm.h"

#include <algorithm>
#include <cmath>

#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/PrinterForm.h"

namespace daduz {

namespace {

// The gap text counts only for these two media; Enabled, Differs and Profile all rely on this
// test.
bool Gapped(MediaSensing media) { return media == MediaSensing::Gap || media == MediaSensing::BlackMark; }

}  // namespace

DaduzSettingsForm::DaduzSettingsForm(PrinterDescription printer, std::optional<DaduzPrinterProfile> saved)
    : printer_(std::move(printer)), saved_(std::move(saved)) {
    // The parameters have been moved from by now, so the body reads the members.
    const std::optional<KnownPrinterModel> model = KnownPrinterModels::Match(printer_);
    baseDirection_ = model ? model->Direction : 0;
    widthLimit_ = model ? model->MaxPrintWidthMm : 108;
    speedLimit_ = KnownPrinterModels::MaxSpeed(printer_);
    // With nothing saved the form starts from the 58 × 40 default, but saved_ stays empty, so
    // StatusLine can still say the settings were not stored.
    Show(saved_ ? *saved_ : KnownPrinterModels::DefaultProfile(printer_, 58, 40));
}

void DaduzSettingsForm::Show(const DaduzPrinterProfile& profile) {
    shown_ = profile;
    texts_[Width] = PrinterForm::Number(profile.DaduzWidthMm);
    texts_[Height] = PrinterForm::Number(profile.DaduzHeightMm);
    // A profile without a gap shows 2, giving the user a usable starting value when switching to
    // gapped media.
    texts_[Gap] = PrinterForm::Number(profile.GapMm > 0 ? profile.GapMm : 2);
    texts_[Speed] = PrinterForm::Number(profile.SpeedIps);
    texts_[Density] = PrinterForm::Number(profile.Density);
    media_ = profile.Media;
    direction_ = profile.Direction;
}

bool DaduzSettingsForm::Enabled(Field field) const { return field != Gap || Gapped(media_); }

std::optional<std::string> DaduzSettingsForm::Message(Field field) const {
    // A bad gap text left behind under other media gives no message, so it doesn't block AllValid
    // or a save.
    if (!Enabled(field)) {
        return std::nullopt;
    }
    const PrinterForm::Reading r = PrinterForm::Parse(texts_[field]);
    switch (field) {
    case Width:
        return PrinterForm::Width(r.Read, r.Value, widthLimit_);
    case Height:
        return PrinterForm::Height(r.Read, r.Value);
    case Gap:
        return PrinterForm::Gap(r.Read, r.Value);
    case Speed:
        return PrinterForm::Speed(r.Read, r.Value, speedLimit_);
    default:
        return PrinterForm::Density(r.Read, r.Value);
    }
}

bool DaduzSettingsForm::AllValid() const {
    for (Field f : {Width, Height, Gap, Speed, Density}) {
        if (Message(f)) {
            return false;
        }
    }
    return true;
}

bool DaduzSettingsForm::ChooseMedia(const std::string& key) {
    std::optional<MediaSensing> media = MediaSensingNamed(key);
    // A key of one or two digits is read as the enum's number; the length check keeps std::stoi
    // from overflowing, and numbers above PrinterSetting are refused.
    if (!media && !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
        key.size() < 3) {
        const int n = std::stoi(key);
        if (n <= static_cast<int>(MediaSensing::PrinterSetting)) {
            media = static_cast<MediaSensing>(n);
        }
    }
    if (!media || *media == media_) {
        return false;
    }
    media_ = *media;
    return true;
}

std::string DaduzSettingsForm::ExitKey() const { return direction_ == baseDirection_ ? "bottom" : "top"; }

void DaduzSettingsForm::ChooseExit(const std::string& key) {
    // Directions are 0 and 1, so 1 - x is the opposite one. With a base of 1, "bottom" gives 1 and
    // any other key gives 0.
    direction_ = key == "bottom" ? baseDirection_ : 1 - baseDirection_;
}

bool DaduzSettingsForm::Differs() const {
    const auto differs = [this](Field f, double stored) {
        const PrinterForm::Reading r = PrinterForm::Parse(texts_[f]);
        // Numbers are compared, not spellings; a text that can't be read counts as a change.
        return !r.Read || r.Value != stored;
    };
    return differs(Width, shown_.DaduzWidthMm) || differs(Height, shown_.DaduzHeightMm) ||
           differs(Speed, shown_.SpeedIps) || differs(Density, shown_.Density) || media_ != shown_.Media ||
           direction_ != shown_.Direction || (Gapped(media_) && differs(Gap, shown_.GapMm));
}

std::string DaduzSettingsForm::StatusLine() const {
    if (Differs()) {
        return "Есть несохранённые изменения";
    }
    return saved_ ? std::string() : std::string("Настройки ещё не сохранены");
}

std::optional<DaduzPrinterProfile> DaduzSettingsForm::Profile() const {
    if (!AllValid()) {
        return std::nullopt;
    }
    const auto value = [this](Field f) { return PrinterForm::Parse(texts_[f]).Value; };
    // Starting from shown_ carries over the profile fields this form doesn't edit.
    DaduzPrinterProfile p = shown_;
    p.DaduzWidthMm = value(Width);
    p.DaduzHeightMm = value(Height);
    p.Media = media_;
    if (Gapped(media_)) {
        p.GapMm = value(Gap);
    } else {
        // Media without gaps stores zeros, whatever the disabled text says.
        p.GapMm = 0;
        p.GapOffsetMm = 0;
    }
    p.SpeedIps = static_cast<int32_t>(value(Speed));
    p.Density = static_cast<int32_t>(value(Density));
    p.Direction = direction_;
    DaduzPrinterProfile::Validate(p);
    return p;
}

void DaduzSettingsForm::Stored(const DaduzPrinterProfile& stored) {
    saved_ = stored;
    // Refilling the texts also moves the baseline that Differs compares with.
    Show(stored);
}

std::string DaduzSettingsForm::RouteHint(const std::optional<DaduzPrinterProfile>& saved) {
    if (!saved) {
        return "Настройки не сохранены";
    }
    return "Этикетки " + DaduzPrinterRoute::Millimetres(saved->DaduzWidthMm) + " × " +
           DaduzPrinterRoute::Millimetres(saved->DaduzHeightMm) + " мм печатаются с этими настройками";
}

std::string DaduzSettingsForm::PreviewCaption(const DaduzPrinterProfile& profile) {
    return "Пробная этикетка " + PrinterForm::Number(profile.DaduzWidthMm) + " × " +
           PrinterForm::Number(profile.DaduzHeightMm) +
           " мм. Проверьте рамку на отпечатке. Если край обрезан, настройте размер этикетки или зазор.";
}

double DaduzSettingsForm::PreviewScale(int32_t width, int32_t height) {
    // The tighter side decides: 340 × 440 gives min(0.5, 0.25) = 0.25, drawn as 85 × 110. Small
    // rasters are enlarged.
    return std::min(170.0 / width, 110.0 / height);
}

std::vector<uint32_t> DaduzSettingsForm::Bitmap(const MonoRaster& raster) {
    std::vector<uint32_t> pixels(size_t(raster.Width()) * raster.Height());
    for (int32_t y = 0; y < raster.Height(); ++y) {
        for (int32_t x = 0; x < raster.Width(); ++x) {
            // Widening to size_t before multiplying keeps the index out of 32-bit overflow.
            pixels[size_t(y) * raster.Width() + x] = raster.Black(x, y) ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    return pixels;
}

}  // namespace daduz
