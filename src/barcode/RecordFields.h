#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// Field rules shared by the barcode value records: floating-point fields are equal when
// both are NaN or when == holds, and hash consistently with that (every NaN alike, -0
// as 0); the debugging text writes "Name { Field = value, ... }".
class RecordFields {
  public:
    template <class F>
    static bool Same(F a, F b) {
        return (std::isnan(a) && std::isnan(b)) || a == b;
    }
    static bool Same(const std::optional<double>& a, const std::optional<double>& b) {
        return a.has_value() == b.has_value() && (!a || Same(*a, *b));
    }

    static size_t HashOf(double v) {
        if (std::isnan(v)) {
            return 0x7ff8u;
        }
        if (v == 0) {
            v = 0;
        }
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return std::hash<uint64_t>{}(bits);
    }
    static size_t HashOf(float v) { return HashOf(static_cast<double>(v)); }
    static size_t HashOf(int32_t v) { return std::hash<int32_t>{}(v); }
    static size_t HashOf(const std::string& v) { return std::hash<std::string>{}(v); }
    static size_t HashOf(const std::optional<double>& v) { return v ? HashOf(*v) : 0x51u; }

    template <class... T>
    static size_t Combine(const T&... values) {
        size_t seed = 0;
        ((seed ^= HashOf(values) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)), ...);
        return seed;
    }

    // Shortest round-trip text of a number, invariant form.
    static std::string Number(double v);

    class Text {
      public:
        explicit Text(std::string_view type) : out_(type) { out_ += " { "; }
        Text& Field(std::string_view name, std::string_view value);
        Text& Field(std::string_view name, double value) { return Field(name, Number(value)); }
        std::string Done() { return out_ + (first_ ? "}" : " }"); }

      private:
        std::string out_;
        bool first_ = true;
    };
};

}  // namespace daduz
