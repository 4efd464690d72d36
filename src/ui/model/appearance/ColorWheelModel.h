#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace daduz {

// The arithmetic of the hue and saturation wheel, without a toolkit: the colour it shows in
// the HSV model, the disc's square in the control, the colour under a point, and the disc's
// picture, drawn pixel by pixel and therefore kept until its size or brightness changes.
class ColorWheelModel {
  public:
    using Rgba = std::array<double, 4>;
    // The disc's square within the control.
    struct Square {
        double X = 0, Y = 0, D = 1;
    };
    // Premultiplied blue, green, red, alpha bytes, row after row (4 × size per row).
    struct Picture {
        int Size = 0;
        double Brightness = -1;
        std::vector<uint8_t> Bytes;
    };
    static constexpr int kPictureLimit = 1024;
    static constexpr double kSameBrightness = 0.00001;
    // Between the disc and the control's edge, on both sides together.
    static constexpr double kRim = 12;

    // Brightness 1, alpha 1 and then the first colour, as Value sets it.
    explicit ColorWheelModel(const std::vector<double>& first);

    // Four numbers from 0 to 1, else std::out_of_range("value") and nothing changes. A grey
    // keeps the hue it had.
    void Value(const std::vector<double>& rgba);
    double Hue() const { return hue_; }
    double Saturation() const { return saturation_; }
    double Brightness() const { return brightness_; }
    double Alpha() const { return alpha_; }
    Rgba Color() const { return Rgb(hue_, saturation_, brightness_, alpha_); }
    void Set(double hue, double saturation, double brightness);

    // The picture is drawn at least this bright, so the disc never goes black. From 0 to 1,
    // else std::out_of_range("minimum").
    double MinimumPictureBrightness() const { return minimum_; }
    void SetMinimumPictureBrightness(double minimum);
    double PictureBrightness() const;

    static Rgba Rgb(double hue, double saturation, double brightness, double alpha);
    // Width and height of the control: the largest centred square 12 smaller, at least 1.
    static Square Circle(double width, double height);
    // Hue and saturation under a point of the control: hue 0 to the right of the centre,
    // growing counter-clockwise; saturation the distance over the radius, at most 1.
    static std::array<double, 2> At(const Square& disc, double x, double y);
    // Pixels of the disc's picture for a square of `d` units at a render scaling, rounded
    // up and kept within 1 to 1024.
    static int PictureSize(double d, double scaling);

    // The picture of `size` pixels at the picture brightness: the cached one while it
    // matches, else drawn anew.
    const Picture& Image(int size);
    // The kept picture's pixels, 0 without one.
    int CachedSize() const { return picture_.Size; }
    // How many pictures have been drawn.
    int Builds() const { return builds_; }
    void Release();

    // Draws the disc of `size` pixels at a brightness into rows of `stride` bytes.
    static void Draw(uint8_t* bytes, int size, size_t stride, double brightness);

  private:
    double hue_ = 0;
    double saturation_ = 0;
    double brightness_ = 1;
    double alpha_ = 1;
    double minimum_ = 0;
    Picture picture_;
    int builds_ = 0;
};

}  // namespace daduz
