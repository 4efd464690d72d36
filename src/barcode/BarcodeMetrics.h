#pragma once

#include <span>
#include <string>

namespace daduz {

// Where and how large a barcode is drawn inside its element's frame: millimetres of the
// unrotated frame, except the two scales (mm per engine unit).
struct BarcodeMetrics {
    double Module = 0;
    double BarHeight = 0;
    double CaptionHeight = 0;
    double CaptionGap = 0;
    double Offset = 0;
    double OriginX = 0;
    double OriginY = 0;
    double ScaleX = 0;
    double ScaleY = 0;
    double Width = 0;
    double Height = 0;

    bool operator==(const BarcodeMetrics& other) const;
    std::string DebugText() const;
};

// The measured caption: font size in points, height and gap in millimetres.
struct CaptionMetrics {
    double FontSize = 0;
    double HeightMM = 0;
    double GapMM = 0;

    bool operator==(const CaptionMetrics& other) const;
    std::string DebugText() const;
};

// A point on the label in millimetres, y downwards.
struct BarcodePoint {
    double X = 0;
    double Y = 0;

    bool operator==(const BarcodePoint& other) const;
    std::string DebugText() const;
};

// The box of some points on the label, in millimetres.
struct BarcodeBox {
    double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;

    // The points hold at least one.
    static BarcodeBox Of(std::span<const BarcodePoint> points);
};

}  // namespace daduz

template <>
struct std::hash<daduz::BarcodeMetrics> {
    size_t operator()(const daduz::BarcodeMetrics& m) const;
};
template <>
struct std::hash<daduz::CaptionMetrics> {
    size_t operator()(const daduz::CaptionMetrics& m) const;
};
template <>
struct std::hash<daduz::BarcodePoint> {
    size_t operator()(const daduz::BarcodePoint& p) const;
};
