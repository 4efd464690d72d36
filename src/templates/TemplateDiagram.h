#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The schematic picture of a template as a list of shapes and texts, in the control's
// pixels: a sheet page with its grid of cells, or a roll label with a stylised barcode
// mark. The toolkit paints the list; nothing here draws.
class TemplateDiagram {
  public:
    static constexpr const char* kColorsFile = "template-source-colors.json";

    struct Pen {
        uint32_t Color = 0;  // 0xAARRGGBB
        double Width = 1;
        std::vector<double> Dashes;  // in pen widths; empty: solid
        bool operator==(const Pen&) const = default;
    };
    struct Shadow {
        double Blur = 0;
        double OffsetY = 2;
        uint32_t Color = 0;
        bool operator==(const Shadow&) const = default;
    };
    struct Shape {
        double X = 0, Y = 0, Width = 0, Height = 0;
        double RadiusX = 0, RadiusY = 0;
        std::optional<uint32_t> Fill;
        std::optional<Pen> Outline;
        std::optional<Shadow> Drop;
        bool operator==(const Shape&) const = default;
    };
    struct Text {
        std::string Content;
        double X = 0, Y = 0;  // top left
        double Size = 12;
        uint32_t Color = 0;
        bool operator==(const Text&) const = default;
    };
    struct Drawing {
        std::vector<Shape> Shapes;  // in painting order
        std::vector<Text> Texts;
    };
    // The width and height of a text at a size, in pixels (the interface font).
    using Measure = std::function<std::pair<double, double>(const std::string&, double size)>;

    // The members the owner sets; every change is followed by a repaint.
    std::optional<JsonValue> Template;
    std::string Theme = "Dark";
    double Unit = 1;
    std::string UnitText = "мм";
    bool Compact = false;
    bool ShowSizes = false;
    bool Invalid = false;

    Drawing Draw(double width, double height, const Measure& measure) const;
    // "21 см", "1 дюйм", "100,46 мм".
    std::string SizeText(double mm) const;

    // The colours of "Dark" from the resource beside the program, read once; the others are
    // fixed. "invalid", "sheetGrid", "sheetBorder", "thermalBorder".
    static uint32_t Color(const std::string& theme, const std::string& name);
    // The resource's "dark" colours, checked: an object of colours of four channels from 0 to
    // 1, the four names present. InvalidDataError saying what is wrong.
    static std::map<std::string, uint32_t> ReadColors(const std::filesystem::path& file);
    static std::filesystem::path ColorsPath();
};

}  // namespace daduz
