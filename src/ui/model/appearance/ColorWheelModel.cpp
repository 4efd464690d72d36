#include "ui/model/appearance/ColorWheelModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "ui/model/appearance/ColorChannel.h"

namespace daduz {

namespace {

double Fraction(double value) {
    return value - std::floor(value);
}

double Turn(double y, double x) {
    return Fraction(std::atan2(y, x) / (2 * std::numbers::pi) + 1);
}

uint8_t Byte(double value) {
    return static_cast<uint8_t>(std::clamp(ColorChannel::RoundHalfEven(value), 0.0, 255.0));
}

}  // namespace

ColorWheelModel::ColorWheelModel(const std::vector<double>& first) {
    Value(first);
}

void ColorWheelModel::Value(const std::vector<double>& rgba) {
    if (rgba.size() != 4)
        throw std::out_of_range("value");
    for (double channel : rgba) {
        if (!(channel >= 0 && channel <= 1))
            throw std::out_of_range("value");
    }
    const double max = std::max({rgba[0], rgba[1], rgba[2]});
    const double min = std::min({rgba[0], rgba[1], rgba[2]});
    const double delta = max - min;
    brightness_ = max;
    alpha_ = rgba[3];
    saturation_ = max == 0 ? 0 : delta / max;
    if (delta > 0) {
        double h;
        if (max == rgba[0])
            h = (rgba[1] - rgba[2]) / delta;
        else if (max == rgba[1])
            h = (rgba[2] - rgba[0]) / delta + 2;
        else
            h = (rgba[0] - rgba[1]) / delta + 4;
        hue_ = Fraction(h / 6 + 1);
    }
}

void ColorWheelModel::Set(double hue, double saturation, double brightness) {
    hue_ = hue;
    saturation_ = saturation;
    brightness_ = brightness;
}

void ColorWheelModel::SetMinimumPictureBrightness(double minimum) {
    if (!(minimum >= 0 && minimum <= 1))
        throw std::out_of_range("minimum");
    minimum_ = minimum;
}

double ColorWheelModel::PictureBrightness() const {
    return std::max(minimum_, brightness_);
}

ColorWheelModel::Rgba ColorWheelModel::Rgb(double hue, double saturation, double brightness,
                                           double alpha) {
    const double sector = std::floor(6 * hue);
    const int i = ((static_cast<int>(sector) % 6) + 6) % 6;
    const double f = 6 * hue - sector;
    const double v = brightness;
    const double p = v * (1 - saturation);
    const double q = v * (1 - saturation * f);
    const double t = v * (1 - saturation * (1 - f));
    switch (i) {
        case 0:
            return {v, t, p, alpha};
        case 1:
            return {q, v, p, alpha};
        case 2:
            return {p, v, t, alpha};
        case 3:
            return {p, q, v, alpha};
        case 4:
            return {t, p, v, alpha};
        default:
            return {v, p, q, alpha};
    }
}

ColorWheelModel::Square ColorWheelModel::Circle(double width, double height) {
    double d = std::min(width, height) - kRim;
    if (!(d >= 1))
        d = 1;
    return {(width - d) / 2, (height - d) / 2, d};
}

std::array<double, 2> ColorWheelModel::At(const Square& disc, double x, double y) {
    const double dx = x - (disc.X + disc.D / 2);
    const double dy = (disc.Y + disc.D / 2) - y;
    const double saturation = std::min(1.0, std::hypot(dx, dy) / (disc.D / 2));
    return {Turn(dy, dx), saturation};
}

int ColorWheelModel::PictureSize(double d, double scaling) {
    const double pixels = std::ceil(d * scaling);
    // NaN and the infinities land on an edge of the range too.
    if (!(pixels >= 1))
        return 1;
    if (!(pixels <= kPictureLimit))
        return kPictureLimit;
    return static_cast<int>(pixels);
}

const ColorWheelModel::Picture& ColorWheelModel::Image(int size) {
    size = std::clamp(size, 1, kPictureLimit);
    const double brightness = PictureBrightness();
    if (!picture_.Bytes.empty() && picture_.Size == size &&
        std::fabs(picture_.Brightness - brightness) < kSameBrightness)
        return picture_;
    Release();
    Picture made;
    made.Size = size;
    made.Brightness = brightness;
    made.Bytes.assign(static_cast<size_t>(size) * size * 4, 0);
    Draw(made.Bytes.data(), size, static_cast<size_t>(size) * 4, brightness);
    picture_ = std::move(made);
    ++builds_;
    return picture_;
}

void ColorWheelModel::Release() {
    picture_ = Picture{};
}

void ColorWheelModel::Draw(uint8_t* bytes, int size, size_t stride, double brightness) {
    const double r = size / 2.0;
    for (int i = 0; i < size; ++i) {
        uint8_t* row = bytes + static_cast<size_t>(i) * stride;
        const double y = r - i - 0.5;
        for (int j = 0; j < size; ++j) {
            const double x = j + 0.5 - r;
            const double dist = std::sqrt(x * x + y * y);
            const double coverage = std::clamp(r - dist + 0.5, 0.0, 1.0);
            uint8_t* pixel = row + static_cast<size_t>(j) * 4;
            if (coverage == 0) {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                continue;
            }
            const Rgba c = Rgb(Turn(y, x), std::min(1.0, dist / r), brightness, 1);
            pixel[0] = Byte(c[2] * coverage * 255);
            pixel[1] = Byte(c[1] * coverage * 255);
            pixel[2] = Byte(c[0] * coverage * 255);
            pixel[3] = Byte(coverage * 255);
        }
    }
}

}  // namespace daduz
