#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "settings/HostJsonCollections.h"
#include "settings/HostJsonShape.h"
#include "settings/Shared.h"
#include "settings/TextMap.h"

namespace daduz {

// A colour as the appearance system passes it: red, green, blue and alpha, each 0 to 1.
// Shared and never changed, so an answer can hand on a table's colour without copying it;
// a rule that needs another alpha makes a new one.
using RgbaArray = Shared<DoubleArray>;

// The one appearance value: a colour, a number (a size, weight, gap or padding in
// device-independent pixels), a text (a font family name) or a switch. A well-formed value
// holds exactly one of them; the factories make such values, the constructor takes any
// mix so that what a file holds can be read and then refused by UiContracts::Validate.
class PaintValue {
  public:
    PaintValue(std::optional<RgbaArray> Rgba, std::optional<double> Number,
               std::optional<std::string> Text, std::optional<bool> Flag);

    static PaintValue Color(RgbaArray rgba);
    static PaintValue Color(double r, double g, double b, double a);
    static PaintValue Num(double value);
    static PaintValue Str(std::string value);
    static PaintValue Bool(bool value);

    const std::optional<RgbaArray>& Rgba() const { return Rgba_; }
    const std::optional<double>& Number() const { return Number_; }
    const std::optional<std::string>& Text() const { return Text_; }
    const std::optional<bool>& Flag() const { return Flag_; }

    // How many of the four are set (1 for a well-formed value).
    int Kinds() const;

    // "#RRGGBB / α A" for a colour (it needs all four channels: std::out_of_range
    // otherwise), the shortest invariant number form, the text itself, "True"/"False", or
    // the empty text when nothing is set. Written to JSON beside the fields, never read.
    std::string Display() const;

    // Number with NaN equal to NaN, text ordinally, switch by value, colour by identity:
    // equal channels in two arrays made apart are different values.
    friend bool operator==(const PaintValue& a, const PaintValue& b);
    size_t Hash() const;
    // "PaintValue { Rgba = DoubleArray, Number = ..., Display = ... }", for diagnostics; a
    // display that cannot be made shows as "?".
    std::string ToString() const;

  private:
    std::optional<RgbaArray> Rgba_;
    std::optional<double> Number_;
    std::optional<std::string> Text_;
    std::optional<bool> Flag_;
};

using ListPaintValue = std::vector<PaintValue>;
// The stored appearance values and the frozen reference values: key → value.
using DictionaryStringPaintValue = TextMap<PaintValue>;

template <>
struct HostJsonShape<PaintValue> {
    static const HostJsonRecordEntry<PaintValue>& Entry();
};

}  // namespace daduz
