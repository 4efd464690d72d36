/*
 * Builds, shows and compares values that are a colour, a number, a text or a flag, each kind held
 * in its own optional. The factories fill exactly one of them. A single static record entry lists
 * the members for JSON, and equality, hashing and ToString go through that same entry. The display
 * text is written out with the rest but is recomputed each time and ignored when read.
 */
#include "ui/model/appearance/PaintValue.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "core/base/HexText.h"
#include "settings/HostJsonRecord.h"
#include "ui/model/appearance/ColorChannel.h"
#include "ui/model/appearance/UiNumberText.h"

namespace daduz {

namespace {

// A member written from its accessor and skipped when read; it takes no part in equality.
template <class T>
class DerivedText {
  public:
    // Empty, because nothing read under this name is kept.
    struct Slot {};

    DerivedText(std::string_view name, std::string (T::*get)() const)
        : name_(name), get_(get), sharedName_(std::make_shared<const std::string>(name)) {
        // The quoted name and colon are built once, so Write only has to append them.
        JsonWriter::String(name, prefix_);
        prefix_.push_back(':');
    }

    std::string_view Name() const { return name_; }
    // Claims the key without looking at its value, so whatever the file holds there cannot affect
    // the record.
    bool Take(std::string_view key, const JsonValue&, const HostJsonOptions&, Slot&) const {
        return key == name_;
    }
    // Adds no argument when a record is built from its members.
    std::tuple<> Arg(Slot&) const { return {}; }
    void Write(const T& record, std::string& out, bool& first) const {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        out += prefix_;
        JsonWriter::String((record.*get_)(), out);
    }
    void Tree(const T& record, JsonValue::Object& members) const {
        members.emplace_back(sharedName_, JsonValue::String((record.*get_)()));
    }
    void Text(const T& record, std::string& out, bool& first) const {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += name_;
        out += " = ";
        // The diagnostic text must not fail on the value it is there to show.
        try {
            out += (record.*get_)();
        } catch (const std::exception&) {
            out += "?";
        }
    }
    // Always equal, with a constant hash below, so equality and hash depend on the stored members
    // alone.
    bool Same(const T&, const T&) const { return true; }
    size_t Hash(const T&) const { return 0; }

  private:
    std::string name_;
    std::string (T::*get_)() const;
    JsonString sharedName_;
    std::string prefix_;
};

// round-half-to-even(channel × 255) as the display writes it: two upper-case digits, more
// for a channel past 1, and a negative or undefined channel as its 32-bit pattern.
void AppendChannel(std::string& out, double channel) {
    const double scaled = ColorChannel::Scaled(channel);
    // Stands for a channel that is not finite or too large, which is then shown as 80000000. The
    // 2e9 bound keeps the cast within 32 bits.
    int32_t byte = INT32_MIN;
    if (std::isfinite(scaled) && std::fabs(scaled) < 2e9) {
        byte = static_cast<int32_t>(scaled);
    }
    const auto bits = static_cast<uint32_t>(byte);
    int digits = 2;
    // Widens until no bits are left over: 0.5 gives 80, 2.0 gives 510 and so 1FE, and -1 gives
    // -255 and so FFFFFF01. Stopping at 8 digits also avoids a shift by 32, which is undefined.
    while (digits < 8 && (bits >> (digits * 4)) != 0) {
        ++digits;
    }
    HexText::Append(out, bits, digits, HexText::Case::Upper);
}

}  // namespace

// Does not check how many kinds are set; callers can use Kinds for that.
PaintValue::PaintValue(std::optional<RgbaArray> Rgba, std::optional<double> Number,
                       std::optional<std::string> Text, std::optional<bool> Flag)
    : Rgba_(std::move(Rgba)), Number_(Number), Text_(std::move(Text)), Flag_(Flag) {}

PaintValue PaintValue::Color(RgbaArray rgba) {
    return PaintValue(std::move(rgba), std::nullopt, std::nullopt, std::nullopt);
}

PaintValue PaintValue::Color(double r, double g, double b, double a) {
    return Color(RgbaArray(DoubleArray{r, g, b, a}));
}

PaintValue PaintValue::Num(double value) {
    return PaintValue(std::nullopt, value, std::nullopt, std::nullopt);
}

PaintValue PaintValue::Str(std::string value) {
    return PaintValue(std::nullopt, std::nullopt, std::move(value), std::nullopt);
}

PaintValue PaintValue::Bool(bool value) {
    return PaintValue(std::nullopt, std::nullopt, std::nullopt, value);
}

// Gives 1 for a value made by a factory; the constructor can also produce 0 or more than 1.
int PaintValue::Kinds() const {
    return int(Rgba_.has_value()) + int(Number_.has_value()) + int(Text_.has_value()) +
           int(Flag_.has_value());
}

// The first kind present decides, in the order colour, number, text, flag; with none set the
// result is empty. Red 1, green 0.5 and blue 0 show as #FF8000, followed by the alpha as a plain
// number.
std::string PaintValue::Display() const {
    if (Rgba_) {
        const DoubleArray& c = **Rgba_;
        // A colour with too few channels throws, which DerivedText::Text catches so that ToString
        // can still describe the value.
        if (c.size() < 4) {
            throw std::out_of_range("a colour display needs four channels");
        }
        std::string out = "#";
        AppendChannel(out, c[0]);
        AppendChannel(out, c[1]);
        AppendChannel(out, c[2]);
        out += " / \xCE\xB1 ";  // α
        out += UiNumberText::General(c[3]);
        return out;
    }
    if (Number_) {
        return UiNumberText::General(*Number_);
    }
    if (Text_) {
        return *Text_;
    }
    if (Flag_) {
        return *Flag_ ? "True" : "False";
    }
    return {};
}

const HostJsonRecordEntry<PaintValue>& HostJsonShape<PaintValue>::Entry() {
    // Built on first use and then shared. The stored members are listed in the order of the
    // constructor's parameters.
    static const auto entry = HostJsonRecordOf<PaintValue>(
        "PaintValue", HostJsonMember("Rgba", &PaintValue::Rgba),
        HostJsonMember("Number", &PaintValue::Number), HostJsonMember("Text", &PaintValue::Text),
        HostJsonMember("Flag", &PaintValue::Flag),
        DerivedText<PaintValue>("Display", &PaintValue::Display));
    return entry;
}

bool operator==(const PaintValue& a, const PaintValue& b) {
    return HostJsonShape<PaintValue>::Entry().Same(a, b);
}

size_t PaintValue::Hash() const {
    return HostJsonShape<PaintValue>::Entry().Hash(*this);
}

std::string PaintValue::ToString() const {
    std::string out;
    HostJsonShape<PaintValue>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
